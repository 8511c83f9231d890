// Moves, copies and rewrites on a file system like an exFAT or FAT card mounted
// through FUSE, answered as such a mount answers (measured there): no no-replace
// flag (EINVAL), no hard links (EPERM), letter case ignored with an inode number
// of its own for the other spelling, modes taken and not kept (or fchmod ENOSYS;
// fusefat: chmod ENOSYS too), no owners (EPERM), no extended attributes
// (EOPNOTSUPP), and (fusefat) the time of a rename stamped on the renamed file. Every path of the
// real-mount tests, on machines that cannot mount.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fileops/copy_move.h"
#include "platform/atomic_write.h"
#include "platform/dos_attributes.h"
#include "platform/file_times.h"
#include "platform/no_replace_rename.h"
#include "support/folder_names.h"
#include "support/temp_dir.h"
#include "utilities/attribute_names.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

constexpr ino_t kOtherSpelling = ino_t{1} << 40;

struct CardPosix : PosixApi {
    int renameFailure = 0;       // the plain rename fails with this, when set
    bool stampsRenames = false;  // a renamed file gets the time of the rename
    int chmodFailure = 0;        // chmod fails with this, when set (else says yes)

    // The entry a path names, in its stored spelling, and whether it was asked for
    // under another spelling.
    std::pair<std::string, bool> Fold(const char* path) {
        const fs::path asked(path);
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(asked.parent_path(), error)) {
            const std::string stored = entry.path().filename().string();
            if (::strcasecmp(stored.c_str(), asked.filename().c_str()) == 0) {
                return {entry.path().string(), stored != asked.filename().string()};
            }
        }
        return {path, false};
    }
    int Lstat(const char* path, struct stat* out) override {
        const auto [stored, other] = Fold(path);
        const int result = PosixApi::Lstat(stored.c_str(), out);
        if (result == 0 && other) out->st_ino |= kOtherSpelling;
        return result;
    }
    int Stat(const char* path, struct stat* out) override {
        const auto [stored, other] = Fold(path);
        const int result = PosixApi::Stat(stored.c_str(), out);
        if (result == 0 && other) out->st_ino |= kOtherSpelling;
        return result;
    }
    int Open(const char* path, int flags, mode_t mode) override {
        const auto [stored, other] = Fold(path);
        if (other && (flags & O_EXCL) != 0) {
            errno = EEXIST;
            return -1;
        }
        return PosixApi::Open(stored.c_str(), flags, mode);
    }
    int Mkdir(const char* path, mode_t mode) override {
        if (Fold(path).second) {
            errno = EEXIST;
            return -1;
        }
        return PosixApi::Mkdir(path, mode);
    }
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
        if (renameFailure != 0) {
            errno = renameFailure;
            return -1;
        }
        // Onto another entry under another spelling: that entry is replaced.
        const auto [source, sourceOther] = Fold(from);
        const auto [target, targetOther] = Fold(to);
        if (targetOther && target != source) PosixApi::Unlink(target.c_str());
        const int result = PosixApi::Rename(source.c_str(), to);
        if (result == 0 && stampsRenames) PosixApi::Utimensat(AT_FDCWD, to, nullptr, AT_SYMLINK_NOFOLLOW);
        return result;
    }
    int Link(const char*, const char*) override {
        errno = EPERM;
        return -1;
    }
    int Chmod(const char*, mode_t) override {
        errno = chmodFailure;
        return chmodFailure == 0 ? 0 : -1;
    }
    int Fchmod(int, mode_t) override {
        errno = ENOSYS;
        return -1;
    }
    int Fchown(int, uid_t, gid_t) override {
        errno = EPERM;
        return -1;
    }
    int Fchownat(int, const char*, uid_t, gid_t, int) override {
        errno = EPERM;
        return -1;
    }
    int Setxattr(const char*, const char*, const void*, size_t, int) override {
        errno = EOPNOTSUPP;
        return -1;
    }
    // A change of one time alone is taken as no change, and still says yes.
    int Utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) override {
        if (times != nullptr && (times[0].tv_nsec == UTIME_OMIT) != (times[1].tv_nsec == UTIME_OMIT)) return 0;
        return PosixApi::Utimensat(dirfd, path, times, flags);
    }
    ssize_t Getxattr(const char*, const char*, void*, size_t) override {
        errno = EOPNOTSUPP;
        return -1;
    }
};

using testing::Names;

