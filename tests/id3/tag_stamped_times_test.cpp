// Undo of a tag write on a file system that stamps its own times on a file a
// while after the writer closed it (a cloud drive's write cache): the run's own
// write is told from another program's change by the bytes it left, and only
// where such stamping can happen (inode numbers that do not last). The file
// system's numbers are rewritten through the platform layer (ForgetfulPosix).
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "filelist/row_store.h"
#include "id3/id3v2_tag.h"
#include "id3/one_song_tag_run.h"
#include "id3/tag_run.h"
#include "id3_fixtures.h"
#include "runs/run_context.h"
#include "runs/task_table.h"
#include "support/forgetful_posix.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"
#include "undo/undo_spool.h"

namespace varnel {
namespace {

using testing::ForgetfulPosix;
using testing::TempDir;

void SetModified(const std::string& path, timespec time) {
    const timespec times[2] = {{UTIME_OMIT, UTIME_OMIT}, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

timespec ModifiedOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mtim;
}

TEST(TagUndoAfterStampedTimes, TheRunsOwnBytesGoBackAndAnEditStays) {
    enum class After { Stamped, EditedAndStamped };
    struct Case {
        const char* what;
        ForgetfulPosix::Kind kind;
        After after;
        bool back;
    };
    const Case cases[] = {
        {"FUSE, the run's bytes stamped with a later time", ForgetfulPosix::Kind::Fuse, After::Stamped, true},
        {"FUSE, a byte of the audio changed and stamped", ForgetfulPosix::Kind::Fuse, After::EditedAndStamped, false},
        // Where the kernel keeps the file, times set since are another program's.
        {"ext4, another time set", ForgetfulPosix::Kind::Ext4, After::Stamped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "song.mp3";
        const std::string audio = testing::MpegAudio(700);
        dir.Write("song.mp3", audio);
        Id3v2Tag old;
        old.title = "old title";
        ASSERT_TRUE(WriteId3v2Tag(path, old));
        SetModified(path, {1'500'000'000, 0});
        const std::string before = dir.Read("song.mp3");

        ForgetfulPosix os(c.kind);
        testing::OneSongTagRun run(dir, "song.mp3");
        // A title the old tag has no room for: the file is rewritten whole (in
        // place, the write journal would see the real numbers, not the ones
        // ForgetfulPosix shows).
        ASSERT_TRUE(run.Run(TagVersions::Version2, std::string(300, 'n'), os));
        const std::string written = dir.Read("song.mp3");
        ASSERT_NE(written, before);

        const timespec stamped{ModifiedOf(path).tv_sec + 3, 0};
        if (c.after == After::EditedAndStamped) {
            std::string edited = written;
            edited[edited.size() - 10] ^= 0x55;
            std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << edited;
        }
        SetModified(path, stamped);
        const std::string left = dir.Read("song.mp3");
        const UndoOutcome outcome = run.Undo(os);
        EXPECT_EQ(outcome.failedPaths.empty(), c.back) << ::testing::PrintToString(outcome.failureReasons);
        if (c.back) {
            EXPECT_TRUE(dir.Read("song.mp3") == before);
            EXPECT_EQ(ModifiedOf(path).tv_sec, 1'500'000'000);
        } else {
            EXPECT_TRUE(dir.Read("song.mp3") == left) << "the other program's file stays as it left it";
            EXPECT_EQ(ModifiedOf(path).tv_sec, stamped.tv_sec);
        }
    }
}

}  // namespace
}  // namespace varnel
