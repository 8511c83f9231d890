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

struct WriteCacheRun : ::testing::Test {
    void SetUp() override {
        fs::create_directories(folder);
        d.tasks.RegisterRunner<ContentReplaceParams>(
            kTaskContentReplace, [this](RunContext& run, RunRows& rows, const ContentReplaceParams& p) {
                RunContentReplaceTask(run, rows, p, os);
            });
        d.tasks.RegisterRunner<TagEditParams>(
            kTaskId3Write,
            [this](RunContext& run, RunRows& rows, const TagEditParams& p) { RunTagWriteTask(run, rows, p, os); });
        d.tasks.RegisterRunner<FileTimesParams>(
            kTaskFileTimes,
            [this](RunContext& run, RunRows& rows, const FileTimesParams& p) { RunFileTimesTask(run, rows, p, os); });
        d.tasks.RegisterRunner<AttributesParams>(
            kTaskAttributes,
            [this](RunContext& run, RunRows& rows, const AttributesParams& p) { RunAttributesTask(run, rows, p, os); });
        Write("doc.txt", "colour\ncolour\n");
        Write("tune.mp3", testing::TagV2(3, 0, testing::FrameV23("TIT2", std::string("\0Old", 4))) +
                              testing::MpegFrames(8) + testing::Id3v1Block("old", 1, 17));
    }
    void Write(const std::string& name, const std::string& bytes) {
        dir.Write("card/" + name, bytes);
        const timespec times[2] = {{1600000000, 500000000}, {1600000000, 500000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder + name).c_str(), times, 0), 0);
    }
    void List(const std::vector<std::string>& names) {
        d.store.Clear();
        for (const std::string& name : names) d.store.AppendRow(folder, name, RowFacts{}, 0);
    }
    std::vector<std::string> Run(int task, TaskParameters parameters) {
        d.Run(task, std::move(parameters), true);
        return testing::ColumnCells(d.store, ListColumn::Preview);
    }
    // Undoes the newest run: each path undo left alone, with why.
    std::vector<std::string> Undo() {
        auto record = TakeUndoRecord(d.history);
        if (!record) return {"nothing to undo"};
        const UndoOutcome outcome = ReplayUndoRecord(*record, EveryUndoKindHooks(), os);
        std::vector<std::string> left;
        for (std::size_t i = 0; i < outcome.failedPaths.size(); ++i) {
            left.push_back(outcome.failedPaths[i] + ": " + outcome.failureReasons[i]);
        }
        return left;
    }

    TempDir dir;
    const std::string folder = dir / "card/";
    TempDir spoolFolder;
    UndoSpool spool{spoolFolder / "spool"};
    testing::DispatchedRun d{&spool};
    ChangedWhileWritten os;
};

// Every file waits to be written back, as after an earlier write: each task's
// look and write see other times, the same bytes. Every row is done, and each
// undo, once the cache is written back, gives back every byte and mode.
TEST_F(WriteCacheRun, EveryWriterTellsStampedTimesByTheBytes) {
    const std::string before = dir / "before";
    testing::CopyTreeAside(folder, before);
    ContentReplaceParams replace;
    replace.findText = "colour";
    replace.replaceText = "color";
    TagEditParams tags;
    tags.title = "New";
    tags.writeV1 = true;
    tags.writeV2 = true;
    FileTimesParams times;
    TimeGroupParams& modified = times.groups[static_cast<std::size_t>(TimeGroup::Modified)];
    modified.setTime = true;
    modified.units = {2001, 2, 3, 4, 5, 6};
    AttributesParams readOnly;
    readOnly.attributes = kAttributeReadOnly;
    struct Case {
        const char* what;
        int task;
        TaskParameters parameters;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"content", kTaskContentReplace, TaskParameters::Of(replace), {"doc.txt"}},
        {"tags", kTaskId3Write, TaskParameters::Of(tags), {"tune.mp3"}},
        {"times", kTaskFileTimes, TaskParameters::Of(times), {"doc.txt", "tune.mp3"}},
        {"attributes", kTaskAttributes, TaskParameters::Of(readOnly), {"doc.txt", "tune.mp3"}},
    };
    for (const Case& c : cases) {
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