// Each move, its outcome, and the folder afterwards: nothing replaced, nothing
// left behind (no claim, no temporary name).
TEST(CardFileSystem, MovesNeverReplaceAndLeaveNothingBehind) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        int error;  // 0: the move succeeds
        std::set<std::string> after;
    };
    const Case cases[] = {
        {"plain", "a.txt", "new.txt", 0, {"new.txt", "b.txt", "dir", "full"}},
        {"taken", "a.txt", "b.txt", EEXIST, {"a.txt", "b.txt", "dir", "full"}},
        {"letter case only", "a.txt", "A.TXT", 0, {"A.TXT", "b.txt", "dir", "full"}},
        {"taken under another spelling", "a.txt", "B.TXT", EEXIST, {"a.txt", "b.txt", "dir", "full"}},
        {"a folder", "dir", "folder", 0, {"a.txt", "b.txt", "folder", "full"}},
        {"a folder, letter case only", "dir", "DIR", 0, {"a.txt", "b.txt", "DIR", "full"}},
        {"a folder onto a folder", "dir", "full", EEXIST, {"a.txt", "b.txt", "dir", "full"}},
        {"a file onto a folder", "a.txt", "FULL", EEXIST, {"a.txt", "b.txt", "dir", "full"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        dir.Write("a.txt", "a");
        dir.Write("b.txt", "b");
        fs::create_directories(dir / "dir/inner");
        dir.Write("dir/inner/x", "x");
        fs::create_directories(dir / "full");
        dir.Write("full/y", "y");
        CardPosix os;
        const auto moved = MovePathNoReplace(dir / c.from, dir / c.to, os);
        EXPECT_EQ(moved.has_value() ? 0 : moved.error().code, c.error);
        EXPECT_EQ(Names(dir.Path()), c.after);
        EXPECT_EQ(dir.Read("b.txt"), "b");
        EXPECT_EQ(dir.Read("full/y"), "y");
        if (c.error == 0 && std::string(c.from) == "a.txt") {
            EXPECT_EQ(dir.Read(c.to), "a");
        }
    }
}

// The rename over the claimed name fails: the claim goes again, the source stays.
TEST(CardFileSystem, AClaimTheRenameDidNotTakeIsRemoved) {
    testing::TempDir dir;
    dir.Write("a.txt", "a");
    fs::create_directory(dir / "d");
    CardPosix os;
    os.renameFailure = EIO;
    const auto file = RenameNoReplace((dir / "a.txt").c_str(), (dir / "b.txt").c_str(), os);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().code, EIO);
    EXPECT_EQ(file.error().path, dir / "b.txt");
    EXPECT_FALSE(RenameNoReplace((dir / "d").c_str(), (dir / "e").c_str(), os));
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"a.txt", "d"}));
    EXPECT_EQ(dir.Read("a.txt"), "a");
}

// A copy or move onto the card keeps what the card can hold: the content and
// times arrive though owner, mode and attributes are refused, and two names of one
// file become two copies, as the card has no hard links.
TEST(CardFileSystem, CopiesAndMovesArriveWithoutWhatTheCardCannotHold) {
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        testing::TempDir dir;
        fs::create_directories(dir / "tree/inner");
        dir.Write("tree/one.txt", "one");
        ASSERT_EQ(::link((dir / "tree/one.txt").c_str(), (dir / "tree/inner/same.txt").c_str()), 0);
        dir.Write("file.txt", "file");
        fs::create_directory(dir / "card");
        CardPosix os;
        std::vector<std::string> created;
        std::vector<std::string> failed;
        std::vector<std::string> written;
        std::vector<Error> why;
        EXPECT_TRUE(CopyFolderTree(dir / "tree", dir / "card/tree", copy, failed, created, os, &written, &why));
        EXPECT_TRUE(failed.empty()) << (why.empty() ? "" : why.front().message);
        EXPECT_EQ(dir.Read("card/tree/one.txt"), "one");
        EXPECT_EQ(dir.Read("card/tree/inner/same.txt"), "one");
        // A copy lists both names it wrote; a move the file and the inner folder it
        // took by one rename.
        EXPECT_EQ(written, (std::vector<std::string>{dir / "card/tree/one.txt",
                                                     dir / (copy ? "card/tree/inner/same.txt" : "card/tree/inner")}));
        EXPECT_EQ(fs::exists(dir / "tree"), copy);
        const auto single = copy ? CopyFileNoReplace(dir / "file.txt", dir / "card/file.txt", os)
                                 : MovePathNoReplace(dir / "file.txt", dir / "card/file.txt", os);
        EXPECT_TRUE(single.has_value()) << (single ? "" : single.error().message);
        EXPECT_EQ(dir.Read("card/file.txt"), "file");
    }
}

