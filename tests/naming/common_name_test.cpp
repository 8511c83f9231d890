/*
 * Checks the common-name maker against a table of settings and expected names, then checks counter
 * saturation and the runner. Each case starts from Numbered's base, which numbers right of the old
 * main name from 1 by 1 with two zeros in front, and a lambda changes only what the case is about.
 * NamesFor makes each row's name twice: once into a reused buffer with one counter, and once
 * through the returning overload with a second counter built from the same settings. The two must
 * agree row by row. The last test runs a full preview and then an execution, and compares the
 * preview column, the store's place and the files on disk.
 */
#include "naming/common_name.h"

#include <climits>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "renames/rename_task.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

// One input row; rows with equal folder strings share a counter under per-folder numbering, as the
// A A B A case shows with 1 2 1 3.
struct Row {
    std::string folder;
    std::string name;
};

// The names of the rows, made as the runner makes them: into one buffer that
// keeps the last row's name (a longer one first). Each must be what a fresh
// string gets.
std::vector<std::string> NamesFor(const CommonRenameParams& params, const std::vector<Row>& rows) {
    // Two counters from the same settings advance in step, one per row each; if both calls shared
    // one counter, the numbers would advance twice per row and the names would differ.
    CommonNumbering numbering(params);
    CommonNumbering fresh(params);
    std::vector<std::string> names;
    // The buffer starts longer than any expected name, so any characters a shorter name failed to
    // overwrite would show in the comparison below.
    std::string into = "a name longer than any of the table's.extension";
    for (const Row& row : rows) {
        MakeCommonName(into, row.name, row.folder, params, numbering);
        EXPECT_EQ(into, MakeCommonName(row.name, row.folder, params, fresh)) << row.name;
        names.push_back(into);
    }
    return names;
}

// The lambda runs last, so a case can override any field of the base.
CommonRenameParams Numbered(std::function<void(CommonRenameParams&)> adjust) {
    CommonRenameParams p;
    p.changeMainName = true;
    p.type = CommonMainNameType::NumberOldMain;
    p.start = 1;
    p.step = 1;
    // Two zeros go in front of the number itself, so 1 gives 001 and 10 gives 0010; with uniform
    // set the number is instead padded to three characters, so 10 gives 010 and -5 gives -05.
    p.zeroCount = 2;
    adjust(p);
    return p;
}

std::vector<Row> Files(std::initializer_list<const char*> names) {
    std::vector<Row> rows;
    // Every row goes into the same folder, so per-folder numbering changes nothing in these cases.
    for (const char* name : names) rows.push_back({"/d/", name});
    return rows;
}

