// Where a tag write goes: into the old tag's room, in place (same inode, hard links
// kept, audio untouched), or through a rewrite of the whole file when the new tag
// is too big; a failed in-place write that leaves the old bytes; and a file system
// that takes no write into an existing file, where the whole file is rewritten.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filelist/row_store.h"
#include "id3/id3_tag_pair.h"
#include "id3/one_song_tag_run.h"
#include "id3/tag_run.h"
#include "id3_fixtures.h"
#include "mutagen_check.h"
#include "runs/run_context.h"
#include "runs/task_table.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"
#include "undo/undo_spool.h"

namespace varnel {
namespace {

using namespace varnel::testing;

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

std::string Picture() {
    std::string picture = std::string("\0image/jpeg\0\3\0", 14);
    for (int i = 0; i < 5000; ++i) picture += static_cast<char>(i * 13);
    return picture;
}

// A version 2.3 tag with a title, a picture and `padding` zero bytes inside its size.
std::string OldTagWithPicture(std::size_t padding) {
    return TagV2(3, 0,
                 FrameV23("TIT2", std::string("\0old", 4)) + FrameV23("APIC", Picture()) + std::string(padding, '\0'));
}

// What mutagen reads: the version, the title and the picture's length.
std::string MutagenView(const TempDir& dir, const std::string& path) {
    return Python(dir, R"(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
print(t.version, t["TIT2"].text[0], len(t.getall("APIC")[0].data))
)",
                  path);
}

// The writes that go into a file where it lies, each with the file it starts
// from: `withV1` has both tags, `withoutV1` only an ID3v2 tag.
struct InPlaceWrite {
    const char* what;
    std::string file;
    std::function<std::expected<void, Error>(const std::string&, PosixApi&)> write;
};

std::vector<InPlaceWrite> InPlaceWrites(const std::string& withV1, const std::string& withoutV1) {
    Id3v2Tag v2;
    v2.title = "new";
    Id3v1Tag v1;
    v1.title = "new";
    return {
        {"ID3v2 into its room", withV1, [v2](const std::string& p, PosixApi& os) { return WriteId3v2Tag(p, v2, os); }},
        {"ID3v1 over the old block", withV1,
         [v1](const std::string& p, PosixApi& os) { return WriteId3v1Tag(p, v1, os); }},
        {"ID3v1 appended", withoutV1, [v1](const std::string& p, PosixApi& os) { return WriteId3v1Tag(p, v1, os); }},
        {"ID3v1 removed", withV1,
         [](const std::string& p, PosixApi& os) { return PutBackId3v1Tag(p, Id3v1Tag{}, os); }},
    };
}

TEST(TagInPlace, NewTagThatFitsGoesIntoTheOldTagsRoom) {
    TempDir dir;
    const std::string old = OldTagWithPicture(1000);
    // Zero bytes an older writer left after its tag stay where they are.
    const std::string rest = std::string(40, '\0') + MpegAudio(2000) + Id3v1Block("one", 1, 17);
    dir.Write("a.mp3", old + rest);
    const struct stat before = StatOf(dir / "a.mp3");

    Id3v2Tag tag;
    ASSERT_EQ(ReadId3v2Tag(dir / "a.mp3", tag), TagReadResult::Found);
    tag.title = "a longer new title";
    ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", tag));
    Id3v1Tag v1;
    ASSERT_EQ(ReadId3v1Tag(dir / "a.mp3", v1), TagReadResult::Found);
    v1.title = "two";
    ASSERT_TRUE(WriteId3v1Tag(dir / "a.mp3", v1));

    const std::string file = dir.Read("a.mp3");
    const struct stat after = StatOf(dir / "a.mp3");
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(file.size(), old.size() + rest.size());
    EXPECT_TRUE(file.substr(old.size(), rest.size() - 128) == rest.substr(0, rest.size() - 128));
    EXPECT_EQ(file.substr(0, 10), TagV2(3, 0, "", static_cast<std::int64_t>(old.size()) - 10));
    Id3v2Tag back;
    ASSERT_EQ(ReadId3v2Tag(dir / "a.mp3", back), TagReadResult::Found);
    EXPECT_EQ(back.title, "a longer new title");
    ASSERT_EQ(ReadId3v1Tag(dir / "a.mp3", v1), TagReadResult::Found);
    EXPECT_EQ(v1.title, "two");
    if (HasMutagen()) {
        EXPECT_EQ(MutagenView(dir, dir / "a.mp3"), "(2, 3, 0) a longer new title 5000\n");
    }
}

TEST(TagInPlace, NewTagTooBigForTheRoomRewritesTheFile) {
    TempDir dir;
    const std::string old = OldTagWithPicture(0);
    const std::string audio = MpegAudio(2000);
    dir.Write("a.mp3", old + std::string(300, '\0') + audio);
    const struct stat before = StatOf(dir / "a.mp3");

    Id3v2Tag tag;
    ASSERT_EQ(ReadId3v2Tag(dir / "a.mp3", tag), TagReadResult::Found);
    tag.title = "a longer new title";
    ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", tag));

    // A new file took the name; the old zero padding is gone, the audio the same.
    EXPECT_NE(StatOf(dir / "a.mp3").st_ino, before.st_ino);
    const std::string frames = FrameV23("TIT2", std::string("\0a longer new title", 19)) + FrameV23("APIC", Picture());
    EXPECT_TRUE(dir.Read("a.mp3") == BuildId3v2TagBytes(frames) + audio);
    if (HasMutagen()) {
        EXPECT_EQ(MutagenView(dir, dir / "a.mp3"), "(2, 3, 0) a longer new title 5000\n");
    }
}

TEST(TagInPlace, HardLinkedFileStaysOneFile) {
    TempDir dir;
    const std::string audio = MpegAudio(1000);
    dir.Write("a.mp3", OldTagWithPicture(200) + audio);
    ASSERT_EQ(::link((dir / "a.mp3").c_str(), (dir / "b.mp3").c_str()), 0);
    const auto linked = [&] {
        EXPECT_EQ(StatOf(dir / "a.mp3").st_ino, StatOf(dir / "b.mp3").st_ino);
        EXPECT_EQ(StatOf(dir / "a.mp3").st_nlink, 2u);
    };

    Id3v2Tag v2;
    v2.title = "new";
    ASSERT_TRUE(WriteId3v2Tag(dir / "a.mp3", v2));
    linked();
    Id3v1Tag v1;
    v1.title = "appended";
    ASSERT_TRUE(WriteId3v1Tag(dir / "a.mp3", v1));  // the file had no ID3v1 block
    linked();
    v1.title = "replaced";
    ASSERT_TRUE(WriteId3v1Tag(dir / "a.mp3", v1));
    linked();

    Id3TagPair seen;
    ASSERT_EQ(ReadId3v2Tag(dir / "b.mp3", seen.v2), TagReadResult::Found);
    ASSERT_EQ(ReadId3v1Tag(dir / "b.mp3", seen.v1), TagReadResult::Found);
    EXPECT_EQ(seen.v2.title, "new");
    EXPECT_EQ(seen.v1.title, "replaced");
    const std::string file = dir.Read("b.mp3");
    EXPECT_TRUE(file.substr(OldTagWithPicture(200).size(), audio.size()) == audio);

    ASSERT_TRUE(PutBackId3v1Tag(dir / "a.mp3", Id3v1Tag{}));  // no marker: the block is removed
    linked();
    EXPECT_TRUE(dir.Read("b.mp3") == file.substr(0, file.size() - 128));
}

// Refuses to open an existing file for writing, and says so when asked, as a
// file of mode 0444 refuses a user (the tests may run as root, which no mode
// stops); new files can be made.
class ReadOnlyFiles : public PosixApi {
public:
    int Open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_ACCMODE) != O_RDONLY && (flags & O_CREAT) == 0) {
            errno = EACCES;
            return -1;
        }
        return PosixApi::Open(path, flags, mode);
    }
    int Access(const char* path, int mode) override {
        if ((mode & W_OK) != 0) {
            errno = EACCES;
            return -1;
        }
        return PosixApi::Access(path, mode);
    }
};

