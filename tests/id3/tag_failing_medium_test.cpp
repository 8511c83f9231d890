// A tag run on a medium that fails: a disk that fills up, a quota, writes, syncs
// and closes that fail, reads that fail, a share that goes away. Every row says
// what really happened, with the system's reason; a row marked × leaves its file
// as it was (bytes, size, mode, extended attributes, access and modification
// times to the nanosecond); a row of two tags is written whole or not at all; and
// the run's undo gives every file back as it was before the run.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "id3/id3_tag_pair.h"
#include "id3/one_song_tag_run.h"
#include "id3/tag_file.h"
#include "id3/tag_run.h"
#include "id3_fixtures.h"
#include "recorded_tags.h"
#include "runs/rename_step.h"
#include "support/faulty_posix.h"
#include "support/full_listing.h"
#include "support/metadata_tree.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using namespace varnel::testing;

constexpr const char* kNewTitle = "new title";

// An ID3v2.3 tag titled "old", with `padding` zero bytes inside it.
std::string OldTag(std::size_t padding) {
    return TagV2(3, 0, FrameV23("TIT2", std::string("\0old", 4)) + std::string(padding, '\0'));
}

// The shapes a song's tags come in, and so the ways a write goes: the new ID3v2
// tag into the old one's room (in place) or the whole file rewritten beside it
// and renamed over it; the ID3v1 block over the old one or appended.
struct Song {
    const char* what;
    std::string bytes;
};

std::vector<Song> Songs() {
    const std::string audio = MpegAudio(3000);
    return {
        {"room for the tag, both tags", OldTag(300) + audio + Id3v1Block("old", 1, 17)},
        {"room for the tag, no ID3v1", OldTag(300) + audio},
        {"no room for the tag, both tags", OldTag(0) + audio + Id3v1Block("old", 1, 17)},
        {"no tag at all", audio},
    };
}

