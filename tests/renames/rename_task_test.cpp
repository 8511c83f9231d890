/*
 * Tests the rename task's name helpers and its row runner: ChangeNamePart splits a name into main
 * name and extension and puts it back together, ApplyResultTemplate fills a template with a
 * result, and BoxInteger reads a bounded integer from text. The runner tests build a RunControl
 * begun for the run's kind, a RunContext and RunRows over the store's row ids, then call
 * RunRenameTask with a maker that returns each row's new name. They check the files on disk, the
 * undo record's RenameEntry count and the Preview column.
 */
#include "renames/rename_task.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filelist/changed_rows.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

// Each char is cast to unsigned char before std::toupper, because passing a negative char value is
// undefined; in the default C locale only ASCII letters change.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

TEST(RenameTask, NamePartsAndReassembly) {
    struct Case {
        const char* input;
        NamePart part;
        // A plain function pointer, so the captureless lambdas below convert to it.
        std::string (*change)(std::string_view);
        const char* result;
    };
    const auto upper = [](std::string_view t) { return Upper(t); };
    const auto empty = [](std::string_view) { return std::string(); };
    const auto x = [](std::string_view) { return std::string("x"); };
    // Returns "r" only for an empty part, so it shows whether a missing extension is added:
    // "readme" becomes "readme.r".
    const auto r = [](std::string_view t) { return t.empty() ? std::string("r") : std::string(t); };
    // The extension starts at the last dot, so in "archive.tar.gz" the main name is "archive.tar"
    // and the extension is "gz".
    const Case cases[] = {
        {"archive.tar.gz", NamePart::MainName, upper, "ARCHIVE.TAR.gz"},
        {"archive.tar.gz", NamePart::Extension, upper, "archive.tar.GZ"},
        {"archive.tar.gz", NamePart::WholeName, upper, "ARCHIVE.TAR.GZ"},
        {"readme", NamePart::Extension, r, "readme.r"},
        {"readme", NamePart::Extension, empty, "readme"},
        {"a.txt", NamePart::Extension, empty, "a"},
        // A leading dot marks a hidden file: it is part of the main name.
        {".profile", NamePart::MainName, x, "x"},
        {".profile", NamePart::Extension, r, ".profile.r"},
        {".config.json", NamePart::MainName, upper, ".CONFIG.json"},
        // An empty main name would hide the file behind its extension: unchanged.
        {"photo.jpg", NamePart::MainName, empty, "photo.jpg"},
        // A full path gives up its folder to the name parts.
        {"/old.dir/notes.txt", NamePart::MainName, upper, "NOTES.txt"},
        {"/old.dir/notes", NamePart::Extension, r, "notes.r"},
        {"/old.dir/notes.txt", NamePart::WholeName, upper, "NOTES.TXT"},
        {"/old.dir/notes.txt", NamePart::WholePath, upper, "/OLD.DIR/NOTES.TXT"},
    };
    for (const Case& c : cases) {
        // The failure message prints the input and the part as an integer, so the failing case can
        // be told apart.
        EXPECT_EQ(ChangeNamePart(c.input, c.part, c.change), c.result) << c.input << " part " << int(c.part);
    }
    EXPECT_EQ(NamePartOf(NameScope::Main), NamePart::MainName);
    EXPECT_EQ(NamePartOf(NameScope::Extension), NamePart::Extension);
}

TEST(RenameTask, ResultTemplate) {
    // Every "?" becomes the result, so "[?]-?" with "ab" gives "[ab]-ab"; an empty template gives
    // the result itself.
    EXPECT_EQ(ApplyResultTemplate("[?]-?", "ab"), "[ab]-ab");
    EXPECT_EQ(ApplyResultTemplate("", "ab"), "ab");
    EXPECT_EQ(ApplyResultTemplate("#主名_?", "ab"), "#主名_ab");  // meta-variables stay for the rename step
    EXPECT_EQ(ApplyResultTemplate("no mark", "ab"), "no mark");
}

TEST(RenameTask, BoxIntegers) {
    EXPECT_EQ(BoxInteger("12", 0, 100), 12);
    // The leading number is read and cut toward zero: " 7.9abc" gives 7 and "-3.9" gives -3.
    EXPECT_EQ(BoxInteger(" 7.9abc", 0, 100), 7);
    EXPECT_EQ(BoxInteger("-3.9", -10, 10), -3);
    // With no number, the lower bound comes back; values out of range are clamped, as 1e30 becomes
    // 5.
    EXPECT_EQ(BoxInteger("abc", 1, 10), 1);
    EXPECT_EQ(BoxInteger("1e30", -5, 5), 5);
    EXPECT_EQ(BoxInteger("-1e30", -5, 5), -5);
}

