// Undo through the run dispatcher lets go of its spool as soon as it is over:
// the files it gives back are the very objects the run found, each with the links
// it had, and the spool folder holds nothing more.
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "filetasks/content_insert.h"
#include "filetasks/file_task_numbers.h"
#include "filetasks/split_task.h"
#include "support/dispatched_run.h"
#include "support/temp_dir.h"
#include "undo/undo_spool.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Every file of the tree: inode, link count and bytes.
using Listing = std::map<std::string, std::tuple<ino_t, nlink_t, std::string>>;

// Lists the regular files under folder, keyed by path relative to it. lstat keeps symbolic links
// out, and the bytes are read through dir, so folder must lie inside it.
Listing ListFiles(const testing::TempDir& dir, const std::string& folder) {
    Listing listing;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const std::string name = fs::relative(entry.path(), folder).string();
        listing[name] = {info.st_ino, info.st_nlink, dir.Read(fs::relative(entry.path(), dir.Path()).string())};
    }
    return listing;
}

// A restore that wrote the bytes into new files would change the inode or link count in the
// listing, so both runs must give back the original objects.
TEST(UndoSpoolRelease, RestoredFilesHaveTheirOwnLinksAndTheSpoolIsEmpty) {
    const struct {
        const char* what;
        int task;
        TaskParameters parameters;
    } runs[] = {
        {"content insert", kTaskContentInsert,
         TaskParameters::Of(ContentInsertParams{InsertType::Head, 0, "", "added "})},
        {"split deleting its source", kTaskSplit,
         TaskParameters::Of(SplitParams{SplitType::PieceCount, 2, "", false, kDefaultSplitTemplate, true, false})},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        testing::TempDir dir;
        const std::string work = dir / "work";
        fs::create_directories(work);
        dir.Write("work/a.txt", "first file\n");
        dir.Write("work/b.txt", "second file\n");
        // The hard link gives b.txt and b-too.txt one inode with a link count of 2, which the undo
        // must keep.
        fs::create_hard_link(work + "/b.txt", work + "/b-too.txt");
        const Listing before = ListFiles(dir, work);

        UndoSpool spool(dir / "spool");
        testing::DispatchedRun d(&spool);
        d.tasks.RegisterRunner<ContentInsertParams>(
            kTaskContentInsert, [](RunContext& run, RunRows& rows, const ContentInsertParams& params) {
                RunContentInsertTask(run, rows, params);
            });
        d.tasks.RegisterRunner<SplitParams>(kTaskSplit, [](RunContext& run, RunRows& rows, const SplitParams& params) {
            RunFileSplitTask(run, rows, params);
        });
        // Only a.txt and b.txt are listed; b-too.txt is reached only through its shared inode.
        d.store.AppendRow(work, "a.txt", {}, 0);
        d.store.AppendRow(work, "b.txt", {}, 0);
        d.Run(r.task, r.parameters, true);
        ASSERT_TRUE(d.dispatcher.LastFailures().empty());
        ASSERT_EQ(d.history.size(), 1u);
        // The run must change the tree, or the comparison after the undo would prove nothing.
        ASSERT_NE(ListFiles(dir, work), before);

        EXPECT_TRUE(d.UndoLast());
        EXPECT_EQ(ListFiles(dir, work), before);
        // The spool folder may be removed or left empty, but no file may stay in it.
        EXPECT_TRUE(!fs::exists(dir / "spool") || fs::is_empty(dir / "spool"));
    }
}

}  // namespace
}  // namespace varnel