TEST(TagInPlace, FileThatMayNotBeWrittenIsLeftUntouched) {
    TempDir dir;
    const std::string audio = MpegAudio(900);
    dir.Write("a.mp3", OldTagWithPicture(300) + audio + std::string("TAG") + std::string(125, 'x'));
    const std::string before = dir.Read("a.mp3");
    ReadOnlyFiles os;
    Id3v2Tag v2;
    v2.title = "new";
    const auto refused = [](const std::expected<void, Error>& written, const char* what) {
        ASSERT_FALSE(written) << what;
        EXPECT_EQ(written.error().code, Error::kReadOnly) << what;
        EXPECT_EQ(written.error().message, "文件只读") << what;
    };
    refused(WriteId3v2Tag(dir / "a.mp3", v2, os), "ID3v2 in place");
    v2.title = std::string(2000, 'g');  // a tag that no longer fits its room
    refused(WriteId3v2Tag(dir / "a.mp3", v2, os), "ID3v2 rewriting the file");
    Id3v1Tag v1;
    v1.title = "one";
    refused(WriteId3v1Tag(dir / "a.mp3", v1, os), "ID3v1 written");
    refused(PutBackId3v1Tag(dir / "a.mp3", Id3v1Tag{}, os), "ID3v1 removed");
    EXPECT_TRUE(dir.Read("a.mp3") == before);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path())->path().filename(), "a.mp3");
}

