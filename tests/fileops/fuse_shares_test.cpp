// Moves, copies and their metadata on the shares and overlays users reach beyond
// local disks, answered as each mount answers (measured there): a cloud drive
// through `rclone mount` (no no-replace flag, link(2) and the extended attribute
// calls fail with EIO, a folder is not renamed over an empty one), an overlay of a
// live stick without redirect_dir (a folder of the lower layer is not renamed,
// EXDEV, even within its folder), and sshfs (a time set on a link goes to the
// file it points to). Every path of the real-mount tests, where none can be made.
#include <filesystem>
#include <set>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "fileops/copy_move.h"
#include "platform/no_replace_rename.h"
#include "support/faulty_posix.h"
#include "support/folder_names.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct CloudDrivePosix : PosixApi {
    bool linkMakesNameFirst = false;  // the server makes the name, then fails the call
    int Renameat2(const char* from, const char* to, unsigned flags) override {
        if (flags != 0) {
            errno = EINVAL;
            return -1;
        }
        return Rename(from, to);
    }
    int Renameat2At(int, const char*, int, const char*, unsigned) override {
        errno = EINVAL;
        return -1;
    }
    int Rename(const char* from, const char* to) override {
        struct stat source {};
        struct stat target {};
        if (PosixApi::Lstat(from, &source) == 0 && S_ISDIR(source.st_mode) && PosixApi::Lstat(to, &target) == 0) {
            errno = EEXIST;
            return -1;
        }
        return PosixApi::Rename(from, to);
    }
    int Link(const char* from, const char* to) override {
        if (linkMakesNameFirst) PosixApi::Link(from, to);
        errno = EIO;
        return -1;
    }
    ssize_t Listxattr(const char*, char*, size_t) override {
        errno = EIO;
        return -1;
    }
    int Setxattr(const char*, const char*, const void*, size_t, int) override {
        errno = EIO;
        return -1;
    }
};

using testing::Names;

