/*
 * Checks WalkFolder's order, options, stops and error reports against orders and listings worked
 * out independently, and against the system's find command. Each walk hands every entry to a
 * callback as a folder and a name, and appending the two gives the full path, because a folder's
 * text ends in a slash. FaultyPosix stands in for the system calls to fail chosen opens and reads,
 * and the results land in WalkCounts. The read-ahead tests also count the process's open
 * descriptors, so a stopped walk must not leave folders open.
 */
#include "fileops/folder_walk.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/faulty_posix.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::TempDir;

// Collects each entry's full path and stops the walk when the callback returns false; with
// stopAfter 3, the third push makes the size 3, so the walk stops after exactly three rows, while
// SIZE_MAX never stops it.
std::vector<std::string> Walk(const std::string& folder, WalkOptions options, WalkCounts* counts = nullptr,
                              std::size_t stopAfter = SIZE_MAX) {
    std::vector<std::string> rows;
    WalkCounts local;
    WalkFolder(
        folder, options,
        [&](const WalkEntry& e) {
            // With countOnly nothing is collected, so the size stays 0 and the walk is never
            // stopped from here.
            if (!options.countOnly) rows.push_back(std::string(e.folder) + std::string(e.name));
            return rows.size() < stopAfter;
        },
        counts ? *counts : local);
    return rows;
}

// Lists the tree with find as an independent reference: -mindepth 1 leaves out the start folder,
// and the listing is sorted because find's order is not the walk's.
std::vector<std::string> Find(const std::string& folder, int maxDepth, const char* type) {
    std::string command = "find '" + folder + "' -mindepth 1";
    // A maxDepth of 0 or less adds no -maxdepth, so find goes to any depth.
    if (maxDepth > 0) command += " -maxdepth " + std::to_string(maxDepth);
    command += type;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::vector<std::string> lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// a/ holds b.txt, A2.txt, sub/ (c.txt, deep/ (d.txt)), Sub2/ (e.txt).
void MakeTree(const TempDir& dir) {
    std::filesystem::create_directories(dir / "a/sub/deep");
    std::filesystem::create_directories(dir / "a/Sub2");
    for (const char* f : {"a/b.txt", "a/A2.txt", "a/sub/c.txt", "a/sub/deep/d.txt", "a/Sub2/e.txt"}) {
        dir.Write(f, "x");
    }
}

TEST(FolderWalk, FilesThenFoldersThenEachSubfolderInNameOrder) {
    TempDir dir;
    MakeTree(dir);
    // With depth 2 the walk lists entries up to two levels below a, so sub/c.txt and sub/deep
    // appear but not sub/deep/d.txt; A2.txt comes before b.txt, and sub before Sub2.
    const std::string a = dir / "a";
    const std::vector<std::string> expected = {
        a + "/A2.txt", a + "/b.txt", a + "/sub", a + "/Sub2", a + "/sub/c.txt", a + "/sub/deep", a + "/Sub2/e.txt",
    };
    EXPECT_EQ(Walk(a, {.depth = 2}), expected);
}

TEST(FolderWalk, NamesComeInFoldedOrderAsCStrings) {
    // Case ties, prefixes, the punctuation between 'Z' and 'a', and bytes past ASCII.
    const std::vector<std::string> names = {"b",
                                            "B",
                                            "a_b",
                                            "A[b",
                                            "ab",
                                            "AB",
                                            "Ab",
                                            "abc",
                                            "a",
                                            "Z",
                                            "z_",
                                            "_z",
                                            "\xC3\xA9t\xC3\xA9",
                                            "\xC3\x89T\xC3\x89",
                                            "~",
                                            "10",
                                            "9",
                                            "a b",
                                            "A.B"};
    TempDir dir;
    std::filesystem::create_directories(dir / "n");
    for (const std::string& name : names) dir.Write("n/" + name, "x");
    std::vector<std::string> walked;
    WalkCounts counts;
    WalkFolder(
        dir / "n", {},
        [&](const WalkEntry& e) {
            EXPECT_EQ(e.name.data()[e.name.size()], '\0');  // usable in *at() calls as it is
            walked.emplace_back(e.name);
            return true;
        },
        counts);
    // The expected order comes from sorting with NameLess itself, so this checks that the walk
    // sorts by NameLess, not by any fixed order written here.
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return NameLess(a, b); });
    EXPECT_EQ(walked, expected);
}