// The song as a user keeps it: a mode, an extended attribute and times of its
// own, set last (the change time this leaves makes the next read move the
// access time, as on any relatime mount).
void MakeSong(const std::string& path, const std::string& bytes) {
    WriteFile(path, bytes, 0640);
    SetXattr(path, "user.varnel.note", "kept");
    const struct timespec times[2] = {{1'600'000'000, 111'111'111}, {1'500'000'000, 222'222'222}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The tags the run gave, in the versions it wrote.
bool HoldsNewTags(const std::string& path, TagVersions versions) {
    Id3TagPair now;
    const Id3TagReads reads = ReadId3TagPair(path, now, true, true);
    const bool v1 = reads.v1 == TagReadResult::Found && now.v1.title == kNewTitle;
    const bool v2 = reads.v2 == TagReadResult::Found && now.v2.title == kNewTitle;
    return (!WritesVersion1(versions) || v1) && (!WritesVersion2(versions) || v2);
}

struct MediumFault {
    const char* what;
    std::function<void(FaultyPosix&)> arm;
    int error;  // the errno the row's reason names
};

std::vector<MediumFault> MediumFaults() {
    using Call = FaultyPosix::Call;
    return {
        {"a full disk under the rewritten file", [](FaultyPosix& os) { os.Fail(Call::Write, ENOSPC); }, ENOSPC},
        {"a quota reached 1000 bytes into the rewritten file",
         [](FaultyPosix& os) { os.FailPastBytes(Call::Write, EDQUOT, 1000); }, EDQUOT},
        {"a full disk under every write in place", [](FaultyPosix& os) { os.Fail(Call::Pwrite, ENOSPC); }, ENOSPC},
        {"a write in place torn after 7 bytes", [](FaultyPosix& os) { os.FailPastBytes(Call::Pwrite, EIO, 7, 1); },
         EIO},
        {"a quota reached 200 bytes into a write in place",
         [](FaultyPosix& os) { os.FailPastBytes(Call::Pwrite, EDQUOT, 200, 1); }, EDQUOT},
        {"every sync failing", [](FaultyPosix& os) { os.Fail(Call::Fsync, EIO); }, EIO},
        {"one sync failing", [](FaultyPosix& os) { os.FailOnce(Call::Fsync, EIO); }, EIO},
        {"one sync finding the disk full", [](FaultyPosix& os) { os.FailOnce(Call::Fsync, ENOSPC); }, ENOSPC},
        {"every close failing", [](FaultyPosix& os) { os.Fail(Call::Close, EIO); }, EIO},
        {"a close finding the quota reached", [](FaultyPosix& os) { os.FailAfter(Call::Close, EDQUOT, 2); }, EDQUOT},
        {"a medium turned read-only before the rename", [](FaultyPosix& os) { os.Fail(Call::Rename, EROFS); }, EROFS},
        {"every read failing", [](FaultyPosix& os) { os.Fail(Call::Pread, EIO); }, EIO},
        {"reads failing after the first two", [](FaultyPosix& os) { os.FailAfter(Call::Pread, EIO, 2); }, EIO},
        {"a share gone before the run", [](FaultyPosix& os) { os.Fail(Call::Open, ENOTCONN); }, ENOTCONN},
        {"a share gone after the first open", [](FaultyPosix& os) { os.FailAfter(Call::Open, ENOTCONN, 1); }, ENOTCONN},
    };
}

// Every song shape, tag version and fault: the row's status is what the disk
// holds, a failed row names its errno and leaves its file exactly as it was, and
// undo gives every file back.
TEST(TagFailingMedium, EveryRowSaysWhatHappenedAndAFailedRowChangesNothing) {
    const TagVersions versions[] = {TagVersions::Version1, TagVersions::Version2, TagVersions::Both};
    for (const MediumFault& fault : MediumFaults()) {
        int failedRows = 0;
        for (const Song& song : Songs()) {
            for (const TagVersions which : versions) {
                SCOPED_TRACE(std::string(fault.what) + "; " + song.what + "; versions " +
                             std::to_string(static_cast<int>(which)));
                TempDir dir;
                const std::string path = dir / "song.mp3";
                MakeSong(path, song.bytes);
                const ListedEntry before = ListOne(path);
                FaultyPosix os;
                fault.arm(os);
                OneSongTagRun run(dir, "song.mp3");
                const bool done = run.Run(which, kNewTitle, os);
                const std::string failed = std::string(kStatusFailed) + " " + SystemErrorReason(fault.error);
                const ListedEntry after = ListOne(path);
                if (done) {
                    EXPECT_EQ(run.Status(), kStatusDone);
                    EXPECT_TRUE(HoldsNewTags(path, which));
                    EXPECT_EQ(RecordedTags(run.Record()).size(), 1u);
                } else if (run.Status() == failed + "，ID3v2 标签已写入") {
                    // The medium refused the ID3v1 block and the taking back of the
                    // ID3v2 tag written before it: that tag is on disk and in the record.
                    ++failedRows;
                    EXPECT_TRUE(HoldsNewTags(path, TagVersions::Version2));
                    ASSERT_EQ(RecordedTags(run.Record()).size(), 1u);
                    EXPECT_EQ(RecordedTags(run.Record())[0].which, TagVersions::Version2);
                } else {
                    ++failedRows;
                    EXPECT_EQ(run.Status(), failed);
                    EXPECT_EQ(after, before);
                    EXPECT_TRUE(RecordedTags(run.Record()).empty());
                }
                const UndoOutcome undone = run.Undo(SystemPosix());
                EXPECT_TRUE(undone.failedPaths.empty()) << ::testing::PrintToString(undone.failureReasons);
                EXPECT_EQ(ListOne(path), before);
            }
        }
        EXPECT_GT(failedRows, 0) << fault.what << " failed no row";
    }
}

// The ID3v2 tag goes first; where it cannot be written, the ID3v1 block that
// would have fitted is not appended either: the file keeps its size.
TEST(TagFailingMedium, AnId3v2TagThatCannotGrowLeavesTheId3v1BlockUnwritten) {
    for (const Song& song : Songs()) {
        if (song.bytes.starts_with(OldTag(300))) continue;  // its tag is written in place
        SCOPED_TRACE(song.what);
        TempDir dir;
        const std::string path = dir / "song.mp3";
        MakeSong(path, song.bytes);
        const ListedEntry before = ListOne(path);
        FaultyPosix os;
        os.Fail(FaultyPosix::Call::Write, ENOSPC);
        OneSongTagRun run(dir, "song.mp3");
        EXPECT_FALSE(run.Run(TagVersions::Both, kNewTitle, os));
        EXPECT_EQ(run.Status(), "× 磁盘空间不足");
        EXPECT_EQ(ListOne(path), before);
        EXPECT_TRUE(dir.Read("song.mp3") == song.bytes);
    }
}

// An ID3v1 block that fails after the ID3v2 tag went in: the tag written first is
// taken back, so the failed row leaves the file as it was, also where that tag
// had rewritten the whole file.
TEST(TagFailingMedium, AFailedId3v1BlockTakesBackTheId3v2TagWrittenBeforeIt) {
    for (const Song& song : Songs()) {
        SCOPED_TRACE(song.what);
        TempDir dir;
        const std::string path = dir / "song.mp3";
        MakeSong(path, song.bytes);
        const ListedEntry before = ListOne(path);
        // The ID3v2 write is the first write in place, where the tag has its room:
        // the ID3v1 block is the one that fails.
        const std::size_t tagLength = song.bytes.starts_with(OldTag(300)) ? OldTag(300).size() : 0;
        FaultyPosix os;
        os.FailPastBytes(FaultyPosix::Call::Pwrite, ENOSPC, tagLength, 1);
        OneSongTagRun run(dir, "song.mp3");
        EXPECT_FALSE(run.Run(TagVersions::Both, kNewTitle, os));
        EXPECT_EQ(run.Status(), "× 磁盘空间不足");
        EXPECT_EQ(ListOne(path), before);
        EXPECT_TRUE(RecordedTags(run.Record()).empty());
    }
}

// Where the ID3v2 tag cannot be taken back either (the medium keeps refusing
// writes), it stays recorded: the row says it is on disk, and the run's undo
// takes it back once the medium takes writes again.
TEST(TagFailingMedium, AnId3v2TagThatCannotBeTakenBackIsUndoneWithTheRun) {
    TempDir dir;
    const std::string path = dir / "song.mp3";
    const std::string song = OldTag(300) + MpegAudio(3000);
    MakeSong(path, song);
    const ListedEntry before = ListOne(path);
    FaultyPosix os;
    os.FailPastBytes(FaultyPosix::Call::Pwrite, ENOSPC, OldTag(300).size());
    OneSongTagRun run(dir, "song.mp3");
    EXPECT_FALSE(run.Run(TagVersions::Both, kNewTitle, os));
    EXPECT_EQ(run.Status(), "× 磁盘空间不足，ID3v2 标签已写入");
    EXPECT_TRUE(HoldsNewTags(path, TagVersions::Version2));
    Id3v1Tag v1;
    EXPECT_EQ(ReadId3v1Tag(path, v1), TagReadResult::Absent);
    ASSERT_EQ(RecordedTags(run.Record()).size(), 1u);
    EXPECT_EQ(RecordedTags(run.Record())[0].which, TagVersions::Version2);
    const UndoOutcome undone = run.Undo(SystemPosix());
    EXPECT_TRUE(undone.failedPaths.empty()) << ::testing::PrintToString(undone.failureReasons);
    EXPECT_EQ(ListOne(path), before);
}

// A read that fails names its errno; a header that cannot be trusted keeps its own words.
TEST(TagFailingMedium, AnUnreadableFileSaysWhyAndAnUntrustedHeaderSaysSo) {
    TempDir dir;
    MakeSong(dir / "song.mp3", OldTag(300) + MpegAudio(3000));
    MakeSong(dir / "bad.mp3", TagV2(3, 0, "", 50000) + MpegAudio(3000));  // a size beyond the file
    const int errors[] = {EIO, ENOTCONN, EREMOTEIO};
    for (const int error : errors) {
        SCOPED_TRACE(SystemErrorReason(error));
        FaultyPosix os;
        os.Fail(FaultyPosix::Call::Pread, error);
        OneSongTagRun run(dir, "song.mp3");
        EXPECT_FALSE(run.Run(TagVersions::Version2, kNewTitle, os));
        EXPECT_EQ(run.Status(), "× " + SystemErrorReason(error));
        Id3TagPair tags;
        EXPECT_EQ(ReadId3TagPair(TagFileReader(dir / "song.mp3", os), tags, true, true).readError->code, error);
    }
    OneSongTagRun bad(dir, "bad.mp3");
    EXPECT_FALSE(bad.Run(TagVersions::Both, kNewTitle, SystemPosix()));
    EXPECT_EQ(bad.Status(), "× 标签无法读取或标签头无效");
    Id3TagPair tags;
    EXPECT_FALSE(ReadId3TagPair(dir / "bad.mp3", tags, true, true).readError.has_value());
}

// A real disk that is full: a tmpfs of a fixed size filled up to its last page.
// The song's ID3v2 tag cannot grow, and its ID3v1 block, which the song's last
// page has room for, is not appended either.
TEST(TagFailingMedium, OnAFullTmpfsATagThatCannotGrowLeavesTheSongAsItWas) {
    TempDir dir;
    const ScopedTmpfs tmpfs(dir / "full", "256k");
    if (!tmpfs.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root and the mount privilege)";
    const std::string folder = tmpfs.path + "/";
    const std::string path = folder + "song.mp3";
    const std::string song = OldTag(0) + MpegAudio(2000);  // its page has room for 128 bytes more
    MakeSong(path, song);
    // The rest of the disk filled.
    const int filler = ::open((folder + "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    const ListedEntry before = ListOne(path);

    OneSongTagRun run(dir, "song.mp3", folder);
    EXPECT_FALSE(run.Run(TagVersions::Both, kNewTitle, SystemPosix()));
    EXPECT_EQ(run.Status(), "× 磁盘空间不足");
    EXPECT_EQ(ListOne(path), before);
    EXPECT_TRUE(RecordedTags(run.Record()).empty());
    const UndoOutcome undone = run.Undo(SystemPosix());
    EXPECT_TRUE(undone.failedPaths.empty());
    EXPECT_EQ(ListOne(path), before);
    // Nothing of the rewrite is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmpfs.path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "song.mp3"}));
}

}  // namespace
}  // namespace varnel
