// A second tag write into a file the same run wrote a moment before, on a file
// system that stamps its own times on a file after the writer closed it (a cloud
// drive's write cache): the run's own earlier write is told by its bytes, so the
// second write goes on, while a file another program changed is still refused
// and left as it is. Only where inode numbers do not last: the file system's
// type is shown as FUSE's through the platform layer (its numbers stay the real
// ones, which the write journal reads as well).
#include <fstream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include "filelist/row_store.h"
#include "id3/one_song_tag_run.h"
#include "id3/tag_file.h"
#include "id3/tag_run.h"
#include "id3_fixtures.h"
#include "runs/run_context.h"
#include "runs/task_table.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "support/write_cache_posix.h"
#include "undo/undo_replay.h"
#include "undo/undo_spool.h"
#include "undo/written_file_match.h"

namespace varnel {
namespace {

using testing::TempDir;

using testing::FuseTypePosix;
using testing::MoveModifiedTime;
using testing::WriteCachePosix;

TEST(TagWriteAfterOwnWrite, TimesAloneMovedIsTheRunsOwnAndAChangeIsRefused) {
    struct Case {
        const char* what;
        bool lasting;  // the file system keeps its inode numbers
        bool noted;    // the run noted its earlier write
        bool edited;   // another program changed a byte of the audio
        bool written;
    };
    const Case cases[] = {
        {"FUSE, the run's own bytes with later times", false, true, false, true},
        {"FUSE, a byte changed by another program", false, true, true, false},
        {"FUSE, no earlier write of the run", false, false, false, false},
        // Where the kernel keeps the file, times set since are another program's.
        {"ext4, later times", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "song.mp3";
        dir.Write("song.mp3",
                  testing::TagV2(3, 0, testing::FrameV23("TIT2", std::string("\0Old", 4))) + testing::MpegFrames(8));
        FuseTypePosix os(c.lasting);
        const std::optional<OwnWrite> own = c.noted ? NoteOwnWrite(path, os) : std::nullopt;
        EXPECT_EQ(own.has_value(), c.noted && !c.lasting);
        TagFileReader file(path, os);
        const auto layout = file.Examine();
        ASSERT_TRUE(layout.has_value());

        if (c.edited) {
            std::string bytes = dir.Read("song.mp3");
            bytes[bytes.size() - 5] ^= 0x55;
            std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
        }
        MoveModifiedTime(path, 3);
        const std::string before = dir.Read("song.mp3");
        const std::string block = testing::Id3v1Block("new", 1, 17);
        const auto written = WriteTagInPlace(path, *layout, layout->fileSize, block, true, os, own ? &*own : nullptr);
        EXPECT_EQ(written.has_value(), c.written) << (written ? "" : written.error().message);
        EXPECT_TRUE(dir.Read("song.mp3") == (c.written ? before + block : before)) << "the file is left as it was";
    }
}

// Both tag versions in one run: the ID3v1 block goes into the file the ID3v2
// write left, whose times the write cache moves meanwhile; the undo puts both
// back the same way, block then head.
TEST(TagWriteAfterOwnWrite, BothVersionsInOneRunOnAWriteCacheAndTheirUndo) {
    TempDir dir;
    const std::string path = dir / "song.mp3";
    const std::string audio = testing::MpegFrames(8);
    dir.Write("song.mp3", testing::TagV2(3, 0, testing::FrameV23("TIT2", std::string("\0Old", 4))) + audio +
                              testing::Id3v1Block("old", 1, 17));
    const std::string before = dir.Read("song.mp3");

    WriteCachePosix os(path);
    testing::OneSongTagRun run(dir, "song.mp3");
    EXPECT_TRUE(run.Run(TagVersions::Both, "new", os));
    const std::string written = dir.Read("song.mp3");
    ASSERT_GE(written.size(), 128u);
    EXPECT_TRUE(written.substr(written.size() - 128, 6) == "TAGnew");
    EXPECT_NE(written.find(std::string("\0new", 4)), std::string::npos);

    os.Settle();
    const UndoOutcome outcome = run.Undo(os);
    EXPECT_TRUE(outcome.failedPaths.empty()) << ::testing::PrintToString(outcome.failureReasons);
    EXPECT_TRUE(dir.Read("song.mp3") == before);
}

}  // namespace
}  // namespace varnel