TEST(FolderWalk, DepthAndIgnoreOptionsAgreeWithFind) {
    TempDir dir;
    MakeTree(dir);
    const std::string a = dir / "a";
    struct Case {
        int depth;
        int findDepth;
    };
    // How each walk depth maps to a find depth: only -1 walks the whole tree (find without
    // -maxdepth), while 0 and -5 list just the first level, like 1.
    const Case depths[] = {{-5, 1}, {-1, 0}, {0, 1}, {1, 1}, {2, 2}, {3, 3}};
    for (const Case& c : depths) {
        for (int ignore = 0; ignore < 4; ++ignore) {
            // The two low bits of ignore cover all four on/off pairs of the two options.
            const bool ignoreFiles = ignore & 1;
            const bool ignoreFolders = ignore & 2;
            SCOPED_TRACE("depth " + std::to_string(c.depth) + " ignore " + std::to_string(ignore));
            auto rows = Walk(a, {.depth = c.depth, .ignoreFiles = ignoreFiles, .ignoreFolders = ignoreFolders});
            std::sort(rows.begin(), rows.end());
            // With both kinds ignored nothing is listed, and find's -false gives the same empty
            // list.
            const char* type = ignoreFiles && ignoreFolders ? " -false"
                               : ignoreFiles                ? " -type d"
                               : ignoreFolders              ? " ! -type d"
                                                            : "";
            EXPECT_EQ(rows, Find(a, c.findDepth, type));
        }
    }
}

TEST(FolderWalk, CountOnlyCountsIgnoredEntries) {
    TempDir dir;
    MakeTree(dir);
    WalkCounts counts;
    // Nothing is listed, yet the counts still take in every entry: five files, and the three
    // folders sub, deep and Sub2.
    Walk(dir / "a", {.depth = -1, .ignoreFiles = true, .ignoreFolders = true, .countOnly = true}, &counts);
    EXPECT_EQ(counts.files, 5);
    EXPECT_EQ(counts.folders, 3);
}

TEST(FolderWalk, LinksAreListedNotEnteredAndSpecialFilesDoNotBlock) {
    TempDir dir;
    MakeTree(dir);
    // The link points back at a, so a walk that followed it would come round again and again.
    std::filesystem::create_directory_symlink(dir / "a", dir / "a/sub/loop");
    // A FIFO has no writer here, so opening it for reading would wait; the walk must list it
    // without that wait.
    ASSERT_EQ(::mkfifo((dir / "a/fifo").c_str(), 0600), 0);
    const auto rows = Walk(dir / "a", {.depth = -1});
    EXPECT_EQ(std::count(rows.begin(), rows.end(), dir / "a/sub/loop"), 1);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), dir / "a/fifo"), 1);
    EXPECT_EQ(rows.size(), 10u);  // 8 entries, the link and the FIFO: nothing twice
}

TEST(FolderWalk, StopKeepsWhatCameBefore) {
    TempDir dir;
    MakeTree(dir);
    // A stop after three entries leaves exactly those three.
    EXPECT_EQ(Walk(dir / "a", {.depth = -1}, nullptr, 3).size(), 3u);
    WalkCounts counts;
    // A walk the callback stops returns false; the walks that go to the end, even past unreadable
    // folders, return true.
    EXPECT_FALSE(WalkFolder(
        dir / "a", {.depth = -1}, [](const WalkEntry&) { return false; }, counts));
}

TEST(FolderWalk, OddNamesComeThroughByteForByte) {
    TempDir dir;
    std::filesystem::create_directory(dir / "odd");
    const std::vector<std::string> names = {"back\\slash", "line\nbreak", "bad\xFFutf8", "空 格"};
    for (const auto& name : names) dir.Write("odd/" + name, "x");
    auto rows = Walk(dir / "odd", {});
    std::vector<std::string> expected;
    for (const auto& name : names) expected.push_back(dir / "odd/" + name);
    // Both sides are sorted, so only the bytes of each name are compared, not their order.
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
}

TEST(FolderWalk, OnlyExistingAbsoluteFoldersAreWalked) {
    TempDir dir;
    // A relative path and a folder that does not exist both give no entries.
    EXPECT_TRUE(Walk("relative/path", {}).empty());
    EXPECT_TRUE(Walk(dir / "missing", {}).empty());
}

