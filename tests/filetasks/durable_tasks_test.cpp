// File tasks run as the window runs them (through the dispatcher's batch), under a
// power cut at every instant of their execute and of their undo: a file of before
// is never lost, and what a row reported done is on disk once the run has ended.
// The "disk" and the "stick" are two folders; renames and links between them are
// refused as between two file systems. The undo spool lies outside both: a start
// after a cut removes it, so it never counts as a copy the user still has.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filelist/row_store.h"
#include "filetasks/create_task.h"
#include "filetasks/file_task_numbers.h"
#include "filetasks/path_task.h"
#include "filetasks/split_task.h"
#include "runs/run_context.h"
#include "runs/run_dispatcher.h"
#include "runs/run_rows.h"
#include "runs/task_table.h"
#include "support/crash_model.h"
#include "support/temp_dir.h"
#include "support/two_devices_posix.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"
#include "undo/undo_spool.h"

namespace varnel::testing {
namespace {

namespace fs = std::filesystem;

// A disk and a stick, the recorder over both, and one execute run of a task.
struct Sandbox {
    // The disk and stick folders are declared before os, so they exist when os is built from their
    // paths. The names given here are what the "disk/…" and "stick/…" paths in the checks are
    // relative to. The control enters the execute state once, before any run.
    Sandbox() : os(CrashRoots{{"disk", disk.Path()}, {"stick", stick.Path()}}) { control.TryBegin(TaskKind::Execute); }
    void AddRow(const std::string& path) {
        // AppendRow takes the folder and the name apart: ".../disk/album" becomes the folder
        // ".../disk" and the name "album". Rows get empty facts.
        store.AppendRow(fs::path(path).parent_path().string(), fs::path(path).filename().string(), {}, 0);
    }
    // Runs the task through the dispatcher's path: the batch, the runner, the sync.
    void Execute(int task, const std::function<void(RunContext&, RunRows&)>& runner) {
        // Each call replaces the previous context. The spool is passed by address, and it is
        // declared before run, so it outlives the context that holds it.
        run = std::make_unique<RunContext>(RunMode::Execute, task, RunSettings{}, control, &spool);
        // Every row in the store goes into the run, in the order the rows were added.
        RunRows rows(store, store.RowIds());
        // The dispatcher's TaskParameters argument is dropped because each test captures its own
        // params inside the runner lambda.
        RunBatchTask(
            *run, rows, [&](RunContext& r, RunRows& rr, const TaskParameters&) { runner(r, rr); }, TaskParameters{});
    }
    // Execute must have run first, or run is null.
    UndoOutcome Undo() {
        UndoRecord record = run->TakeRecord();
        // The replay goes through the same recording os, so the undo's calls extend the trace that
        // the next NothingLostAndAtTheEnd cuts, and the whole trace is checked against the one
        // before image.
        return ReplayUndoRecord(record, EveryUndoKindHooks(), os);
    }
    // A row's status is read from the Preview column, for example "√" or kSplitDone.
    std::string Status(std::size_t row) const { return store.GetCellText(row, ListColumn::Preview); }

