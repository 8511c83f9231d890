// The user's stop pressed while a tag that outgrew its room is written into a
// large MP3 (the whole file rewritten behind the new tag) ends the rewrite inside
// the file: the file stays exactly as it was, with neither tag changed, no
// temporary and no journal record is left, the row counts as not done and logs no
// failure, and the row written before it is still undone.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "id3/id3_task_numbers.h"
#include "id3/tag_run.h"
#include "id3_fixtures.h"
#include "platform/write_journal.h"
#include "runs/task_table.h"
#include "support/stop_inside.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_manager.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

constexpr std::uint64_t kSparseSize = std::uint64_t{2} << 30;
constexpr std::uint64_t kHoldAfter = std::uint64_t{4} << 20;

TEST(StopInsideFile, AGrownTagInALargeMp3LeavesTheFileAsItWas) {
    for (const TagVersions which : {TagVersions::Version2, TagVersions::Both}) {
        SCOPED_TRACE(static_cast<int>(which));
        testing::TempDir dir;
        const std::string files = dir / "files";
        std::filesystem::create_directory(files);
        // A small tag with no padding: a longer title takes a new file.
        const std::string head =
            testing::TagV2(3, 0, testing::FrameV23("TIT2", std::string("\0old", 4))) + testing::MpegFrames(4);
        dir.Write("files/small.mp3", head);
        if (!testing::MakeSparseFile(files + "/large.mp3", kSparseSize, head)) {
            GTEST_SKIP() << "this file system refuses a sparse file of " << kSparseSize << " bytes";
        }
        const testing::FileState large = testing::StateOfFile(files + "/large.mp3");
        const std::set<std::string> names = testing::NamesUnder(files);
        const std::string journal = DefaultWriteJournal().Folder();
        std::filesystem::create_directories(journal);
        const std::set<std::string> journalNames = testing::NamesUnder(journal);

        RunControl control;
        control.TryBegin(TaskKind::Execute);
        UndoSpool spool(dir / ".spool");
        RunContext run(RunMode::Execute, kTaskId3Write, {}, control, &spool);
        RowStore store;
        store.AppendRow(files + "/", "small.mp3", {}, 0);
        store.AppendRow(files + "/", "large.mp3", {}, 0);
        RunRows rows(store, store.RowIds());
        const TagTaskParams params{which, false,
                                   [](Id3TagPair& tags, const TagRowContext&) -> std::expected<std::string, Error> {
                                       tags.v1.title = "new";
                                       tags.v2.title = std::string(4000, 'n');
                                       return {};
                                   }};
        testing::HoldAfterBytes os(kHoldAfter);
        ASSERT_TRUE(testing::StopWhileHeld(control, os, [&] { RunTagTask(run, rows, params, os); }));

        EXPECT_TRUE(run.Stopped());
        EXPECT_EQ(run.RowsDone(), 1);
        EXPECT_TRUE(run.FailedPaths().empty()) << run.FailedPaths().front();
        EXPECT_EQ(store.GetCellText(1, ListColumn::Preview), "");
        EXPECT_EQ(testing::StateOfFile(files + "/large.mp3"), large);
        EXPECT_EQ(testing::NamesUnder(files), names);
        EXPECT_EQ(testing::NamesUnder(journal), journalNames);
        EXPECT_NE(dir.Read("files/small.mp3"), head);

        UndoRecord record = run.TakeRecord();
        UndoHooks hooks = EveryUndoKindHooks();
        hooks.readd = [](const std::string&, std::optional<bool>) {};
        EXPECT_TRUE(ReplayUndoRecord(record, hooks).failedPaths.empty());
        EXPECT_EQ(dir.Read("files/small.mp3"), head);
        EXPECT_EQ(testing::StateOfFile(files + "/large.mp3"), large);
    }
}

}  // namespace
}  // namespace varnel
