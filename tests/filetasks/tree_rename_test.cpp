// Rename runs over loaded folder trees: folders are renamed before the rows inside
// them, which must still find their files; undo gives the tree back.
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "filetasks/file_task_numbers.h"
#include "filetasks/path_task.h"
#include "naming/replace_name.h"
#include "renames/rename_task.h"
#include "renames/rename_task_numbers.h"
#include "renames/text_rename_runners.h"
#include "support/dispatched_run.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Every entry's inode and mode by its path inside `root`.
std::map<std::string, std::pair<ino_t, mode_t>> Inodes(const std::string& root) {
    // Keys are paths relative to root, such as "top/mid/low/a.txt"; equal inodes after undo show
    // entries were renamed back rather than recreated.
    std::map<std::string, std::pair<ino_t, mode_t>> inodes;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        // lstat so a link would be judged itself and not its target.
        EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0);
        inodes[fs::relative(entry.path(), root).string()] = {info.st_ino, info.st_mode};
    }
    return inodes;
}

// Builds the tree under work and loads one row per entry, then keeps a copy and the inodes as the
// reference for undo.
struct TreeRename : ::testing::Test {
    TreeRename() {
        // Three levels of folders; each folder's row comes before the rows inside it,
        // as a walk that lists folders first loads them.
        const char* entries[] = {"top/",          "top/mid/",  "top/mid/low/", "top/mid/low/a.txt",
                                 "top/mid/b.txt", "top/c.dat", "top/side/",    "top/side/d",
                                 "top2/",         "top2/e.txt"};
        // Rows are appended in array order, so every folder row precedes the rows of the entries
        // inside it.
        for (const std::string entry : entries) {
            const bool folder = entry.back() == '/';
            const std::string path = work + "/" + entry;
            // Folders get 0750 and files 0604, so a mode lost by a rename or its undo shows up in
            // Inodes.
            if (folder) {
                fs::create_directory(path);
                ::chmod(path.c_str(), 0750);
            } else {
                std::ofstream(path) << "bytes of " << entry;
                ::chmod(path.c_str(), 0604);
            }
            // The trailing slash is dropped first: "top/mid/" gives parent "top" and name "mid",
            // stored as folder work + "/top/"; "top/" has an empty parent, so its folder is work +
            // "/".
            const fs::path relative = folder ? entry.substr(0, entry.size() - 1) : entry;
            const std::string parent = relative.parent_path().string();
            run.store.AppendRow(work + "/" + (parent.empty() ? "" : parent + "/"), relative.filename().string(),
                                RowFacts{.isFolder = folder}, 0);
        }
        // Copied aside before any run, as the tree ExpectSameTree compares against after undo.
        testing::CopyTreeAside(work, dir / "before");
        inodesBefore = Inodes(work);
    }

    // A failure can show in the dispatcher's list or only in a row's preview cell, so both are
    // checked.
    void ExpectNoFailedRow() {
        EXPECT_TRUE(run.dispatcher.LastFailures().empty());
        for (const std::string& cell : testing::ColumnCells(run.store, ListColumn::Preview)) {
            EXPECT_FALSE(cell.starts_with(kStatusFailed)) << cell;
        }
    }

    // Same contents alone are not enough: the inodes and modes must match too.
    void UndoAndCompare() {
        ASSERT_TRUE(run.UndoLast());
        testing::ExpectSameTree(dir / "before", work);
        EXPECT_EQ(Inodes(work), inodesBefore);
    }

    testing::NoticeRecorder notices;
    testing::TempDir dir;
    // Members are built in declaration order, so dir exists before this lambda creates the work
    // folder inside it.
    const std::string work = [this] {
        fs::create_directory(dir / "work");
        return dir / "work";
    }();
    testing::DispatchedRun run;
    std::map<std::string, std::pair<ino_t, mode_t>> inodesBefore;
};

TEST_F(TreeRename, FoldersRenamedFirstTakeTheRowsBelowThemAlongAndUndoGivesTheTreeBack) {
    run.tasks.RegisterRunner<CommonRenameParams>(kTaskCommonRename, RunCommonRenameTask);
    CommonRenameParams params;
    params.newMainName = "item";
    run.Run(kTaskCommonRename, TaskParameters::Of(params), true);
    ExpectNoFailedRow();
    // Every row names its file where it is now, under the renamed folders.
    std::size_t renamed = 0;
    // Each row's stored path must now lie under a folder renamed to item and still exist, which
    // only holds if rows below a renamed folder were updated.
    for (std::size_t row = 0; row < run.store.RowCount(); ++row) {
        const std::string path = run.store.FullPath(row);
        EXPECT_TRUE(path.starts_with(work + "/item")) << path;
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
        renamed += run.store.Place(row).value().name.starts_with("item") ? 1 : 0;
    }
    EXPECT_EQ(renamed, run.store.RowCount());
    // One rename entry per row: every folder and file was renamed by its own entry, and undo
    // replays them all.
    EXPECT_EQ(run.current.Entries<RenameEntry>().size(), run.store.RowCount());
    UndoAndCompare();
}

TEST_F(TreeRename, AFolderMovedByThePathTaskTakesTheRowsBelowItAlong) {
    run.tasks.RegisterRunner<PathTaskParams>(kTaskPathTransfer,
                                             [](RunContext& context, RunRows& rows, const PathTaskParams& params) {
                                                 RunPathTask(context, rows, params, nullptr);
                                             });
    // The target lies outside work, so a folder moved first must carry the rows inside it out of
    // work.
    fs::create_directory(dir / "moved");
    PathTaskParams params;
    params.mode = PathMode::Move;
    params.newFolder = dir / "moved";
    run.Run(kTaskPathTransfer, TaskParameters::Of(params), true);
    ExpectNoFailedRow();
    for (std::size_t row = 0; row < run.store.RowCount(); ++row) {
        const std::string path = run.store.FullPath(row);
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    // Each row moved on its own into the new folder, out of the folder moved before it.
    for (std::size_t row = 0; row < run.store.RowCount(); ++row)
        EXPECT_EQ(run.store.Place(row).value().folder, dir / "moved/");
    // Nothing stays behind in work once every row has moved.
    EXPECT_TRUE(fs::is_empty(work));
    UndoAndCompare();
}

// A case-sensitive replace of "/top" over the whole path also turns "top2" into "T0P2", so every
// row ends up under work + "/T0P".
TEST_F(TreeRename, AFolderMovedByAWholePathReplaceTakesTheRowsBelowItAlong) {
    run.tasks.RegisterRunner<ReplaceParams>(kTaskReplace, RunReplaceTask);
    ReplaceParams params;
    params.wholePath = true;
    params.caseSensitive = true;
    params.findText = "/top";
    params.replacement = "/T0P";
    run.Run(kTaskReplace, TaskParameters::Of(params), true);
    ExpectNoFailedRow();
    for (std::size_t row = 0; row < run.store.RowCount(); ++row) {
        const std::string path = run.store.FullPath(row);
        EXPECT_TRUE(path.starts_with(work + "/T0P")) << path;
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    UndoAndCompare();
}

}  // namespace
}  // namespace varnel
