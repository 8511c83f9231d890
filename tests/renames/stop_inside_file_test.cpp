// The user's stop pressed while a name task reads a large file's content (its
// digest, a line of a long text) ends the read inside the file: the file keeps its name
// and everything else, the row counts as not done and logs no failure, and the
// rename of the row before it is still undone.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "naming/content_extract_name.h"
#include "renames/rename_task.h"
#include "renames/rename_task_numbers.h"
#include "runs/task_table.h"
#include "runs/user_text.h"
#include "support/stop_inside.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

constexpr std::uint64_t kSparseSize = std::uint64_t{2} << 30;
constexpr std::uint64_t kHoldAfter = std::uint64_t{4} << 20;

using MakeName = std::function<std::expected<std::string, Error>(const RunContext&, const std::string& path,
                                                                 std::size_t row, PosixApi& os)>;

struct NameCase {
    const char* what;
    MakeName make;
    bool readsText = false;  // a file of NULs is no text: the reader wants real text
};

const NameCase kCases[] = {
    {"a digest of the content", [](const RunContext& run, const std::string& path, std::size_t row,
                                   PosixApi& os) { return UserTextExpander(run, os).Expand("#内容MD5", path, row); }},
    {"a line of the content",
     [](const RunContext&, const std::string& path, std::size_t, PosixApi& os) -> std::expected<std::string, Error> {
         // The large file holds one line end: its second line is all the rest.
         return MakeLineName(path, LineExtractParams{.line = 2}, os);
     },
     true},
};

TEST(StopInsideFile, ANameTaskReadingTheContentLeavesTheFileAndUndoesTheRowBefore) {
    for (const NameCase& c : kCases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const std::string files = dir / "files";
        std::filesystem::create_directory(files);
        dir.Write("files/small.txt", "one\ntwo\n");
        if (c.readsText) {
            dir.Write("files/large.txt", "one\n" + std::string(2 * kHoldAfter, 'x'));
        } else if (!testing::MakeSparseFile(files + "/large.txt", kSparseSize, "one\n")) {
            GTEST_SKIP() << "this file system refuses a sparse file of " << kSparseSize << " bytes";
        }
        const testing::FileState large = testing::StateOfFile(files + "/large.txt");
        const std::set<std::string> names = testing::NamesUnder(files);

        RunControl control;
        control.TryBegin(TaskKind::Execute);
        RunContext run(RunMode::Execute, kTaskCommonRename, {}, control);
        RowStore store;
        store.AppendRow(files + "/", "small.txt", {}, 0);
        store.AppendRow(files + "/", "large.txt", {}, 0);
        RunRows rows(store, store.RowIds());
        testing::HoldAfterBytes os(kHoldAfter);
        ASSERT_TRUE(testing::StopWhileHeld(control, os, [&] {
            RunRenameTask(
                run, rows,
                [&](std::size_t row, const RowPlace& place) {
                    const std::string& name = place.name;
                    return c.make(run, files + "/" + name, row, os);
                },
                os);
        }));

        EXPECT_TRUE(run.Stopped());
        EXPECT_EQ(run.RowsDone(), 1);
        EXPECT_TRUE(run.FailedPaths().empty()) << run.FailedPaths().front();
        EXPECT_EQ(store.GetCellText(1, ListColumn::Name), "large.txt");
        EXPECT_EQ(store.GetCellText(1, ListColumn::Preview), "");
        EXPECT_EQ(testing::StateOfFile(files + "/large.txt"), large);
        EXPECT_NE(testing::NamesUnder(files), names);  // the small file was renamed

        UndoRecord record = run.TakeRecord();
        EXPECT_EQ(record.Entries<RenameEntry>().size(), 1u);
        EXPECT_TRUE(ReplayUndoRecord(record, EveryUndoKindHooks()).failedPaths.empty());
        EXPECT_EQ(testing::NamesUnder(files), names);
        EXPECT_EQ(dir.Read("files/small.txt"), "one\ntwo\n");
        EXPECT_EQ(testing::StateOfFile(files + "/large.txt"), large);
    }
}

}  // namespace
}  // namespace varnel