TEST(RenameTask, RunnerHandsEachRowsNameToTheStepAndSkipsRowsThatLeft) {
    testing::TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.Write(name, name);
    RowStore store;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) store.AppendRow(dir.Path(), name, {}, 0);
    RunControl control;
    control.TryBegin(TaskKind::Execute);
    RunContext run(RunMode::Execute, 1, {}, control);
    RunRows rows(store, store.RowIds());
    std::vector<std::string> seen;
    RunRenameTask(run, rows, [&](std::size_t row, const RowPlace& place) {
        const std::string& name = place.name;
        // Row 1 is deleted while row 0's name is made, so the maker is never handed b.txt, its
        // file keeps its name, and the record holds two entries.
        if (row == 0) store.DeleteRow(1);  // b.txt leaves the list during the run
        seen.push_back(name);
        return ChangeNamePart(name, NamePart::MainName, [](std::string_view main) { return Upper(main); });
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "A.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "b.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "C.txt"));
    EXPECT_EQ(run.Record().Entries<RenameEntry>().size(), 2u);
}

// A preview shows each row it reaches its new name, or why no file could have
// it, and nothing in the rows beyond an auto-preview's limit; the view hears of
// exactly the rows written. A row that leaves the list before its turn is not
// handed to the maker, nor counted by it, in a preview as in an execute run.
TEST(RenameTask, PreviewsShowEachRowTheyReachAndNoOther) {
    struct Case {
        const char* what;
        RunMode mode;
        int limit;
        std::size_t written;  // rows 0 to written - 1 show a result
    };
    constexpr std::size_t kRows = 1100;  // more than one block of rows
    const Case cases[] = {
        {"full preview", RunMode::FullPreview, 20, kRows},
        {"auto-preview", RunMode::AutoPreview, 20, 20},
        {"auto-preview past the first block", RunMode::AutoPreview, 700, 700},
        {"auto-preview of every row", RunMode::AutoPreview, 5000, kRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowStore store;
        for (std::size_t i = 0; i < kRows; ++i) store.AppendRow("/x/", "f" + std::to_string(i) + ".txt", {}, 0);
        ChangedRows changed;
        // The listener gathers every changed range; the single range {0, written - 1} checked at
        // the end shows that no row past the limit was reported.
        store.SetChangeListener([&](std::size_t first, std::size_t last, int) { changed.Mark(first, last); });
        RunControl control;
        // The control is begun for the task kind that matches the mode, just as the execute tests
        // begin it with TaskKind::Execute.
        control.TryBegin(TaskKindOf(c.mode));
        RunSettings settings;
        settings.autoPreviewLimit = c.limit;
        RunContext run(c.mode, 1, settings, control);
        RunRows rows(store, store.RowIds());
        RunRenameTask(run, rows, [&](std::size_t row, const RowPlace& place) {
            const std::string& name = place.name;
            // Every seventh row gets a name no file can have.
            return row % 7 == 3 ? std::string("a\nb") : Upper(name);
        });
        // The failure text comes from FileNameProblem on the same bad name, so it matches whatever
        // the runner writes for it.
        const std::string failed = FailedStatus(*FileNameProblem("a\nb"));
        for (std::size_t row = 0; row < kRows; ++row) {
            // Row 3 shows the failure text, row 4 shows "F4.TXT", and any row at or past written
            // stays empty.
            const std::string expected = row >= c.written ? ""
                                         : row % 7 == 3   ? failed
                                                          : Upper("f" + std::to_string(row) + ".txt");
            ASSERT_EQ(store.GetCellText(row, ListColumn::Preview), expected) << row;
        }
        EXPECT_EQ(changed.Take(), (std::vector<ChangedRows::Range>{{0, c.written - 1}}));
    }

    for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        SCOPED_TRACE(static_cast<int>(mode));
        testing::TempDir dir;
        RowStore store;
        for (std::size_t i = 0; i < 6; ++i) {
            const std::string name = "f" + std::to_string(i);
            dir.Write(name, name);
            store.AppendRow(dir.Path(), name, {}, 0);
        }
        RunControl control;
        control.TryBegin(TaskKindOf(mode));
        RunContext run(mode, 1, {}, control);
        RunRows rows(store, store.RowIds());
        std::vector<std::string> seen;
        RunRenameTask(run, rows, [&](std::size_t row, const RowPlace& place) {
            const std::string& name = place.name;
            // Row 0 is already done and rows 2 and 4 lie ahead, so only the two rows ahead are
            // kept from the maker.
            if (row == 1) store.DeleteRows({0, 2, 4});  // one behind, two ahead
            seen.push_back(name);
            // The suffix is the count of names seen so far: f1 gets "-2", f3 gets "-3" and f5 gets
            // "-4".
            return name + "-" + std::to_string(seen.size());
        });
        EXPECT_EQ(seen, (std::vector<std::string>{"f0", "f1", "f3", "f5"}));
        const std::vector<std::string> left = {"f1", "f3", "f5"};
        ASSERT_EQ(store.RowCount(), left.size());
        for (std::size_t row = 0; row < left.size(); ++row) {
            // The rows left are f1, f3 and f5, which were the 2nd, 3rd and 4th names seen, hence
            // row + 2.
            const std::string made = left[row] + "-" + std::to_string(row + 2);
            // An execute run writes the made name into the row's place; a preview leaves the name
            // alone and shows the made name in the Preview column.
            if (mode == RunMode::Execute) {
                EXPECT_EQ(store.Place(row).value().name, made);
            } else {
                EXPECT_EQ(store.Place(row).value().name, left[row]);
                EXPECT_EQ(store.GetCellText(row, ListColumn::Preview), made);
            }
        }
    }
}

}  // namespace
}  // namespace varnel