// With `tear`, tears the first positioned write half way and fails the second; the
// ones after (putting the old bytes back) go through.
class TornWrite : public FaultyPosix {
public:
    bool tear = false;

    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        if (!tear) return PosixApi::Pwrite(fd, buffer, size, offset);
        ++m_calls;
        if (m_calls == 1 && size > 1) return PosixApi::Pwrite(fd, buffer, size / 2, offset);
        if (m_calls == 2) {
            errno = ENOSPC;
            return -1;
        }
        return PosixApi::Pwrite(fd, buffer, size, offset);
    }

private:
    int m_calls = 0;
};

TEST(TagInPlace, FailedWriteLeavesTheOldBytes) {
    const std::string audio = MpegAudio(700);
    const std::string withV1 = OldTagWithPicture(300) + audio + Id3v1Block("old", 1, 17);
    const std::vector<InPlaceWrite> cases = InPlaceWrites(withV1, OldTagWithPicture(300) + audio);
    // A removal only cuts the file; the other writes only write.
    struct Fault {
        const char* what;
        bool forRemoval;
        std::function<void(TornWrite&)> arm;
        int code;  // the error the write fails with, and its message
        const char* message;
    };
    // A torn write is one the disk had no room for.
    const Fault faults[] = {
        {"torn write", false, [](TornWrite& os) { os.tear = true; }, ENOSPC, "写入失败: 磁盘空间不足"},
        {"cut", true, [](TornWrite& os) { os.Fail(FaultyPosix::Call::Ftruncate, EIO); }, EIO, "写入失败: 读写出错"},
        {"sync", false, [](TornWrite& os) { os.Fail(FaultyPosix::Call::Fsync, EIO); }, EIO, "写入失败: 读写出错"},
        {"sync", true, [](TornWrite& os) { os.Fail(FaultyPosix::Call::Fsync, EIO); }, EIO, "写入失败: 读写出错"},
        {"close", false, [](TornWrite& os) { os.Fail(FaultyPosix::Call::Close, EIO); }, EIO, "写入失败: 读写出错"},
        {"close", true, [](TornWrite& os) { os.Fail(FaultyPosix::Call::Close, EIO); }, EIO, "写入失败: 读写出错"},
    };
    for (const InPlaceWrite& c : cases) {
        for (const Fault& fault : faults) {
            if (fault.forRemoval != (c.what == std::string("ID3v1 removed"))) continue;
            SCOPED_TRACE(std::string(c.what) + ", failing " + fault.what);
            TempDir dir;
            dir.Write("a.mp3", c.file);
            const ino_t inode = StatOf(dir / "a.mp3").st_ino;
            TornWrite os;
            fault.arm(os);
            const auto written = c.write(dir / "a.mp3", os);
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().code, fault.code);
            EXPECT_EQ(written.error().message, fault.message);
            EXPECT_TRUE(dir.Read("a.mp3") == c.file);
            EXPECT_EQ(StatOf(dir / "a.mp3").st_ino, inode);
        }
    }
}

