// The tasks that write a user's files, on a FUSE file system (an SSH share, an
// exFAT stick) whose kernel forgets the files between a task's looks at them: a
// file nothing holds open may get another inode number at any moment (memory
// pressure, caches dropped), so the number a task saw at its first look tells
// nothing at its last. Each writer and each undo then tells its file by what
// lasts there (size, type, bytes) and writes; another program's bytes are still
// refused. The forgetting is played through the platform layer (ForgetfulPosix).
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "filetasks/path_task.h"
#include "filetasks/split_task.h"
#include "support/dispatched_run.h"
#include "support/file_writing_tasks.h"
#include "support/forgetful_posix.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"
#include "undo/undo_spool.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::ForgetfulPosix;

// A FUSE file system whose kernel forgets every file nothing holds at each close.
struct ForgetfulFuse : ForgetfulPosix {
    ForgetfulFuse() : ForgetfulPosix(Kind::Fuse) { ForgetAtEveryClose(true); }
};

using ForgottenNumbersRun = testing::FileWritingRun<ForgetfulFuse>;

// Every writer's run is done and its undo gives back every byte, mode and time,
// although no two of their looks at a file showed the same inode number.
TEST_F(ForgottenNumbersRun, EveryWriterAndItsUndoKnowTheFileByWhatLasts) {
    const std::string before = dir / "before";
    testing::CopyTreeAside(folder, before);
    for (const testing::FileWritingCase& c : testing::FileWritingCases("New")) {
        SCOPED_TRACE(c.what);
        List(c.names);
        EXPECT_EQ(Run(c.task, c.parameters), std::vector<std::string>(c.names.size(), "√"));
        EXPECT_NE(testing::TreeState(before), testing::TreeState(folder));
        EXPECT_EQ(Undo(), std::vector<std::string>{});
        testing::ExpectSameTree(before, folder);
    }
}

// A move and a copy into another folder of the medium, and their undo, while no
// two looks at a file agree on its number.
TEST_F(ForgottenNumbersRun, MovesAndCopiesAndTheirUndoKnowTheFileByWhatLasts) {
    d.tasks.RegisterRunner<PathTaskParams>(
        kTaskPathTransfer,
        [this](RunContext& run, RunRows& rows, const PathTaskParams& p) { RunPathTask(run, rows, p, nullptr, os); });
    const std::string before = dir / "before";
    testing::CopyTreeAside(folder, before);
    for (const PathMode mode : {PathMode::Move, PathMode::Copy}) {
        SCOPED_TRACE(mode == PathMode::Move ? "move" : "copy");
        fs::create_directories(folder + "album");
        PathTaskParams params;
        params.mode = mode;
        params.newFolder = folder + "album";
        List({"doc.txt", "tune.mp3"});
        EXPECT_EQ(Run(kTaskPathTransfer, TaskParameters::Of(params)), std::vector<std::string>(2, "√"));
        EXPECT_TRUE(dir.Read("card/album/tune.mp3") == testing::FileWritingSong());
        EXPECT_EQ(Undo(), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_empty(folder + "album"));
        fs::remove(folder + "album");
        testing::ExpectSameTree(before, folder);
    }
}

// A split that removes its source: the source read is the one removed, and the
// undo takes the pieces away and brings the source back.
TEST_F(ForgottenNumbersRun, SplitThatRemovesItsSourceAndItsUndo) {
    d.tasks.RegisterRunner<SplitParams>(kTaskSplit, [this](RunContext& run, RunRows& rows, const SplitParams& p) {
        RunFileSplitTask(run, rows, p, nullptr, os);
    });
    const std::string before = dir / "before";
    testing::CopyTreeAside(folder, before);
    SplitParams params;
    params.splitType = SplitType::PieceCount;
    params.position = 2;
    params.deleteSource = true;
    List({"tune.mp3"});
    EXPECT_EQ(Run(kTaskSplit, TaskParameters::Of(params)), std::vector<std::string>{kSplitDone});
    EXPECT_FALSE(fs::exists(folder + "tune.mp3"));
    EXPECT_EQ(Undo(), std::vector<std::string>{});
    testing::ExpectSameTree(before, folder);
}

// Another program's write of other bytes between the run and its undo is still
// the user's: the undo leaves it, whatever the inode numbers say.
TEST_F(ForgottenNumbersRun, AnotherProgramsBytesAfterTheRunStay) {
    for (const testing::FileWritingCase& c : testing::FileWritingCases("New")) {
        if (c.task != kTaskContentReplace && c.task != kTaskId3Write) continue;
        SCOPED_TRACE(c.what);
        List(c.names);
        EXPECT_EQ(Run(c.task, c.parameters), std::vector<std::string>(c.names.size(), "√"));
        const std::string path = folder + c.names.front();
        std::string changed = dir.Read("card/" + c.names.front());
        changed[1] = static_cast<char>(changed[1] ^ 0x20);
        dir.Write("card/" + c.names.front(), changed);
        const std::vector<std::string> left = Undo();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left.front(), path + ": 文件在更改后已被改变");
        EXPECT_TRUE(dir.Read("card/" + c.names.front()) == changed) << "the other program's bytes stay";
    }
}

}  // namespace
}  // namespace varnel