TEST(CommonName, MakerTable) {
    struct Case {
        const char* what;
        CommonRenameParams params;
        std::vector<Row> rows;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"the example",
         Numbered([](auto& p) {
             p.attach = true;
             p.attachedText = "、";
         }),
         Files({"photo.jpg", "a.jpg"}),
         {"photo001、.jpg", "a002、.jpg"}},
        {"number right of the old main name", Numbered([](auto&) {}), Files({"photo.jpg"}), {"photo001.jpg"}},
        {"number left", Numbered([](auto& p) { p.left = true; }), Files({"photo.jpg"}), {"001photo.jpg"}},
        {"zeros stay in front without uniform", Numbered([](auto& p) { p.start = 10; }), Files({"x"}), {"x0010"}},
        {"uniform pads to the width",
         Numbered([](auto& p) {
             p.start = 10;
             p.uniform = true;
         }),
         Files({"x"}),
         {"x010"}},
        {"uniform never cuts digits",
         Numbered([](auto& p) {
             p.start = 1000;
             p.uniform = true;
         }),
         Files({"x", "y"}),
         {"x1000", "y1001"}},
        {"uniform keeps the sign",
         Numbered([](auto& p) {
             p.start = -5;
             p.uniform = true;
         }),
         Files({"x"}),
         {"x-05"}},
        {"new main name numbered",
         Numbered([](auto& p) {
             p.type = CommonMainNameType::NumberNewMain;
             // A step of 2 from 1 gives 1, 3 and 5, each with its two leading zeros.
             p.newMainName = "图";
             p.step = 2;
         }),
         Files({"a.jpg", "b.png", "c.jpg"}),
         {"图001.jpg", "图003.png", "图005.jpg"}},
        {"custom without a star",
         Numbered([](auto& p) {
             p.type = CommonMainNameType::CustomMain;
             p.newMainName = "同名";
         }),
         Files({"a.jpg", "b.jpg"}),
         {"同名.jpg", "同名.jpg"}},
        {"custom with two stars",
         Numbered([](auto& p) {
             p.type = CommonMainNameType::CustomMain;
             // Each star becomes the number, and with no zeros it is bare, so the second file gets
             // 2 in both places.
             p.newMainName = "第*集-*";
             p.zeroCount = 0;
         }),
         Files({"a.mp4", "b.mp4"}),
         {"第1集-1.mp4", "第2集-2.mp4"}},
        {"empty new extension",
         Numbered([](auto& p) {
             p.changeMainName = false;
             p.changeExtension = true;
             // An empty new extension drops the dot, and a name that has no extension is left as
             // it is.
             p.newExtension = "";
         }),
         Files({"a.jpg", "b"}),
         {"a", "b"}},
        {"new extension",
         Numbered([](auto& p) {
             p.changeMainName = false;
             p.changeExtension = true;
             p.newExtension = "png";
         }),
         // A hidden file keeps its name and gains the extension.
         Files({"a.jpg", "b", ".profile", ".config.json"}),
         {"a.png", "b.png", ".profile.png", ".config.png"}},
        {"letters from start 0",
         Numbered([](auto& p) {
             p.type = CommonMainNameType::NumberNewMain;
             p.newMainName = "x";
             p.letters = true;
             p.upper = true;
             // Number 0 in letters is empty, 1 is A and 2 is B, so the first name is the new main
             // name alone.
             p.start = 0;
         }),
         Files({"a", "b", "c"}),
         {"x", "xA", "xB"}},
        {"lower-case letters past Z",
         Numbered([](auto& p) {
             p.letters = true;
             // In letters 26 is z and 27 wraps to aa, like a spreadsheet column.
             p.start = 26;
         }),
         Files({"a", "b"}),
         {"az", "baa"}},
        {"Chinese numerals ignore zeros and uniform",
         Numbered([](auto& p) {
             p.upper = true;
             p.uniform = true;
             p.start = 12;
         }),
         Files({"第.txt"}),
         {"第十二.txt"}},
        {"traditional Chinese numerals",
         Numbered([](auto& p) {
             p.upper = true;
             p.traditional = true;
             p.start = 12;
         }),
         Files({"第"}),
         {"第壹拾贰"}},
        {"Chinese amount",
         Numbered([](auto& p) {
             p.upper = true;
             p.amount = true;
             p.traditional = true;
             p.start = 123;
         }),
         Files({"金"}),
         {"金壹佰贰拾叁元整"}},
        {"text attached left",
         Numbered([](auto& p) {
             p.attach = true;
             // The attached text goes between the old main name and the number, not after the
             // number.
             p.attachLeft = true;
             p.attachedText = "#";
         }),
         Files({"a"}),
         {"a#001"}},
        {"neither box", Numbered([](auto& p) { p.changeMainName = false; }), Files({"a.jpg"}), {"a.jpg"}},
        {"an empty main name leaves the name",
         Numbered([](auto& p) {
             p.type = CommonMainNameType::CustomMain;
             // With a start of 0 the star yields an empty main name, and the first row keeps
             // a.jpg; the second row's number 1 in lower-case letters is a, which makes a.jpg too.
             p.newMainName = "*";
             p.letters = true;
             p.start = 0;
         }),
         Files({"a.jpg", "b.jpg"}),
         {"a.jpg", "a.jpg"}},
        {"per folder A A B A",
         Numbered([](auto& p) {
             p.perFolder = true;
             p.zeroCount = 0;
         }),
         {{"/A/", "x"}, {"/A/", "y"}, {"/B/", "z"}, {"/A/", "w"}},
         {"x1", "y2", "z1", "w3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NamesFor(c.params, c.rows), c.names) << c.what;
    }
}

// Each step is clamped at the int64 range: three below the maximum plus a step of kCounterLimit
// stops at INT64_MAX, and the same happens downwards at INT64_MIN.
TEST(CommonName, CountersSaturateInsteadOfWrapping) {
    CommonRenameParams params;
    params.step = kCounterLimit;
    CommonNumbering numbering(params);
    std::int64_t counter = INT64_MAX - 3;
    numbering.Advance(counter);
    EXPECT_EQ(counter, INT64_MAX);
    params.step = -kCounterLimit;
    counter = INT64_MIN + 3;
    numbering.Advance(counter);
    EXPECT_EQ(counter, INT64_MIN);
}

TEST(CommonName, RunnerRenamesEveryRowAndPreviewsTheSame) {
    testing::TempDir dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) dir.Write(name, name);
    RowStore store;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) store.AppendRow(dir.Path(), name, {}, 0);
    CommonRenameParams params;
    // The expected names show that the marker is replaced by the folder's name and that the
    // default settings add a three-digit number from 1.
    params.newMainName = "#目录名_";
    const std::string folderName = std::filesystem::path(dir.Path()).filename();
    RunSettings settings;
    settings.meta.directoryName.level = 1;
    // The preview runs first and fills the preview column; the execution then renames, and both
    // passes must produce the same names.
    for (RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        RunControl control;
        // The control is begun for the mode's task kind before a context is built on it.
        control.TryBegin(TaskKindOf(mode));
        RunContext run(mode, 1, settings, control);
        RunRows rows(store, store.RowIds());
        RunCommonRenameTask(run, rows, params);
    }
    // Each row is checked three ways: its preview text, the name the store now records, and a file
    // of that name in the folder.
    for (int i = 0; i < 3; ++i) {
        const std::string expected = folderName + "_00" + std::to_string(i + 1) + ".jpg";
        EXPECT_EQ(store.GetCellText(static_cast<std::size_t>(i), ListColumn::Preview), expected);
        EXPECT_EQ(store.Place(static_cast<std::size_t>(i)).value().name, expected);
        EXPECT_TRUE(std::filesystem::exists(dir / expected));
    }
}

}  // namespace
}  // namespace varnel
