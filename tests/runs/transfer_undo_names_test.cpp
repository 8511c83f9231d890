// Undo of a move across file systems onto one that shows two names of one file
// as two files (sshfs: a link count of 1 and an inode number each): the names
// come back as one file all the same, known by what the move recorded of the
// file before it crossed, and only while the name there still holds the bytes
// of the copy it is linked to.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runs/recorded_transfer.h"
#include "runs/run_context.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/two_names_of_one_file.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::ExecuteRun;
using testing::TempDir;

// Two folders that stand for two file systems; on the second, every name of a
// regular file is shown as a file of its own: a link count of 1 and an inode
// number made from the name.
class SeparateNamesPosix : public testing::TwoFileSystemsPosix {
public:
    using TwoFileSystemsPosix::TwoFileSystemsPosix;

    int Lstat(const char* path, struct stat* out) override { return Shown(PosixApi::Lstat(path, out), path, out); }
    int Stat(const char* path, struct stat* out) override { return Shown(PosixApi::Stat(path, out), path, out); }
    int Fstatat(int dirFd, const char* path, struct stat* out, int flags) override {
        const int result = PosixApi::Fstatat(dirFd, path, out, flags);
        return path[0] == '/' ? Shown(result, path, out) : result;
    }
    int Statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) override {
        const int result = PosixApi::Statx(dirfd, path, flags, mask, out);
        if (result == 0 && path[0] == '/' && OnSecond(path) && S_ISREG(out->stx_mode)) {
            out->stx_nlink = 1;
            out->stx_ino = NameNumber(path);
        }
        return result;
    }
    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = PosixApi::Open(path, flags, mode);
        if (fd >= 0 && OnSecond(path)) {
            std::lock_guard lock(m_mutex);
            m_open[fd] = path;
        }
        return fd;
    }
    int Fstat(int fd, struct stat* out) override {
        std::string path;
        {
            std::lock_guard lock(m_mutex);
            if (const auto open = m_open.find(fd); open != m_open.end()) path = open->second;
        }
        return path.empty() ? PosixApi::Fstat(fd, out) : Shown(PosixApi::Fstat(fd, out), path.c_str(), out);
    }
    int Close(int fd) override {
        {
            std::lock_guard lock(m_mutex);
            m_open.erase(fd);
        }
        return PosixApi::Close(fd);
    }

private:
    static ino_t NameNumber(std::string_view path) {
        return static_cast<ino_t>(std::hash<std::string_view>{}(path) | (std::size_t{1} << 62));
    }
    int Shown(int result, const char* path, struct stat* out) const {
        if (result == 0 && OnSecond(path) && S_ISREG(out->st_mode)) {
            out->st_nlink = 1;
            out->st_ino = NameNumber(path);
        }
        return result;
    }

    std::mutex m_mutex;
    std::map<int, std::string> m_open;
};

struct stat StatusOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// A folder holding two names of one file (and a file of its own) goes onto the
// other file system, as a new folder (one entry for all of it) or merged into a
// folder of the same name (an entry per file), and comes back: the two names one
// file again, with its mode and fine times, and nothing left over there.
TEST(TransferUndoNames, TwoNamesShownAsTwoFilesComeBackAsOneFile) {
    struct Case {
        const char* what;
        bool merge;
    };
    const Case cases[] = {{"a new folder", false}, {"merged into a folder there", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_NO_FATAL_FAILURE(testing::MakeTwoNamesOfOneFile(dir, "shared"));
        dir.Write("src/inner/own.txt", "own");
        ::chmod((dir / "src/a.txt").c_str(), 0604);
        const timespec fine[2] = {{1'400'000'000, 123456789}, {1'500'000'000, 987654321}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src/a.txt").c_str(), fine, 0), 0);
        testing::CopyTreeAside(dir / "src", dir / "src-before");
        fs::create_directories(dir / (c.merge ? "other/src" : "other"));
        SeparateNamesPosix os(dir / "other/");

        ExecuteRun run;
        ASSERT_TRUE(TransferPathRecorded(run.context, dir / "src", dir / "other/src", false, os).has_value());
        ASSERT_FALSE(fs::exists(dir / "src/a.txt"));
        ASSERT_EQ(StatusOf(dir / "other/src/a.txt").st_ino, StatusOf(dir / "other/src/inner/b.txt").st_ino);
        struct stat shown {};
        ASSERT_EQ(os.Lstat((dir / "other/src/a.txt").c_str(), &shown), 0);
        ASSERT_EQ(shown.st_nlink, 1u) << "the other file system shows each name as a file of its own";

        UndoRecord record = run.context.TakeRecord();
        const UndoOutcome undone = ReplayUndoRecord(record, EveryUndoKindHooks(), os);
        EXPECT_TRUE(undone.failedPaths.empty()) << undone.failedPaths.front() << ": " << undone.failureReasons.front();
        const struct stat first = StatusOf(dir / "src/a.txt");
        const struct stat second = StatusOf(dir / "src/inner/b.txt");
        EXPECT_EQ(first.st_ino, second.st_ino);
        EXPECT_EQ(first.st_nlink, 2u);
        EXPECT_EQ(first.st_mode & 07777, 0604u);
        EXPECT_EQ(first.st_mtim.tv_nsec, 987654321);
        testing::ExpectSameTree(dir / "src-before", dir / "src");
        EXPECT_FALSE(fs::exists(dir / "other/src/a.txt"));
        EXPECT_FALSE(fs::exists(dir / "other/src/inner/b.txt"));
    }
}

// A name there that has become a file of its own with other bytes since the move
// is not made a name of the other's copy: it comes back as its own file, its
// bytes kept.
TEST(TransferUndoNames, ANameThatHoldsOtherBytesComesBackOnItsOwn) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(testing::MakeTwoNamesOfOneFile(dir, "shared"));
    fs::create_directories(dir / "other");
    SeparateNamesPosix os(dir / "other/");
    ExecuteRun run;
    ASSERT_TRUE(TransferPathRecorded(run.context, dir / "src", dir / "other/src", false, os).has_value());
    // Another program writes a file of its own under the second name.
    ASSERT_EQ(::unlink((dir / "other/src/inner/b.txt").c_str()), 0);
    dir.Write("other/src/inner/b.txt", "edited");

    UndoRecord record = run.context.TakeRecord();
    const UndoOutcome undone = ReplayUndoRecord(record, EveryUndoKindHooks(), os);
    EXPECT_TRUE(undone.failedPaths.empty()) << undone.failedPaths.front() << ": " << undone.failureReasons.front();
    EXPECT_EQ(dir.Read("src/a.txt"), "shared");
    EXPECT_EQ(dir.Read("src/inner/b.txt"), "edited");
    EXPECT_NE(StatusOf(dir / "src/a.txt").st_ino, StatusOf(dir / "src/inner/b.txt").st_ino);
}

}  // namespace
}  // namespace varnel