// Each rename on the cloud drive, its outcome, and the folder afterwards: nothing
// replaced, nothing left behind (no claim, no second name, no empty folder).
TEST(CloudDrive, RenamesNeverReplaceAndLeaveNothingBehind) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        bool linkMakesNameFirst;
        int error;  // 0: the rename succeeds
        std::set<std::string> after;
    };
    const Case cases[] = {
        {"a file", "a.txt", "new.txt", false, 0, {"new.txt", "b.txt", "dir", "full", "empty"}},
        {"a file, the failing link made the name",
         "a.txt",
         "new.txt",
         true,
         0,
         {"new.txt", "b.txt", "dir", "full", "empty"}},
        {"a file onto a file", "a.txt", "b.txt", false, EEXIST, {"a.txt", "b.txt", "dir", "full", "empty"}},
        {"a folder", "dir", "folder", false, 0, {"a.txt", "b.txt", "folder", "full", "empty"}},
        {"a folder onto a full one", "dir", "full", false, EEXIST, {"a.txt", "b.txt", "dir", "full", "empty"}},
        {"a folder onto an empty one", "dir", "empty", false, EEXIST, {"a.txt", "b.txt", "dir", "full", "empty"}},
        {"a folder onto a file", "dir", "b.txt", false, EEXIST, {"a.txt", "b.txt", "dir", "full", "empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("a.txt", "a");
        dir.Write("b.txt", "b");
        fs::create_directories(dir / "dir/inner");
        dir.Write("dir/inner/x", "x");
        fs::create_directories(dir / "full");
        dir.Write("full/y", "y");
        fs::create_directories(dir / "empty");
        ::chmod((dir / "a.txt").c_str(), 0640);
        const timespec old[2] = {{1'000'000'000, 5}, {1'100'000'000, 7}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.txt").c_str(), old, 0), 0);
        CloudDrivePosix os;
        os.linkMakesNameFirst = c.linkMakesNameFirst;
        const auto moved = MovePathNoReplace(dir / c.from, dir / c.to, os);
        EXPECT_EQ(moved.has_value() ? 0 : moved.error().code, c.error);
        EXPECT_EQ(Names(dir.Path()), c.after);
        EXPECT_EQ(dir.Read("b.txt"), "b");
        EXPECT_EQ(dir.Read("full/y"), "y");
        if (c.error != 0) continue;
        if (std::string(c.from) == "a.txt") {
            EXPECT_EQ(dir.Read(c.to), "a");
            struct stat info {};
            ASSERT_EQ(::lstat((dir / c.to).c_str(), &info), 0);
            EXPECT_EQ(info.st_nlink, 1u);
            EXPECT_EQ(info.st_mode & 07777, 0640u);
            EXPECT_EQ(info.st_mtim.tv_sec, old[1].tv_sec);
            // And back, as undo renames it.
            ASSERT_TRUE(MovePathNoReplace(dir / c.to, dir / c.from, os).has_value());
            EXPECT_EQ(dir.Read(c.from), "a");
        } else {
            EXPECT_EQ(dir.Read(std::string(c.to) + "/inner/x"), "x");
            ASSERT_TRUE(MovePathNoReplace(dir / c.to, dir / c.from, os).has_value());
            EXPECT_EQ(dir.Read("dir/inner/x"), "x");
        }
    }
}

// A copy or move from the cloud drive to the disk, and from the disk onto it,
// goes on without the extended attributes the drive can neither list nor keep,
// as `cp -a` does; one between two local folders keeps them.
TEST(CloudDrive, AttributesTheDriveCannotListOrKeepAreNoFailure) {
    TempDir dir;
    fs::create_directories(dir / "src/sub");
    fs::create_directories(dir / "disk");
    dir.Write("src/a.txt", "a");
    dir.Write("src/sub/b.txt", "b");
    const bool attributes = ::setxattr((dir / "src/a.txt").c_str(), "user.tag", "red", 3, 0) == 0;
    {
        CloudDrivePosix os;
        std::vector<std::string> created;
        std::vector<std::string> failed;
        EXPECT_TRUE(CopyOrMovePath(dir / "src", dir / "copied", true, created, failed, os)) << failed.front();
        EXPECT_EQ(dir.Read("copied/a.txt"), "a");
        EXPECT_EQ(dir.Read("copied/sub/b.txt"), "b");
    }
    {
        testing::FaultyPosix os;
        os.Fail(testing::FaultyPosix::Call::Listxattr, EIO);
        EXPECT_TRUE(CopyFileNoReplace(dir / "src/a.txt", dir / "a-copied.txt", os).has_value());
        EXPECT_EQ(dir.Read("a-copied.txt"), "a");
    }
    // Onto the drive: it refuses to set each attribute with EIO.
    dir.Write("disk/c.txt", "c");
    if (attributes) ::setxattr((dir / "disk/c.txt").c_str(), "user.tag", "blue", 4, 0);
    CloudDrivePosix drive;
    EXPECT_TRUE(CopyFileNoReplace(dir / "disk/c.txt", dir / "c-on-drive.txt", drive).has_value());
    EXPECT_EQ(dir.Read("c-on-drive.txt"), "c");
    // Where the list can be read and kept, a failure to read it is still one.
    testing::FaultyPosix refusing;
    refusing.Fail(testing::FaultyPosix::Call::Listxattr, EACCES);
    const auto refused = CopyFileNoReplace(dir / "disk/c.txt", dir / "c-refused.txt", refusing);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, EACCES);
    EXPECT_FALSE(fs::exists(dir / "c-refused.txt"));
}

// An overlay without redirect_dir: a folder that came in the lower layer cannot be
// renamed (EXDEV), even within its own folder; files and folders made since can.
struct OverlayPosix : PosixApi {
    std::set<std::string> lower;  // the folders of the lower layer
    int failCopiesAfter = -1;     // the n-th file written fails (ENOSPC), when set
    int Refuse(const char* from) {
        if (!lower.contains(from)) return 0;
        errno = EXDEV;
        return -1;
    }
    int Renameat2(const char* from, const char* to, unsigned flags) override {
        return Refuse(from) != 0 ? -1 : PosixApi::Renameat2(from, to, flags);
    }
    int Rename(const char* from, const char* to) override {
        return Refuse(from) != 0 ? -1 : PosixApi::Rename(from, to);
    }
    int Renameat2At(int, const char*, int, const char*, unsigned) override {
        errno = EXDEV;  // every name through a folder goes the path's way
        return -1;
    }
    ssize_t Write(int fd, const void* buffer, size_t size) override {
        if (failCopiesAfter == 0) {
            errno = ENOSPC;
            return -1;
        }
        if (failCopiesAfter > 0) --failCopiesAfter;
        return PosixApi::Write(fd, buffer, size);
    }
};

// A rename of a lower-layer folder goes as `mv` takes it: copied whole (content,
// modes, times, two names of one file as one, links as links), then the source
// goes; renamed back the same way, the tree is what it was. A name that is taken,
// or a copy that fails, leaves the source whole and nothing else behind.
TEST(OverlayWithoutRedirect, AFolderOfTheLowerLayerIsRenamedByCopyAndBack) {
    TempDir dir;
    const std::string work = dir / "work";
    fs::create_directories(work + "/Photos/inner");
    dir.Write("work/Photos/a.jpg", "a");
    dir.Write("work/Photos/inner/b.jpg", "bb");
    ASSERT_EQ(::link((work + "/Photos/a.jpg").c_str(), (work + "/Photos/inner/a-again.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("a.jpg", (work + "/Photos/link").c_str()), 0);
    ::chmod((work + "/Photos/inner").c_str(), 0750);
    ::chmod((work + "/Photos/a.jpg").c_str(), 0604);
    const timespec old[2] = {{1'000'000'000, 0}, {1'200'000'000, 123}};
    ::utimensat(AT_FDCWD, (work + "/Photos/inner").c_str(), old, 0);
    ::utimensat(AT_FDCWD, (work + "/Photos").c_str(), old, 0);
    fs::create_directories(work + "/Taken");
    const std::string before = dir / "before";
    testing::CopyTreeAside(work, before);
    const auto listing = testing::FullTreeListing(work);

    OverlayPosix os;
    os.lower = {work + "/Photos", work + "/Taken"};
    // Taken, or a copy that fails half way: nothing changes, nothing is left.
    const auto taken = MoveNameNoReplace(-1, work + "/", "Photos", "Taken", os);
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error().code, EEXIST);
    os.failCopiesAfter = 1;
    const auto full = MoveNameNoReplace(-1, work + "/", "Photos", "Albums", os);
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().code, ENOSPC);
    os.failCopiesAfter = -1;
    EXPECT_EQ(testing::FullTreeListing(work), listing);
    EXPECT_EQ(Names(work), (std::set<std::string>{"Photos", "Taken"}));

    ASSERT_TRUE(MoveNameNoReplace(-1, work + "/", "Photos", "Albums", os).has_value());
    EXPECT_EQ(Names(work), (std::set<std::string>{"Albums", "Taken"}));
    struct stat first {};
    struct stat second {};
    ASSERT_EQ(::stat((work + "/Albums/a.jpg").c_str(), &first), 0);
    ASSERT_EQ(::stat((work + "/Albums/inner/a-again.jpg").c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_TRUE(fs::is_symlink(work + "/Albums/link"));
    // Made since, the folder renames back by one rename, as undo does it.
    os.lower = {work + "/Taken"};
    ASSERT_TRUE(MoveNameNoReplace(-1, work + "/", "Albums", "Photos", os).has_value());
    testing::ExpectSameTree(before, work);
    ASSERT_EQ(::stat((work + "/Photos/inner").c_str(), &first), 0);
    EXPECT_EQ(first.st_mode & 07777, 0750u);
    EXPECT_EQ(first.st_mtim.tv_sec, old[1].tv_sec);
}

// sshfs sets a time given to a link (AT_SYMLINK_NOFOLLOW) on the file it points to.
struct LinkTimesToTargetPosix : PosixApi {
    int Utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) override {
        return PosixApi::Utimensat(dirfd, path, times, flags & ~AT_SYMLINK_NOFOLLOW);
    }
};

// A copy of a tree holding a link keeps the time of the file it points to, and
// its undo (the copy removed) leaves the source as it was.
TEST(SshShare, ALinksTimeNeverGoesToTheFileItPointsTo) {
    TempDir dir;
    fs::create_directories(dir / "src");
    dir.Write("src/target.txt", "t");
    ASSERT_EQ(::symlink("target.txt", (dir / "src/link").c_str()), 0);
    const timespec linkTimes[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src/link").c_str(), linkTimes, AT_SYMLINK_NOFOLLOW), 0);
    const timespec fileTimes[2] = {{1'500'000'000, 0}, {1'500'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src/target.txt").c_str(), fileTimes, 0), 0);
    LinkTimesToTargetPosix os;
    std::vector<std::string> created;
    std::vector<std::string> failed;
    ASSERT_TRUE(CopyOrMovePath(dir / "src", dir / "copy", true, created, failed, os));
    struct stat copied {};
    ASSERT_EQ(::stat((dir / "copy/target.txt").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mtim.tv_sec, fileTimes[1].tv_sec);
    ASSERT_TRUE(fs::is_symlink(dir / "copy/link"));
    struct stat source {};
    ASSERT_EQ(::stat((dir / "src/target.txt").c_str(), &source), 0);
    EXPECT_EQ(source.st_mtim.tv_sec, fileTimes[1].tv_sec);
}

}  // namespace
}  // namespace varnel