// A cloud drive without its write cache: an existing file opens for writing, but
// every write into it (EPERM at its start, ESPIPE past it) and every cut is
// refused unless it was opened to be truncated; new files are written as
// anywhere.
class WritesOnlyAfterTruncation : public PosixApi {
public:
    int Open(const char* path, int flags, mode_t mode) override {
        return Noted(PosixApi::Open(path, flags, mode), flags);
    }
    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        return Noted(PosixApi::Openat(dirFd, path, flags, mode), flags);
    }
    int Close(int fd) override {
        Forget(fd);
        return PosixApi::Close(fd);
    }
    ssize_t Write(int fd, const void* buffer, size_t size) override {
        return Refused(fd) ? Refuse() : PosixApi::Write(fd, buffer, size);
    }
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        return Refused(fd) ? Refuse(offset == 0 ? EPERM : ESPIPE) : PosixApi::Pwrite(fd, buffer, size, offset);
    }
    int Ftruncate(int fd, off_t length) override {
        return Refused(fd) ? static_cast<int>(Refuse()) : PosixApi::Ftruncate(fd, length);
    }

private:
    static ssize_t Refuse(int error = EPERM) {
        errno = error;
        return -1;
    }
    int Noted(int fd, int flags) {
        Forget(fd);
        const bool writes = (flags & O_ACCMODE) != O_RDONLY;
        if (fd >= 0 && writes && (flags & (O_TRUNC | O_CREAT)) == 0) {
            std::lock_guard lock(m_mutex);
            m_refused.insert(fd);
        }
        return fd;
    }
    void Forget(int fd) {
        std::lock_guard lock(m_mutex);
        m_refused.erase(fd);
    }
    bool Refused(int fd) {
        std::lock_guard lock(m_mutex);
        return m_refused.contains(fd);
    }
    std::mutex m_mutex;
    std::set<int> m_refused;
};

// Each write comes out as the in-place one does on a disk, through a new file
// renamed over the old one (no temporary left, the mode kept); a tag run's undo
// goes the same way and gives the file back byte for byte.
TEST(TagInPlace, FileSystemThatRefusesWritesIntoAFileGetsItRewrittenWhole) {
    const std::string audio = MpegAudio(700);
    const std::string withV1 = OldTagWithPicture(300) + audio + Id3v1Block("old", 1, 17);
    const std::vector<InPlaceWrite> cases = InPlaceWrites(withV1, OldTagWithPicture(300) + audio);
    for (const InPlaceWrite& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("disk.mp3", c.file);
        ASSERT_TRUE(c.write(dir / "disk.mp3", SystemPosix()));
        const ino_t inPlace = StatOf(dir / "disk.mp3").st_ino;
        dir.Write("a.mp3", c.file);
        ASSERT_EQ(::chmod((dir / "a.mp3").c_str(), 0604), 0);
        const ino_t inode = StatOf(dir / "a.mp3").st_ino;
        WritesOnlyAfterTruncation os;
        const auto written = c.write(dir / "a.mp3", os);
        ASSERT_TRUE(written) << written.error().message;
        EXPECT_TRUE(dir.Read("a.mp3") == dir.Read("disk.mp3"));
        EXPECT_NE(StatOf(dir / "a.mp3").st_ino, inode);
        EXPECT_EQ(StatOf(dir / "disk.mp3").st_ino, inPlace) << "on a disk the write stays in place";
        EXPECT_EQ(StatOf(dir / "a.mp3").st_mode & 07777, 0604u);
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"a.mp3", "disk.mp3"}));
    }

    TempDir dir;
    dir.Write("song.mp3", withV1);
    WritesOnlyAfterTruncation os;
    testing::OneSongTagRun run(dir, "song.mp3");
    EXPECT_TRUE(run.Run(TagVersions::Both, "new", os));
    Id3TagPair now;
    ASSERT_EQ(ReadId3v2Tag(dir / "song.mp3", now.v2), TagReadResult::Found);
    ASSERT_EQ(ReadId3v1Tag(dir / "song.mp3", now.v1), TagReadResult::Found);
    EXPECT_EQ(now.v2.title, "new");
    EXPECT_EQ(now.v1.title, "new");
    const UndoOutcome outcome = run.Undo(os);
    EXPECT_TRUE(outcome.failedPaths.empty()) << ::testing::PrintToString(outcome.failureReasons);
    EXPECT_TRUE(dir.Read("song.mp3") == withV1);
}

}  // namespace
}  // namespace varnel
