/*
 * Checks that a listed row's file is opened only inside the folder the list read, and refused with
 * a reason when the file or that folder has been swapped since. The fixture loads a real file and
 * a link under a ListLoad task. Each case changes the tree in place, then calls OpenFile with both
 * O_RDONLY and O_PATH. A folder held by Folder() keeps serving its rows after its path is swapped,
 * while a row the list never read opens whatever is at its path.
 */
#include "runs/listed_objects.h"

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filelist/list_load.h"
#include "jobs/run_control.h"
#include "platform/file_change.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A shared folder "work" holding the listed file "f.txt" and a listed link "l",
// and outside the list a private file and another folder, as someone who can
// write "work" finds them.
struct ListedObjectsTest : ::testing::Test {
    // The private victim file (mode 0600) lies outside the list; the listed link "l" points at it.
    void SetUp() override {
        fs::create_directories(dir / "work");
        fs::create_directories(dir / "other");
        dir.Write("work/f.txt", "listed");
        dir.Write("other/f.txt", "other folder's");
        dir.Write("victim", "private");
        ::chmod((dir / "victim").c_str(), 0600);
        ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "work/l").c_str()), 0);
        // ListLoad runs only inside a ListLoad task on the control, begun here and ended once
        // loading is done.
        ASSERT_TRUE(control.TryBegin(TaskKind::ListLoad));
        ListLoad load(store, {}, control);
        // Row 0 becomes f.txt and row 1 the link, as the cases below rely on.
        ASSERT_TRUE(load.LoadPaths({dir / "work/f.txt", dir / "work/l"}, true));
        control.End();
        ASSERT_EQ(store.RowCount(), 2u);
    }
    // Dereferences the place unchecked, so it holds only for i below RowCount.
    RowPlace Row(std::size_t i) const { return *store.Place(i); }
    // What the opened file holds.
    static std::string Content(int fd) {
        // pread at offset 0 ignores the descriptor's position; 64 bytes covers every test content,
        // and a failed or empty read gives "".
        char buffer[64] = {};
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

    TempDir dir;
    RowStore store;
    RunControl control;
};

TEST_F(ListedObjectsTest, WhatTookTheListedPlaceIsRefusedWithItsReason) {
    enum class Swap { None, FileForLink, FolderForLink, FolderForFolder, FolderGone };
    struct Case {
        const char* name;
        Swap swap;
        std::size_t row;
        const char* content;  // what is opened; nullptr: refused with `reason`
        const char* reason;
    };
    const Case cases[] = {
        {"as listed", Swap::None, 0, "listed", nullptr},
        {"a listed link is followed", Swap::None, 1, "private", nullptr},
        {"the file became a link", Swap::FileForLink, 0, nullptr, "文件已被替换为链接"},
        {"the folder became a link to another", Swap::FolderForLink, 0, nullptr, "所在文件夹已被替换"},
        {"another folder at its path", Swap::FolderForFolder, 0, nullptr, "所在文件夹已被替换"},
        {"the folder gone", Swap::FolderGone, 0, nullptr, "所在文件夹已被替换"},
    };
    // Every case starts from the fixture's layout, since the end of the loop puts back whatever
    // the case swapped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string work = dir / "work";
        switch (c.swap) {
            case Swap::None: break;
            case Swap::FileForLink:
                // The real file is set aside and a link to victim takes its name; row 0 must be
                // refused, not follow it to private content.
                fs::rename(work + "/f.txt", dir / "f.aside");
                ASSERT_EQ(::symlink((dir / "victim").c_str(), (work + "/f.txt").c_str()), 0);
                break;
            case Swap::FolderForLink:
                fs::rename(work, dir / "work.aside");
                ASSERT_EQ(::symlink((dir / "other").c_str(), work.c_str()), 0);
                break;
            case Swap::FolderForFolder:
                fs::rename(work, dir / "work.aside");
                fs::create_directories(work);
                dir.Write("work/f.txt", "planted");
                break;
            case Swap::FolderGone: fs::rename(work, dir / "work.aside"); break;
        }
        ListedObjects objects;
        // Refusals are checked for both open modes, but content is read only for O_RDONLY, because
        // an O_PATH descriptor cannot be read.
        for (const int flags : {O_RDONLY, O_PATH}) {
            auto opened = objects.OpenFile(Row(c.row), flags);
            if (c.content == nullptr) {
                ASSERT_FALSE(opened.has_value());
                EXPECT_EQ(opened.error().message, c.reason);
                // The reported path is the row's listed path, not where a swap now leads.
                EXPECT_EQ(opened.error().path, Row(c.row).Path());
            } else {
                ASSERT_TRUE(opened.has_value()) << opened.error().message;
                if (flags == O_RDONLY) {
                    EXPECT_EQ(Content(opened->Get()), c.content);
                }
            }
        }
        // Put back for the next case.
        if (c.swap == Swap::FileForLink) {
            fs::remove(work + "/f.txt");
            fs::rename(dir / "f.aside", work + "/f.txt");
        } else if (c.swap != Swap::None) {
            fs::remove_all(work);
            fs::rename(dir / "work.aside", work);
        }
    }
}

// A folder held for the run is the one worked in when its path is swapped for a
// link to another folder between two of its rows; a folder the list never read
// is taken as it is found.
TEST_F(ListedObjectsTest, HeldFolderOutlastsASwapAndAnUnreadFolderIsTakenAsFound) {
    ListedObjects objects;
    // Holding the folder here, before the swap, is what lets the later open ignore the link.
    ASSERT_TRUE(objects.Folder(Row(0)).has_value());
    fs::rename(dir / "work", dir / "work.aside");
    ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "work").c_str()), 0);
    auto held = objects.OpenFile(Row(0), O_RDONLY);
    ASSERT_TRUE(held.has_value());
    // Reading "listed" rather than "other folder's" proves the held folder was used.
    EXPECT_EQ(Content(held->Get()), "listed");

    RowStore unread;
    // A row appended straight into a new store was never read by ListLoad, so its folder is taken
    // as found: work is now a link to other.
    unread.AppendRow(dir / "work", "f.txt", {}, 0);
    ListedObjects fresh;
    auto found = fresh.OpenFile(*unread.Place(0), O_RDONLY);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(Content(found->Get()), "other folder's");
}

}  // namespace
}  // namespace varnel
