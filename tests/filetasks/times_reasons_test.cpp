// A file times row whose times the system refuses shows "×" with the system's
// reason, logs it, and leaves both times and nothing to undo.
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "content_run.h"
#include "filetasks/file_times_task.h"
#include "runs/rename_step.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

// Each errno is tried in a fresh folder with a fresh run, so one pass's file, status and record
// cannot carry over into the next.
TEST(TimesReasons, ARefusedTimeWriteShowsAndLogsTheSystemsReason) {
    for (const int error : {EPERM, EROFS, EACCES, EIO}) {
        SCOPED_TRACE(SystemErrorReason(error));
        testing::TempDir dir;
        dir.Write("a.txt", "a");
        // Access time first and modification time second, as utimensat takes them; the odd
        // nanoseconds (3 and 5) make any rewrite of the times visible, and before[1] is the
        // modification time checked after the run.
        const timespec before[2] = {{1'400'000'000, 3}, {1'400'000'000, 5}};
        // These times are set with the real call, before the faulty one exists; only calls made
        // through os below fail.
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.txt").c_str(), before, 0), 0);
        testing::ContentRun run(dir);
        run.AddRow(dir.Path(), "a.txt");
        FileTimesParams params;
        // Only group 1 is asked to set a time, here 2001-01-01 01:01:01, so the run makes exactly
        // one time write to refuse.
        params.groups[1].setTime = true;
        params.groups[1].units = {2001, 1, 1, 1, 1, 1};
        testing::FaultyPosix os;
        // From here on every Utimensat made through os returns this error instead of touching the
        // file.
        os.Fail(testing::FaultyPosix::Call::Utimensat, error);
        RunRows rows = run.Rows();
        RunFileTimesTask(*run.run, rows, params, os);
        // The row's status is the failed mark, one space, then the same reason text that is logged
        // below.
        EXPECT_EQ(run.Status(0), std::string(kStatusFailed) + " " + SystemErrorReason(error));
        ASSERT_EQ(run.run->FailureReasons().size(), 1u);
        EXPECT_EQ(run.run->FailureReasons().front(), SystemErrorReason(error));
        struct stat after {};
        ASSERT_EQ(::stat((dir / "a.txt").c_str(), &after), 0);
        // Modification time unchanged to the nanosecond shows the refused write left the file as
        // it was.
        EXPECT_EQ(after.st_mtim.tv_sec, before[1].tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before[1].tv_nsec);
        // No entry is recorded, so an undo of this run has nothing to put back.
        EXPECT_TRUE(run.run->Record().Entries<FileTimesEntry>().empty());
    }
}

}  // namespace
}  // namespace varnel
