// The tasks that write a user's files, on a cloud drive whose write cache stamps
// its own times on a file an earlier write left, at any moment after the writer
// closed it: between a task's look at a file and its write, the file's times
// move while its bytes stay. Each task tells that by the bytes and writes. The
// write cache is played through the platform layer
// (WriteCachePosix), its file system shown as FUSE.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "filetasks/attributes_task.h"
#include "filetasks/content_replace.h"
#include "filetasks/file_task_numbers.h"
#include "filetasks/file_times_task.h"
#include "id3/id3_fixtures.h"
#include "id3/id3_task_numbers.h"
#include "id3/tag_write.h"
#include "support/dispatched_run.h"
#include "support/file_writing_tasks.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"
#include "support/write_cache_posix.h"
#include "undo/undo_spool.h"
#include "utilities/attribute_names.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A write cache where another program changes a byte of one file (its size kept)
// while a task makes the file's new content: at the task's first open of any
// file for writing (its temporary, or the file itself for a write in place).
class ChangedWhileWritten : public testing::WriteCachePosix {
public:
    std::string edited;  // the file another program changes once, or none

    int Open(const char* path, int flags, mode_t mode) override {
        Edit(flags);
        return WriteCachePosix::Open(path, flags, mode);
    }
    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        Edit(flags);
        return WriteCachePosix::Openat(dirFd, path, flags, mode);
    }

private:
    void Edit(int flags) {
        if (edited.empty() || (flags & O_ACCMODE) == O_RDONLY) return;
        const std::string path = std::exchange(edited, {});
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        char byte = 0;
        file.seekg(1);
        file.get(byte);
        file.seekp(1);
        file.put(static_cast<char>(byte ^ 0x20));
    }
};

using WriteCacheRun = testing::FileWritingRun<ChangedWhileWritten>;

// Every file waits to be written back, as after an earlier write: each task's
// look and write see other times, the same bytes. Every row is done, and each
// undo, once the cache is written back, gives back every byte and mode.
TEST_F(WriteCacheRun, EveryWriterTellsStampedTimesByTheBytes) {
    const std::string before = dir / "before";
    testing::CopyTreeAside(folder, before);
    for (const testing::FileWritingCase& c : testing::FileWritingCases("New")) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"doc.txt", "tune.mp3"}) os.Waiting(folder + name);
        List(c.names);
        EXPECT_EQ(Run(c.task, c.parameters), std::vector<std::string>(c.names.size(), "√"));
        EXPECT_NE(testing::TreeState(before), testing::TreeState(folder));
        // Written back before the undo, as the mount tests let rclone do.
        os.Settle();
        EXPECT_EQ(Undo(), std::vector<std::string>{});
        // The cache's own stamps are the times the run found; bytes and modes are
        // as before.
        for (const char* name : {"doc.txt", "tune.mp3"}) {
            EXPECT_TRUE(dir.Read(std::string("before/") + name) == dir.Read(std::string("card/") + name)) << name;
            EXPECT_EQ(testing::TreeState(before)[name].mode, testing::TreeState(folder)[name].mode) << name;
        }
    }
}

// Another program changes a byte (the size kept) while the task makes the new
// content: the row fails with the reason, nothing is recorded, and the file
// keeps that program's bytes.
TEST_F(WriteCacheRun, BytesAnotherProgramChangedAreStillRefused) {
    ContentReplaceParams replace;
    replace.findText = "colour";
    replace.replaceText = "color";
    TagEditParams tags;
    tags.title = "New";
    tags.writeV1 = true;
    tags.writeV2 = true;
    struct Case {
        const char* name;
        int task;
        TaskParameters parameters;
        const char* reason;
    };
    const Case cases[] = {
        {"doc.txt", kTaskContentReplace, TaskParameters::Of(replace), "文件在编辑时被其他程序改变"},
        {"tune.mp3", kTaskId3Write, TaskParameters::Of(tags), "文件在编辑时被其他程序改变"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os.Waiting(folder + c.name);
        os.edited = folder + c.name;
        std::string changed = dir.Read(std::string("card/") + c.name);
        changed[1] = static_cast<char>(changed[1] ^ 0x20);
        List({c.name});
        EXPECT_EQ(Run(c.task, c.parameters), std::vector<std::string>{std::string("× ") + c.reason});
        EXPECT_TRUE(dir.Read(std::string("card/") + c.name) == changed) << "the other program's bytes stay";
        EXPECT_TRUE(d.history.empty());
    }
}

}  // namespace
}  // namespace varnel
