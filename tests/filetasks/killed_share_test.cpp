// A share whose server is killed while the path task copies or moves a file onto
// it, then mounted again (a real FUSE passthrough): the row names the lost
// connection, the temporary the copy could not remove there goes (at the undo,
// or at the next start where the program ended before the share came back), and
// the undo gives the tree back as it was. Skipped where no such mount can be made.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "content_run.h"
#include "filetasks/path_task.h"
#include "platform/write_journal.h"
#include "runs/rename_step.h"
#include "support/foreign_mount.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Kills the share's server at the first write onto the share.
struct KillsTheServer : PosixApi {
    testing::ForeignMount* share = nullptr;
    bool killed = false;
    ssize_t Write(int fd, const void* buffer, size_t size) override {
        if (!killed && OnShare(fd)) {
            killed = true;
            EXPECT_TRUE(share->KillServer());
        }
        return PosixApi::Write(fd, buffer, size);
    }
    bool OnShare(int fd) const {
        char path[4096];
        const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
        return length > 0 && std::string(path, static_cast<std::size_t>(length)).starts_with(share->path + "/");
    }
};

TEST(KilledShare, ACopyCutShortOnAKilledShareLeavesNothingOnceItIsBack) {
    for (const PathMode mode : {PathMode::Copy, PathMode::Move}) {
        for (const bool endedBeforeItCameBack : {false, true}) {
            SCOPED_TRACE(std::string(mode == PathMode::Copy ? "copy" : "move") +
                         (endedBeforeItCameBack ? ", the program ended before the share came back" : ""));
            testing::ForeignMount share(testing::ForeignKind::FusePassthrough);
            if (!share.unavailable.empty()) GTEST_SKIP() << share.unavailable;
            testing::TempDir dir;
            fs::create_directories(dir / "work");
            dir.Write("work/big.dat", std::string(6 << 20, 'x'));
            testing::CopyTreeAside(dir / "work", dir / "before");
            testing::ContentRun run(dir);
            run.AddRow(dir / "work", "big.dat");
            RunRows rows = run.Rows();
            KillsTheServer os;
            os.share = &share;
            PathTaskParams params;
            params.mode = mode;
            params.newFolder = share.path + "/dst";
            RunPathTask(*run.run, rows, params, nullptr, os);
            ASSERT_TRUE(os.killed);
            EXPECT_EQ(run.Status(0), FailedStatus(SystemErrorReason(ENOTCONN)));
            EXPECT_EQ(dir.Read("work/big.dat").size(), std::size_t{6} << 20);

            if (endedBeforeItCameBack) DefaultWriteJournal().EndTemporaries();
            ASSERT_TRUE(share.Remount());
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(share.path + "/dst")) left.push_back(entry.path());
            ASSERT_EQ(left.size(), 1u);
            EXPECT_TRUE(left.front().ends_with(".part")) << left.front();
            if (endedBeforeItCameBack) {
                // The next start removes exactly what was left there (other tests'
                // dead children may have left records of their own).
                const JournalReplay replay = ReplayWriteJournal();
                EXPECT_EQ(
                    std::ranges::count_if(replay.removed,
                                          [&](const std::string& path) { return path.starts_with(share.path + "/"); }),
                    1);
                EXPECT_EQ(std::ranges::count(replay.removed, left.front()), 1);
                EXPECT_FALSE(fs::exists(left.front()));
            }
            const UndoOutcome undone = run.Undo();
            EXPECT_TRUE(undone.failedPaths.empty())
                << undone.failedPaths.front() << ": " << undone.failureReasons.front();
            EXPECT_TRUE(fs::is_empty(share.path));
            testing::ExpectSameTree(dir / "before", dir / "work");
        }
    }
}

}  // namespace
}  // namespace varnel
