/*
 * Tests four tasks that rename a file from its content: the text between two markers, a span at a
 * position, one line, or a regular expression match. The fixture writes each file with its content
 * into a temporary folder, adds a list row for it and registers the four runners with the
 * dispatcher. PreviewExecuteUndo then checks three things in turn: preview leaves the folder
 * untouched, execute renames, and replaying the undo record restores the copy taken first. In
 * every test the second file yields nothing to extract, so its name must stay.
 */
#include "renames/extract_runners.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "renames/rename_task_numbers.h"
#include "support/dispatched_run.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Files with their content in a temporary folder, a copy of them aside, and the
// dispatcher that runs the four tasks on the list of those files.
struct ExtractRoundTrip : ::testing::Test, testing::DispatchedRun {
    // The dispatcher's run, not the test's own.
    using testing::DispatchedRun::Run;

    // The work folder has to exist before Prepare writes into it.
    ExtractRoundTrip() {
        fs::create_directories(work);
        tasks.RegisterRunner<ElementExtractParams>(kTaskExtractElement, RunExtractElementTask);
        tasks.RegisterRunner<PositionExtractParams>(kTaskExtractPosition, RunExtractPositionTask);
        tasks.RegisterRunner<LineExtractParams>(kTaskExtractLine, RunExtractLineTask);
        tasks.RegisterRunner<RegexExtractParams>(kTaskRegexExtract, RunRegexExtractTask);
    }

    // Requires at least one file, since files[0] is read without a check. Content is written in
    // binary so that bytes such as a BOM or CRLF reach the task unchanged.
    void Prepare(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, content] : files) {
            store.AppendRow(work + "/", name, {}, 0);
            std::ofstream(work + "/" + name, std::ios::binary) << content;
        }
        ::chmod((work + "/" + files[0].first).c_str(), 0600);
    }

    std::vector<std::string> Column(ListColumn column) { return testing::ColumnCells(store, column); }

    // Preview shows the new names and touches nothing; execute renames; undo brings
    // the folder back as the copy holds it.
    void PreviewExecuteUndo(int task, const TaskParameters& parameters, const std::vector<std::string>& names) {
        // The copy is taken before preview, so the same untouched state is compared after preview
        // and again after undo.
        testing::CopyTreeAside(work, dir / "before");
        Run(task, parameters, false);
        EXPECT_EQ(Column(ListColumn::Preview), names);
        testing::ExpectSameTree(dir / "before", work);
        Run(task, parameters, true);
        EXPECT_EQ(Column(ListColumn::Name), names);
        EXPECT_TRUE(dispatcher.LastFailures().empty());
        for (const std::string& name : names) EXPECT_TRUE(fs::exists(work + "/" + name)) << name;
        // Execute must leave exactly one undo record, and replaying it with every kind's hooks
        // must fail on no path.
        auto record = TakeUndoRecord(history);
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(ReplayUndoRecord(*record, EveryUndoKindHooks()).failedPaths.empty());
        testing::ExpectSameTree(dir / "before", work);
    }

    testing::NoticeRecorder notices;
    testing::TempDir dir;
    // Derived from dir, which is declared first and so is built before it.
    const std::string work = dir / "work";
};

TEST_F(ExtractRoundTrip, PageTitles) {
    Prepare({{"a.htm", "<title>First Page</title>"}, {"b.htm", "no title here"}});
    ElementExtractParams p;
    p.element1 = "<title>";
    p.element2 = "</title>";
    host.settings.nameScope = NameScope::Main;
    PreviewExecuteUndo(kTaskExtractElement, TaskParameters::Of(p), {"First Page.htm", "b.htm"});
}

TEST_F(ExtractRoundTrip, Positions) {
    Prepare({{"a.txt", "Report 2024 final"}, {"b.txt", "Memo"}});
    PositionExtractParams p;
    // The start counts from 1, as the expected name shows: position 8 of "Report 2024 final" is
    // '2', and four characters give "2024". "Memo" has no position 8.
    p.start = 8;
    p.end = 4;
    p.endIsCount = true;
    host.settings.nameScope = NameScope::Main;
    PreviewExecuteUndo(kTaskExtractPosition, TaskParameters::Of(p), {"2024.txt", "b.txt"});
}

TEST_F(ExtractRoundTrip, FirstLinesOfBooks) {
    // The first line holds only the BOM, so emptyToNext moves to the next line; the expected name
    // also drops its leading spaces.
    Prepare({{"1.txt", "\xEF\xBB\xBF\r\n  第一章 开始\r\n正文"}, {"2.txt", ""}});
    LineExtractParams p;
    p.line = 0;
    p.emptyToNext = true;
    p.useTemplate = true;
    p.pattern = "?.txt";
    PreviewExecuteUndo(kTaskExtractLine, TaskParameters::Of(p), {"第一章 开始.txt", "2.txt"});
}

TEST_F(ExtractRoundTrip, RegularExpressionGroups) {
    Prepare({{"x.log", "build 1234 ok"}, {"y.log", "nothing"}});
    RegexExtractParams p;
    // With takeSubmatch, group 1 gives "1234" rather than the whole "build 1234".
    p.expression = "build (\\d+)";
    p.takeSubmatch = true;
    host.settings.nameScope = NameScope::Main;
    PreviewExecuteUndo(kTaskRegexExtract, TaskParameters::Of(p), {"1234.log", "y.log"});
}

}  // namespace
}  // namespace varnel