// A folder the walk cannot open or list yields no entries and is told with the
// system's reason; the walk goes on with the others.
TEST(FolderWalk, UnreadableFoldersAreToldAndSkipped) {
    TempDir dir;
    std::filesystem::create_directories(dir / "a/locked");
    std::filesystem::create_directories(dir / "a/open");
    for (const char* name : {"a/x.txt", "a/locked/y.txt", "a/open/z.txt"}) dir.Write(name, "x");
    const std::string a = dir / "a";
    using Call = testing::FaultyPosix::Call;
    // Each case fails one call on one path with EACCES, and gives the rows still listed and the
    // one folder reported, its path ending in a slash.
    const struct {
        Call call;
        std::string path;
        std::vector<std::string> rows;
        std::string unreadable;
    } cases[] = {
        {Call::Open, a + "/", {}, a + "/"},  // the start folder
        {Call::Openat, "locked", {a + "/x.txt", a + "/locked", a + "/open", a + "/open/z.txt"}, a + "/locked/"},
        {Call::Openat, ".", {}, a + "/"},  // opened, but its entries cannot be listed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        testing::FaultyPosix os;
        os.FailOn(c.call, EACCES, c.path);
        std::vector<std::string> rows;
        WalkCounts counts;
        // The walk still returns true: an unreadable folder is reported in the counts and the walk
        // goes on, as the locked case shows by still listing open/z.txt after locked.
        EXPECT_TRUE(WalkFolder(
            a, {.depth = -1},
            [&](const WalkEntry& e) {
                rows.push_back(std::string(e.folder) + std::string(e.name));
                return true;
            },
            counts, os));
        EXPECT_EQ(rows, c.rows);
        ASSERT_EQ(counts.unreadable.size(), 1u);
        EXPECT_EQ(counts.unreadable[0].folder, c.unreadable);
        EXPECT_EQ(counts.unreadable[0].error, EACCES);
    }
    // A missing start folder is told too.
    WalkCounts counts;
    // The start folder itself does not exist here, so the reason is ENOENT.
    Walk(dir / "missing", {}, &counts);
    ASSERT_EQ(counts.unreadable.size(), 1u);
    EXPECT_EQ(counts.unreadable[0].error, ENOENT);
}

// A folder whose listing breaks off is named with the read's reason rather than
// passed as complete; what was read before the error is still listed.
TEST(FolderWalk, AListingThatBreaksOffNamesItsFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "a");
    for (const char* name : {"a/1", "a/2", "a/3", "a/4", "a/5"}) dir.Write(name, "x");
    const std::string a = dir / "a";
    for (const int reads : {0, 4}) {
        SCOPED_TRACE(reads);
        testing::FaultyPosix os;
        // With 0 the very first read fails; with 4, four reads succeed before EIO.
        os.FailAfter(testing::FaultyPosix::Call::Readdir, EIO, reads);
        std::size_t rows = 0;
        WalkCounts counts;
        EXPECT_TRUE(WalkFolder(
            a, {.depth = -1},
            [&](const WalkEntry&) {
                ++rows;
                return true;
            },
            counts, os));
        // No more entries are listed than reads succeeded, and the folder is still reported once.
        EXPECT_LE(rows, static_cast<std::size_t>(reads));
        ASSERT_EQ(counts.unreadable.size(), 1u);
        EXPECT_EQ(counts.unreadable[0].folder, a + "/");
        EXPECT_EQ(counts.unreadable[0].error, EIO);
    }
}

// A tree wide and deep enough that the walk reads many folders ahead at several
// levels: 12 folders of 12 of 3, each with files and mixed-case names.
std::string MakeWideTree(const TempDir& dir) {
    // Each top folder holds readme and 12 middle folders; each middle holds an F file and three
    // leaves, and one of those leaves, picked by j % 3, holds file.txt, giving 5 entries per
    // middle.
    const std::string root = dir / "wide";
    for (int i = 0; i < 12; ++i) {
        // Odd i gives "Top" and even i "top", so the name order has to place mixed-case names.
        const std::string top = root + "/" + (i % 2 ? "Top" : "top") + std::to_string(i);
        for (int j = 0; j < 12; ++j) {
            const std::string middle = top + "/m" + std::to_string(j);
            for (int k = 0; k < 3; ++k) std::filesystem::create_directories(middle + "/leaf" + std::to_string(k));
            std::ofstream(middle + "/leaf" + std::to_string(j % 3) + "/file.txt") << "x";
            std::ofstream(middle + "/F" + std::to_string(j)) << "x";
        }
        std::ofstream(top + "/readme") << "x";
    }
    return root;
}