    TempDir disk;
    TempDir stick;
    TempDir cache;
    TwoDevicesPosix os;
    // The spool is declared after cache, whose folder holds it, and before run, which keeps its
    // address.
    UndoSpool spool{cache / "spool"};
    RowStore store;
    RunControl control;
    std::unique_ptr<RunContext> run;
};

::testing::AssertionResult HoldsAll(const CrashImage& crash,
                                    const std::vector<std::pair<std::string, std::string>>& files) {
    // The check stops at the first file that Holds rejects and returns that failure message. An
    // empty list succeeds.
    for (const auto& [path, bytes] : files) {
        if (auto held = Holds(crash, path, bytes); !held) return held;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult NothingLostAndAtTheEnd(const BeforeImage& before, const RecordingPosix& os,
                                                  const std::vector<std::pair<std::string, std::string>>& atEnd) {
    // The recorded trace must first replay onto the real disk. Only then are cuts checked against
    // it.
    if (auto replayed = ReplaysToDisk(before, os); !replayed) return replayed;
    // Under each crash rule there are two checks. Every cut must keep each file of before whole.
    // The last cut must hold each atEnd file with its bytes. A failure carries the rule's name.
    for (const CrashRule rule : kEveryCrashRule) {
        auto every = CheckEveryCut(before, os, rule,
                                   [&](const CrashImage& crash, const Cut&) { return EveryFileWhole(before, crash); });
        if (!every) return every << " (" << RuleName(rule) << ")";
        auto last =
            CheckLastCut(before, os, rule, [&](const CrashImage& crash, const Cut&) { return HoldsAll(crash, atEnd); });
        if (!last) return last << " (" << RuleName(rule) << ")";
    }
    return ::testing::AssertionSuccess();
}

TEST(DurableTasks, MovingRowsOntoTheStickAndUndoingItLosesNothingAtAnyCut) {
    Sandbox box;
    fs::create_directories(box.disk / "album/sub");
    box.disk.Write("album/a.txt", "album a");
    box.disk.Write("album/sub/b.txt", "album b");
    box.disk.Write("one.txt", "loose one");
    box.disk.Write("two.txt", "loose two");
    // Rows are added in the order one, two, album, so rows 0 to 2 are checked below. The album row
    // is a folder with a subfolder.
    for (const char* name : {"one.txt", "two.txt", "album"}) box.AddRow(box.disk / name);
    // The before image is taken after the files are written and before any task call is recorded.
    const BeforeImage before = ReadBefore(box.os.Roots());

    PathTaskParams params;
    params.mode = PathMode::Move;
    // The target lies on the stick, so each move crosses the two roots and cannot be done as a
    // single rename.
    params.newFolder = box.stick / "moved/in";
    box.Execute(kTaskPathTransfer,
                [&](RunContext& run, RunRows& rows) { RunPathTask(run, rows, params, nullptr, box.os); });
    // This stops the test if any row failed, because the cut checks below assume that every file
    // moved.
    ASSERT_TRUE(box.run->FailedPaths().empty());
    for (std::size_t row = 0; row < 3; ++row) EXPECT_EQ(box.Status(row), "√");
    EXPECT_TRUE(NothingLostAndAtTheEnd(before, box.os,
                                       {{"stick/moved/in/one.txt", "loose one"},
                                        {"stick/moved/in/two.txt", "loose two"},
                                        {"stick/moved/in/album/a.txt", "album a"},
                                        {"stick/moved/in/album/sub/b.txt", "album b"}}));

    // Undo puts them back onto the disk, across again: the whole trace, execute
    // and undo, holds every file at every cut.
    EXPECT_TRUE(box.Undo().failedPaths.empty());
    EXPECT_TRUE(NothingLostAndAtTheEnd(before, box.os,
                                       {{"disk/one.txt", "loose one"},
                                        {"disk/two.txt", "loose two"},
                                        {"disk/album/a.txt", "album a"},
                                        {"disk/album/sub/b.txt", "album b"}}));
}

TEST(DurableTasks, CopiesMarkedDoneAreOnTheStickOnceTheRunHasEnded) {
    Sandbox box;
    box.disk.Write("one.txt", "loose one");
    box.disk.Write("two.txt", "loose two");
    for (const char* name : {"one.txt", "two.txt"}) box.AddRow(box.disk / name);
    const BeforeImage before = ReadBefore(box.os.Roots());
    PathTaskParams params;
    params.mode = PathMode::Copy;
    params.newFolder = box.stick / "copies";
    box.Execute(kTaskPathTransfer,
                [&](RunContext& run, RunRows& rows) { RunPathTask(run, rows, params, nullptr, box.os); });
    ASSERT_TRUE(box.run->FailedPaths().empty());
    // In copy mode the sources stay, so every cut must still hold the files of before whole, and
    // the last cut must hold the copies on the stick.
    EXPECT_TRUE(NothingLostAndAtTheEnd(before, box.os,
                                       {{"stick/copies/one.txt", "loose one"}, {"stick/copies/two.txt", "loose two"}}));
}

TEST(DurableTasks, ASplitThatRemovesItsSourceLeavesTheSourceOrEveryPieceAtEveryCut) {
    Sandbox box;
    box.disk.Write("big.txt", "0123456789");
    box.disk.Write("other.txt", "abcdefgh");
    box.AddRow(box.disk / "big.txt");
    box.AddRow(box.disk / "other.txt");
    const BeforeImage before = ReadBefore(box.os.Roots());
    SplitParams params;
    // Splitting by byte size at 4 turns the 10-byte big.txt into pieces of 4, 4 and 2 bytes, and
    // the 8-byte other.txt into two pieces of 4, as the sources table below spells out.
    params.splitType = SplitType::ByteSize;
    params.position = 4;
    // The source is removed after it is split, so NothingLostAndAtTheEnd's every-file check does
    // not fit here. Each source is instead checked below against its pieces.
    params.deleteSource = true;
    box.Execute(kTaskSplit,
                [&](RunContext& run, RunRows& rows) { RunFileSplitTask(run, rows, params, nullptr, box.os); });
    // A split row reports kSplitDone rather than "√".
    ASSERT_EQ(box.Status(0), kSplitDone);
    ASSERT_EQ(box.Status(1), kSplitDone);
    ASSERT_TRUE(ReplaysToDisk(before, box.os));

    struct Source {
        std::string path;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> pieces;
    };
    const std::vector<Source> sources = {
        {"disk/big.txt",
         "0123456789",
         {{"disk/big/big_1.txt", "0123"}, {"disk/big/big_2.txt", "4567"}, {"disk/big/big_3.txt", "89"}}},
        {"disk/other.txt", "abcdefgh", {{"disk/other/other_1.txt", "abcd"}, {"disk/other/other_2.txt", "efgh"}}},
    };
    for (const CrashRule rule : kEveryCrashRule) {
        SCOPED_TRACE(RuleName(rule));
        EXPECT_TRUE(CheckEveryCut(before, box.os, rule, [&](const CrashImage& crash, const Cut&) {
            for (const Source& source : sources) {
                // A cut passes a source if it holds the whole source or every one of its pieces. A
                // cut with the source gone and only some pieces present fails.
                if (!Holds(crash, source.path, source.bytes) && !HoldsAll(crash, source.pieces)) {
                    return ::testing::AssertionFailure() << source.path << " is gone without all its pieces";
                }
            }
            return ::testing::AssertionSuccess();
        }));
        // At the last cut only the pieces are required, because the source is meant to be gone.
        EXPECT_TRUE(CheckLastCut(before, box.os, rule, [&](const CrashImage& crash, const Cut&) {
            for (const Source& source : sources) {
                if (auto held = HoldsAll(crash, source.pieces); !held) return held;
            }
            return ::testing::AssertionSuccess();
        }));
    }
}

// New files in new folders: the files, their folders and the folders made above
// them up to one that was there.
TEST(DurableTasks, MadeFilesAndFoldersAreThereOnceTheRunHasEnded) {
    Sandbox box;
    // No file is written for this row.
    box.AddRow(box.disk / "row");
    const BeforeImage before = ReadBefore(box.os.Roots());
    CreateTaskParams params;
    params.method = CreateMethod::AbsolutePaths;
    // The three paths include two under new/ and one at the stick's root. This makes the task
    // create new and new/deep, where only the stick existed before.
    params.absolutePaths = {box.stick / "new/deep/made.txt", box.stick / "made.txt", box.stick / "new/other.txt"};
    box.Execute(kTaskCreate,
                [&](RunContext& run, RunRows& rows) { RunCreateTask(run, rows, params, nullptr, box.os); });
    ASSERT_TRUE(box.run->FailedPaths().empty());
    ASSERT_TRUE(ReplaysToDisk(before, box.os));
    for (const CrashRule rule : kEveryCrashRule) {
        SCOPED_TRACE(RuleName(rule));
        EXPECT_TRUE(CheckLastCut(before, box.os, rule, [&](const CrashImage& crash, const Cut&) {
            // The expected bytes are empty: each made file is checked as present and empty.
            return HoldsAll(crash,
                            {{"stick/new/deep/made.txt", ""}, {"stick/made.txt", ""}, {"stick/new/other.txt", ""}});
        }));
    }
}

}  // namespace
}  // namespace varnel::testing
