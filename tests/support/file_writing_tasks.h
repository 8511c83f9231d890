// The four tasks that write into a user's files where they lie (a content
// replace, an ID3 tag write, the times task, the read-only mark), each with
// parameters that change a text file `doc.txt` and a song `tune.mp3`, for tests
// that run every such writer on one medium and undo it. Their runners go through
// the platform layer a test gives (a fault model), or the system's; a fixture
// runs them on a folder `card/` through such a model.
#pragma once

#include <filesystem>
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
#include "platform/posix_api.h"
#include "runs/task_table.h"
#include "support/dispatched_run.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_spool.h"
#include "utilities/attribute_names.h"

namespace varnel::testing {

// One writer's run: what it is, its task and parameters, the names it lists.
struct FileWritingCase {
    const char* what;
    int task;
    TaskParameters parameters;
    std::vector<std::string> names;
};

// A song with a version 2.3 title "Old", some frames and a version 1 block.
inline std::string FileWritingSong() {
    return TagV2(3, 0, FrameV23("TIT2", std::string("\0Old", 4))) + MpegFrames(8) + Id3v1Block("old", 1, 17);
}

// Each writer in turn: "colour" replaced in doc.txt, the song's title set to
// `title` in both versions, both files' modification time set, both marked
// read-only.
inline std::vector<FileWritingCase> FileWritingCases(const std::string& title) {
    ContentReplaceParams replace;
    replace.findText = "colour";
    replace.replaceText = "color";
    TagEditParams tags;
    tags.title = title;
    tags.writeV1 = true;
    tags.writeV2 = true;
    FileTimesParams times;
    TimeGroupParams& modified = times.groups[static_cast<std::size_t>(TimeGroup::Modified)];
    modified.setTime = true;
    modified.units = {2001, 2, 3, 4, 5, 6};
    AttributesParams readOnly;
    readOnly.attributes = kAttributeReadOnly;
    return {
        {"content", kTaskContentReplace, TaskParameters::Of(replace), {"doc.txt"}},
        {"tags", kTaskId3Write, TaskParameters::Of(tags), {"tune.mp3"}},
        {"times", kTaskFileTimes, TaskParameters::Of(times), {"doc.txt", "tune.mp3"}},
        {"attributes", kTaskAttributes, TaskParameters::Of(readOnly), {"doc.txt", "tune.mp3"}},
    };
}

// The four writers' runners, their calls through `os`.
inline void RegisterFileWritingRunners(TaskRegistry& tasks, PosixApi& os = SystemPosix()) {
    tasks.RegisterRunner<ContentReplaceParams>(kTaskContentReplace,
                                               [&os](RunContext& run, RunRows& rows, const ContentReplaceParams& p) {
                                                   RunContentReplaceTask(run, rows, p, os);
                                               });
    tasks.RegisterRunner<TagEditParams>(kTaskId3Write, [&os](RunContext& run, RunRows& rows, const TagEditParams& p) {
        RunTagWriteTask(run, rows, p, os);
    });
    tasks.RegisterRunner<FileTimesParams>(
        kTaskFileTimes,
        [&os](RunContext& run, RunRows& rows, const FileTimesParams& p) { RunFileTimesTask(run, rows, p, os); });
    tasks.RegisterRunner<AttributesParams>(
        kTaskAttributes,
        [&os](RunContext& run, RunRows& rows, const AttributesParams& p) { RunAttributesTask(run, rows, p, os); });
}

// The four writers run on `card/doc.txt` and `card/tune.mp3` (both of an old
// time) through the platform model `Os`, and undone through it.
template <typename Os>
struct FileWritingRun : ::testing::Test {
    void SetUp() override {
        std::filesystem::create_directories(folder);
        RegisterFileWritingRunners(d.tasks, os);
        Write("doc.txt", "colour\ncolour\n");
        Write("tune.mp3", FileWritingSong());
    }
    void Write(const std::string& name, const std::string& bytes) {
        dir.Write("card/" + name, bytes);
        const timespec times[2] = {{1600000000, 500000000}, {1600000000, 500000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder + name).c_str(), times, 0), 0);
    }
    // Listed as a load lists them: each known to be no symbolic link.
    void List(const std::vector<std::string>& names) {
        d.store.Clear();
        RowFacts facts;
        facts.kindRead = true;
        for (const std::string& name : names) d.store.AppendRow(folder, name, facts, 0);
    }
    // An execute run; each row's status.
    std::vector<std::string> Run(int task, TaskParameters parameters) {
        d.Run(task, std::move(parameters), true);
        return ColumnCells(d.store, ListColumn::Preview);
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
    DispatchedRun d{&spool};
    Os os;
};

}  // namespace varnel::testing