// A rewrite where fchmod is not offered (FAT through FUSE) writes all the same;
// a new file is put in place without replacing anything.
TEST(CardFileSystem, RewritesAndNewFilesGoThroughWithoutModes) {
    testing::TempDir dir;
    dir.Write("text.txt", "old");
    CardPosix os;
    const auto written = WriteFileAtomically(dir / "text.txt", "new", os);
    EXPECT_TRUE(written.has_value()) << (written ? "" : written.error().message);
    EXPECT_EQ(dir.Read("text.txt"), "new");
    EXPECT_TRUE(WriteNewFileAtomically(dir / "made.txt", "made", os).has_value());
    EXPECT_EQ(dir.Read("made.txt"), "made");
    const auto again = WriteNewFileAtomically(dir / "MADE.TXT", "other", os);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(dir.Read("made.txt"), "made");
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"made.txt", "text.txt"}));
}

// A modification time set alone reaches the card: the access time goes along.
TEST(CardFileSystem, AModificationTimeAloneIsKept) {
    testing::TempDir dir;
    dir.Write("f.txt", "f");
    CardPosix os;
    const timespec old{1600000000, 500000000};
    {
        const auto handle = OpenFileForTimes(dir / "f.txt", os);
        ASSERT_TRUE(handle);
        EXPECT_TRUE(WriteFileTimestamps(handle->Get(), timespec{0, UTIME_OMIT}, old, os));
    }
    struct stat info {};
    ASSERT_EQ(::stat((dir / "f.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, old.tv_sec);
    EXPECT_EQ(info.st_mtim.tv_nsec, old.tv_nsec);
}

// A chmod that says yes and keeps nothing, or has no call at all (fusefat): the
// read-only mark fails as one the card cannot hold. A refusal for another owner
// says so.
TEST(CardFileSystem, AReadOnlyMarkTheCardDoesNotKeepFails) {
    const std::pair<int, bool> cases[] = {{0, true}, {ENOSYS, true}, {EPERM, false}};
    for (const auto& [failure, notHeld] : cases) {
        SCOPED_TRACE(failure);
        testing::TempDir dir;
        dir.Write("f.txt", "f");
        ::chmod((dir / "f.txt").c_str(), 0644);
        CardPosix os;
        os.chmodFailure = failure;
        const auto set = SetAttributesOfFile(dir / "f.txt", kAttributeReadOnly, os);
        ASSERT_FALSE(set.has_value());
        EXPECT_EQ(set.error().message == kAttributeNotHeld, notHeld) << set.error().message;
        struct stat info {};
        ASSERT_EQ(::stat((dir / "f.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u);
    }
}

// Where a rename stamps its own time on the file (fusefat), every way a file or
// folder changes its name or place on the card keeps the times it had, as a
// rename does everywhere else.
TEST(CardFileSystem, RenamesKeepTheTimesTheCardStampsOver) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        bool copy = false;
    };
    const Case cases[] = {
        {"plain", "a.txt", "new.txt"},
        {"letter case only", "a.txt", "A.TXT"},
        {"into a folder", "a.txt", "full/a.txt"},
        {"a folder", "dir", "folder"},
        {"a folder, letter case only", "dir", "DIR"},
        {"a copy", "a.txt", "full/copy.txt", true},
    };
    const timespec accessed{1500000000, 0};
    const timespec modified{1600000000, 500000000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        dir.Write("a.txt", "a");
        fs::create_directories(dir / "dir");
        fs::create_directories(dir / "full");
        const timespec times[2] = {accessed, modified};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / c.from).c_str(), times, 0), 0);
        CardPosix os;
        os.stampsRenames = true;
        const auto done =
            c.copy ? CopyFileNoReplace(dir / c.from, dir / c.to, os) : MovePathNoReplace(dir / c.from, dir / c.to, os);
        ASSERT_TRUE(done.has_value()) << done.error().message;
        struct stat info {};
        ASSERT_EQ(::lstat((dir / c.to).c_str(), &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, modified.tv_sec);
        EXPECT_EQ(info.st_mtim.tv_nsec, modified.tv_nsec);
        EXPECT_EQ(info.st_atim.tv_sec, accessed.tv_sec);
    }
}

}  // namespace
}  // namespace varnel