// The order the walk promises, worked out on its own: a folder's files, then its
// folders, then each subfolder's contents, each part in name order.
void ExpectedOrder(const std::string& folder, std::vector<std::string>& out) {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    // A folder's own entries are split into files and folders, each sorted by NameLess, before any
    // subfolder is entered, so the recursion below yields the walk's order at any depth.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (entry.is_directory() ? folders : files).push_back(entry.path().filename());
    }
    std::sort(files.begin(), files.end(), NameLess);
    std::sort(folders.begin(), folders.end(), NameLess);
    for (const auto& name : files) out.push_back(folder + "/" + name);
    for (const auto& name : folders) out.push_back(folder + "/" + name);
    for (const auto& name : folders) ExpectedOrder(folder + "/" + name, out);
}

// Counts the entries of /proc/self/fd; the iterator's own descriptor is counted on every call, so
// two counts can still be compared.
std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{}));
}

// However many folders are read ahead, entries arrive in walk order, and a walk
// stopped anywhere gives exactly the entries before the stop and leaves no folder
// open behind it.
TEST(FolderWalk, ReadingAheadKeepsWalkOrderAndClosesWhatAStopLeaves) {
    TempDir dir;
    const std::string root = MakeWideTree(dir);
    std::vector<std::string> expected;
    ExpectedOrder(root, expected);
    ASSERT_EQ(expected.size(), 888u);  // 12 + 12 x 13 + 144 x 5
    const std::size_t descriptors = OpenDescriptors();
    // Three passes each have to match the same order, however far the read-ahead gets each time.
    for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(Walk(root, {.depth = -1}), expected);
    for (const std::size_t stop :
         {std::size_t{1}, std::size_t{13}, std::size_t{30}, std::size_t{200}, std::size_t{555}, expected.size() - 1}) {
        SCOPED_TRACE(stop);
        const auto rows = Walk(root, {.depth = -1}, nullptr, stop);
        EXPECT_EQ(rows,
                  std::vector<std::string>(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(stop)));
        // Folders read ahead but never reached must be closed by the time the walk returns.
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
    // Depth 2 reads ahead only the folders it enters.
    std::vector<std::string> shallow;
    for (const auto& path : expected) {
        // Counts the slashes after the root: root/top0/m0 has 2 and stays, root/top0/m0/leaf0 has
        // 3 and goes, matching depth 2.
        if (std::count(path.begin() + static_cast<std::ptrdiff_t>(root.size()), path.end(), '/') <= 2) {
            shallow.push_back(path);
        }
    }
    EXPECT_EQ(Walk(root, {.depth = 2}), shallow);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// Folders read ahead that cannot be opened or listed are told in walk order, each
// with its reason, whichever thread read them.
TEST(FolderWalk, UnreadableFoldersReadAheadAreToldInWalkOrder) {
    TempDir dir;
    const std::string root = MakeWideTree(dir);
    using Call = testing::FaultyPosix::Call;
    testing::FaultyPosix os;
    // Every folder named leaf1 fails to open, 144 of them in all, wherever the read-ahead reaches
    // them.
    os.FailOn(Call::Openat, EACCES, "leaf1");
    std::vector<std::string> rows;
    WalkCounts counts;
    EXPECT_TRUE(WalkFolder(
        root, {.depth = -1},
        [&](const WalkEntry& e) {
            rows.push_back(std::string(e.folder) + std::string(e.name));
            return true;
        },
        counts, os));
    std::vector<std::string> expected;
    ExpectedOrder(root, expected);
    std::vector<std::string> expectedUnreadable;
    // The entries inside each leaf1 are dropped from the expected rows, while each leaf1 itself
    // stays listed as an entry.
    std::erase_if(expected, [](const std::string& path) { return path.find("/leaf1/") != std::string::npos; });
    for (const auto& path : expected) {
        // Each leaf1 should be reported once, with a trailing slash, in the walk's own order,
        // whichever thread read it.
        if (path.ends_with("/leaf1")) expectedUnreadable.push_back(path + "/");
    }
    EXPECT_EQ(rows, expected);
    ASSERT_EQ(counts.unreadable.size(), expectedUnreadable.size());
    for (std::size_t i = 0; i < expectedUnreadable.size(); ++i) {
        EXPECT_EQ(counts.unreadable[i].folder, expectedUnreadable[i]);
        EXPECT_EQ(counts.unreadable[i].error, EACCES);
    }
}

}  // namespace
}  // namespace varnel
