// A content task's row that fails at any step shows "×" with the reason the system
// gave for that step, logs the same reason, and leaves the file byte for byte,
// with its mode, as it was.
#include <filesystem>
#include <string>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "content_run.h"
#include "filetasks/content_rewrite.h"
#include "runs/rename_step.h"
#include "support/child_probe.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using Call = testing::FaultyPosix::Call;

TEST(ContentReasons, AFailedRowShowsAndLogsTheSystemsReasonAndKeepsTheFile) {
    struct Case {
        const char* step;
        Call call;
        int error;
        int passing = 0;  // calls of that kind that pass first
    };
    const Case cases[] = {
        {"open", Call::Open, EACCES},
        {"open", Call::Open, EMFILE},
        {"status", Call::Stat, EACCES},
        {"status", Call::Stat, EIO},
        {"status before the rewrite", Call::Stat, EOVERFLOW, 1},
        {"status of the open file", Call::Fstat, EIO},
        {"temporary file", Call::Open, ENOSPC, 1},
        {"temporary file", Call::Open, EROFS, 1},
        {"write", Call::Write, ENOSPC},
        {"write", Call::Write, EDQUOT},
        {"write", Call::Write, EIO},
        {"sync", Call::Fsync, EIO},
        {"sync", Call::Fsync, ENOSPC},
        {"close", Call::Close, EIO},
        {"rename", Call::Rename, EROFS},
        {"rename", Call::Rename, EBUSY},
        {"rename", Call::Rename, EACCES},
    };
    const std::string original = "keep these bytes\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + ": " + SystemErrorReason(c.error));
        testing::TempDir dir;
        dir.Write("a.txt", original);
        ASSERT_EQ(::chmod((dir / "a.txt").c_str(), 0640), 0);
        testing::ContentRun run(dir);
        run.AddRow(dir.Path() + "/", "a.txt");
        testing::FaultyPosix os;
        if (c.passing > 0) {
            os.FailAfter(c.call, c.error, c.passing);
        } else {
            os.Fail(c.call, c.error);
        }
        RunRows rows = run.Rows();
        RunContentRows(
            *run.run, rows,
            [](const ContentRow&, std::string_view, ContentSink& out) -> std::expected<bool, Error> {
                if (auto written = out.Write("new bytes\n"); !written) return std::unexpected(written.error());
                return true;
            },
            os);
        const std::string reason = SystemErrorReason(c.error);
        EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " " + reason);
        ASSERT_EQ(run.run->FailureReasons().size(), 1u);
        EXPECT_EQ(run.run->FailureReasons().front(), reason);
        EXPECT_EQ(dir.Read("a.txt"), original);
        EXPECT_EQ(fs::status(dir / "a.txt").permissions(), fs::perms(0640));
        EXPECT_TRUE(run.run->TakeRecord().Entries<ContentEntry>().empty());
    }
}

// An undo that may not look at the rewritten file says "权限不足", not that the
// file changed since; root's undo then gives back every byte.
TEST(ContentReasons, AnUndoThatMayNotLookAtTheFileSaysPermission) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    testing::TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    fs::create_directory(dir / "locked");
    dir.Write("locked/a.txt", "old bytes\n");
    testing::ContentRun run(dir);
    run.AddRow(dir / "locked/", "a.txt");
    RunRows rows = run.Rows();
    RunContentRows(*run.run, rows,
                   [](const ContentRow&, std::string_view, ContentSink& out) -> std::expected<bool, Error> {
                       if (auto written = out.Write("new bytes\n"); !written) return std::unexpected(written.error());
                       return true;
                   });
    ASSERT_EQ(run.Status(0), kStatusDone);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0700), 0);
    UndoRecord record = run.run->TakeRecord();
    const testing::ChildOutcome outcome = testing::RunInChild([&] {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            return 2;
        }
        UndoRecord mine = record;
        const UndoOutcome refused = ReplayUndoRecord(mine, EveryUndoKindHooks());
        if (refused.failedPaths != std::vector<std::string>{dir / "locked/a.txt"}) return 3;
        return refused.failureReasons.front() == "权限不足" ? 0 : 4;
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(dir.Read("locked/a.txt"), "new bytes\n");
    EXPECT_TRUE(ReplayUndoRecord(record, EveryUndoKindHooks()).failedPaths.empty());
    EXPECT_EQ(dir.Read("locked/a.txt"), "old bytes\n");
}

}  // namespace
}  // namespace varnel
