#include "platform/folder_entries.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/delete_tree.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::FaultyPosix;
using testing::TempDir;
using Call = FaultyPosix::Call;

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

OwnedFd OpenDir(const std::string& path, PosixApi& os) {
    return OwnedFd(os.Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), os);
}

// Every listing sees each entry once without "." and "..", can stop early, and
// closes its folder whichever way it ends; a read error is told, not taken for the
// end of the folder, and the entries read before it were seen.
TEST(FolderEntries, AListingSeesEachEntryOnceAndTellsAReadErrorFromItsEnd) {
    TempDir dir;
    for (const char* name : {"a", "b", ".hidden", "..x"}) dir.Write(name, "x");
    std::filesystem::create_directory(dir / "sub");
    const struct {
        const char* what;
        int readsBeforeError;  // -1: no error
        int stopAfter;         // entries the visitor takes before it stops; -1: all
        int error;
        std::size_t seen;
    } cases[] = {
        {"the whole folder", -1, -1, 0, 5},
        {"stopped by the visitor", -1, 2, 0, 2},
        {"the first read fails", 0, -1, EIO, 0},
        {"cut short after some entries", 4, -1, EIO, 2},  // ".", ".." and two more, in any order: at least 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyPosix os;
        if (c.readsBeforeError >= 0) os.FailAfter(Call::Readdir, EIO, c.readsBeforeError);
        const std::size_t before = OpenDescriptors();
        std::vector<std::string> names;
        const auto listed = ForEachFolderEntry(OpenDir(dir.Path(), os), os, [&](const dirent& entry, int folderFd) {
            EXPECT_GE(folderFd, 0);
            names.emplace_back(entry.d_name);
            return c.stopAfter < 0 || static_cast<int>(names.size()) < c.stopAfter;
        });
        EXPECT_EQ(listed.has_value() ? 0 : listed.error().code, c.error);
        if (!listed) {
            EXPECT_EQ(listed.error().message, SystemErrorReason(c.error));
        }
        if (c.readsBeforeError > 0) {
            EXPECT_GE(names.size(), c.seen);
            EXPECT_LE(names.size(), static_cast<std::size_t>(c.readsBeforeError));
        } else {
            EXPECT_EQ(names.size(), c.seen);
        }
        for (const std::string& name : names) EXPECT_TRUE(name != "." && name != "..") << name;
        std::ranges::sort(names);
        EXPECT_EQ(std::ranges::adjacent_find(names), names.end());
        EXPECT_EQ(OpenDescriptors(), before);
    }
    // A folder that could not be opened, and a descriptor that is no folder.
    FaultyPosix os;
    const std::size_t before = OpenDescriptors();
    const auto unopened = ForEachFolderEntry(OwnedFd(), os, [](const dirent&, int) { return true; });
    ASSERT_FALSE(unopened);
    EXPECT_EQ(unopened.error().code, EBADF);
    const auto noFolder = ForEachFolderEntry(OwnedFd(os.Open((dir / "a").c_str(), O_RDONLY | O_CLOEXEC, 0), os), os,
                                             [](const dirent&, int) { return true; });
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.error().code, ENOTDIR);
    EXPECT_EQ(OpenDescriptors(), before);
}

// A listing of a folder the caller keeps open reads a descriptor of its own: the
// caller's stays open after it, and one that cannot be opened again is told.
TEST(FolderEntries, AListingOfAFolderKeptOpenLeavesTheCallersDescriptor) {
    TempDir dir;
    for (const char* name : {"a", "b"}) dir.Write(name, "x");
    FaultyPosix os;
    const OwnedFd kept = OpenDir(dir.Path(), os);
    ASSERT_TRUE(kept.IsOpen());
    const std::size_t before = OpenDescriptors();
    std::size_t seen = 0;
    const auto listed = ForEachFolderEntryOf(kept.Get(), os, [&](const dirent&, int) {
        ++seen;
        return true;
    });
    EXPECT_TRUE(listed);
    EXPECT_EQ(seen, 2u);
    os.Fail(Call::Openat, EMFILE);
    const auto refused = ForEachFolderEntryOf(kept.Get(), os, [](const dirent&, int) { return true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EMFILE);
    EXPECT_GE(::fcntl(kept.Get(), F_GETFD), 0);
    EXPECT_EQ(OpenDescriptors(), before);
}

// A folder whose listing breaks off is not emptied with what was read: the delete
// removes nothing and gives the read's reason, not "folder not empty".
TEST(FolderEntries, ADeleteWhoseListingBreaksOffRemovesNothingAndSaysWhy) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tree/inner");
    for (const char* name : {"tree/1", "tree/2", "tree/3", "tree/inner/4"}) dir.Write(name, "x");
    FaultyPosix os;
    os.FailAfter(Call::Readdir, EIO, 3);
    const auto deleted = DeletePathTree(dir / "tree", os);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().code, EIO);
    for (const char* name : {"tree/1", "tree/2", "tree/3", "tree/inner/4"}) {
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    FaultyPosix healthy;
    EXPECT_TRUE(DeletePathTree(dir / "tree", healthy));
    EXPECT_FALSE(std::filesystem::exists(dir / "tree"));
}

}  // namespace
}  // namespace varnel
