// A run acts only on the objects the user listed: someone who can write the
// listed files' folder swaps a listed file for a link to a private file outside
// the list, or the folder for a link to another folder, after the load, after a
// preview, while the run goes on, or between a task's look at a file and its
// write; or, there, swaps the file for another regular file. Driven through the dispatcher as the window runs a task.
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filelist/list_load.h"
#include "filetasks/attributes_task.h"
#include "filetasks/content_replace.h"
#include "filetasks/file_task_numbers.h"
#include "filetasks/file_times_task.h"
#include "filetasks/split_task.h"
#include "id3/id3_task_numbers.h"
#include "id3/tag_write.h"
#include "support/dispatched_run.h"
#include "support/pipe_swap.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "utilities/attribute_names.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

enum class Swapped { File, Folder, OtherFile };
enum class When { AfterLoad, AfterPreview, MidRun, BeforeWrite };

constexpr const char* kLinkReason = "文件已被替换为链接";
constexpr const char* kFolderReason = "所在文件夹已被替换";

// The shared folder "work" with the listed a.mp3 and b.mp3 (with `secondNames`,
// each with a second name there, which a rewrite keeps by writing the file in
// place); "outside" with a private victim and files of the same names, none of
// them listed.
struct SwapScene {
    explicit SwapScene(bool secondNames = false) : spool(dir / ".spool"), d(&spool) {
        fs::create_directories(work);
        fs::create_directories(outside);
        for (const char* name : {"a.mp3", "b.mp3"}) {
            dir.Write(std::string("work/") + name, std::string(name) + " listed content\n");
            dir.Write(std::string("outside/") + name, std::string(name) + " other folder's\n");
            ::chmod((outside + "/" + name).c_str(), 0600);
            if (secondNames) fs::create_hard_link(work + "/" + name, work + "/" + name + ".again");
        }
        dir.Write("outside/victim", "private\n");
        ::chmod((outside + "/victim").c_str(), 0600);
        RunControl loading;
        EXPECT_TRUE(loading.TryBegin(TaskKind::ListLoad));
        ListLoad load(d.store, {}, loading);
        EXPECT_TRUE(load.LoadPaths({work + "/a.mp3", work + "/b.mp3"}, true));
        loading.End();
    }
    // What another user does to the shared folder, and how it is put back.
    void Swap(Swapped what) {
        if (what == Swapped::OtherFile) {
            fs::rename(work + "/b.mp3", dir / "b.aside");
            fs::rename(outside + "/b.mp3", work + "/b.mp3");
        } else if (what == Swapped::File) {
            fs::rename(work + "/b.mp3", dir / "b.aside");
            fs::create_symlink(outside + "/victim", work + "/b.mp3");
        } else {
            fs::rename(work, dir / "work.aside");
            fs::create_directory_symlink(outside, work);
        }
    }
    void PutBack(Swapped what) {
        if (what == Swapped::OtherFile) {
            fs::rename(work + "/b.mp3", outside + "/b.mp3");
            fs::rename(dir / "b.aside", work + "/b.mp3");
        } else if (what == Swapped::File) {
            fs::remove(work + "/b.mp3");
            fs::rename(dir / "b.aside", work + "/b.mp3");
        } else {
            fs::remove(work);
            fs::rename(dir / "work.aside", work);
        }
    }

    testing::TempDir dir;
    const std::string work = dir / "work";
    const std::string outside = dir / "outside";
    UndoSpool spool;
    testing::DispatchedRun d;
};

// FullTreeListing with the inode numbers left out: every byte, name, mode and
// time, for a task whose undo gives them back through a new file.
std::map<std::string, std::string> ListingBesidesInodes(const std::string& folder) {
    auto listing = testing::FullTreeListing(folder);
    for (auto& [name, entry] : listing) entry = std::regex_replace(entry, std::regex(" ino [0-9]+"), "");
    return listing;
}

struct TaskCase {
    const char* name;
    int number;
    // Registers the task's runner over `os`, keeping the reasons it failed rows for.
    std::function<void(testing::DispatchedRun&, PosixApi*&, std::vector<std::string>&)> enter;
    TaskParameters parameters;
    // Which call (SwapsAtNthLook's) on a row's file, by its name in its folder,
    // begins the write after the task's look at it: the kind and which one; none
    // where the look is the write's own open.
    unsigned writeCall = 0;
    int writeNth = 0;
    // Why the write fails where another file took the name after the look.
    const char* changedReason = "";
    // Whether its undo gives back the very objects (a tag's undo writes the old
    // bytes back through a new file, as its write did).
    bool undoKeepsObjects = true;
    // Whether the listed files have second names (SwapScene).
    bool secondNames = false;
};

template <typename Params, typename Runner>
std::function<void(testing::DispatchedRun&, PosixApi*&, std::vector<std::string>&)> Enter(int number, Runner runner) {
    return [number, runner](testing::DispatchedRun& d, PosixApi*& os, std::vector<std::string>& reasons) {
        d.tasks.RegisterRunner<Params>(number,
                                       [&os, &reasons, runner](RunContext& run, RunRows& rows, const Params& p) {
                                           runner(run, rows, p, *os);
                                           if (run.IsExecute()) reasons = run.FailureReasons();
                                       });
    };
}

std::vector<TaskCase> Tasks() {
    FileTimesParams times;
    times.groups[static_cast<std::size_t>(TimeGroup::Modified)] = {true, {2001, 2, 3, 4, 5, 6}};
    AttributesParams attributes;
    attributes.attributes = kAttributeReadOnly;
    SplitParams split;
    split.splitType = SplitType::ByteSize;
    split.position = 4;
    split.deleteSource = true;
    ContentReplaceParams replace;
    replace.findText = "content";
    replace.replaceText = "CONTENT";
    TagEditParams tags;
    tags.title = "Listed";
    tags.writeV1 = true;
    tags.writeV2 = true;
    return {
        {"content replace", kTaskContentReplace,
         Enter<ContentReplaceParams>(kTaskContentReplace, &RunContentReplaceTask), TaskParameters::Of(replace),
         testing::SwapsAtNthLook::kLstat, 1, "文件在编辑时被其他程序改变"},
        // A file of two names is written in place: opened again by its name in
        // its folder for the write, after the look.
        {"content replace in place", kTaskContentReplace,
         Enter<ContentReplaceParams>(kTaskContentReplace, &RunContentReplaceTask), TaskParameters::Of(replace),
         testing::SwapsAtNthLook::kOpenat, 2, "文件在编辑时被其他程序改变", true, true},
        {"times", kTaskFileTimes, Enter<FileTimesParams>(kTaskFileTimes, &RunFileTimesTask), TaskParameters::Of(times)},
        {"attributes", kTaskAttributes, Enter<AttributesParams>(kTaskAttributes, &RunAttributesTask),
         TaskParameters::Of(attributes)},
        {"split", kTaskSplit,
         Enter<SplitParams>(kTaskSplit, [](RunContext& run, RunRows& rows, const SplitParams& p,
                                           PosixApi& os) { RunFileSplitTask(run, rows, p, nullptr, os); }),
         TaskParameters::Of(split), testing::SwapsAtNthLook::kLstat, 1, "文件在编辑时被其他程序改变"},
        // The file is read for its tags, then opened again for the ID3v2 write.
        {"tags", kTaskId3Write, Enter<TagEditParams>(kTaskId3Write, &RunTagWriteTask), TaskParameters::Of(tags),
         testing::SwapsAtNthLook::kOpenat, 2, "文件在读取后已被改变", false},
    };
}

TEST(ListedSwap, NothingOutsideTheListedObjectsChangesAndUndoPutsBackWhatTheRunDid) {
    for (const TaskCase& task : Tasks()) {
        for (const Swapped swapped : {Swapped::File, Swapped::Folder, Swapped::OtherFile}) {
            for (const When when : {When::AfterLoad, When::AfterPreview, When::MidRun, When::BeforeWrite}) {
                // Another file put at the name before the run looks is the file it finds.
                if (when != When::BeforeWrite && swapped == Swapped::OtherFile) continue;
                if (when == When::BeforeWrite && task.writeNth == 0) continue;
                SCOPED_TRACE(std::string(task.name) + " swap " + std::to_string(static_cast<int>(swapped)) + " when " +
                             std::to_string(static_cast<int>(when)));
                SwapScene scene(task.secondNames);
                const auto outsideBefore = testing::FullTreeListing(scene.outside);
                const auto workBefore = testing::FullTreeListing(scene.work);
                const auto workBesidesInodes = ListingBesidesInodes(scene.work);
                PosixApi* os = &SystemPosix();
                std::vector<std::string> reasons;
                task.enter(scene.d, os, reasons);
                // Mid-run: as the run opens b.mp3, after a.mp3 is done; or as it
                // opens b.mp3 again to write it, after its look.
                const bool beforeWrite = when == When::BeforeWrite;
                testing::SwapsAtNthLook swapping(
                    "b.mp3", beforeWrite ? task.writeNth : 1, [&] { scene.Swap(swapped); },
                    beforeWrite ? task.writeCall : testing::SwapsAtNthLook::kOpenat);
                if (when == When::AfterPreview) {
                    scene.d.Run(task.number, task.parameters, false);
                    EXPECT_EQ(testing::FullTreeListing(scene.work), workBefore);
                }
                if (when == When::MidRun || when == When::BeforeWrite) {
                    os = &swapping;
                } else {
                    scene.Swap(swapped);
                }
                scene.d.Run(task.number, task.parameters, true);

                // The rows the swap met failed with its reason; a folder held before
                // the swap is the one worked in, but a task that goes on by path
                // (a content rewrite, a split's pieces beside their source) stops;
                // another file at the name after the look is not the file read.
                std::vector<std::string> expected;
                if (swapped == Swapped::File) expected = {kLinkReason};
                if (swapped == Swapped::OtherFile) expected = {task.changedReason};
                const bool midRun = when == When::MidRun || when == When::BeforeWrite;
                if (swapped == Swapped::Folder && !midRun) expected = {kFolderReason, kFolderReason};
                if (swapped == Swapped::Folder && when == When::MidRun &&
                    (task.number == kTaskSplit || task.number == kTaskContentReplace)) {
                    expected = {kFolderReason};
                }
                EXPECT_EQ(reasons, expected);

                scene.PutBack(swapped);
                // Nothing outside the listed objects changed: the link's target, nor
                // another file put at a listed name (back where it came from now).
                EXPECT_EQ(testing::FullTreeListing(scene.outside), outsideBefore);
                // The row the run met before the swap, or beside it, is done.
                if (swapped != Swapped::Folder || midRun) {
                    EXPECT_NE(ListingBesidesInodes(scene.work), workBesidesInodes);
                }
                if (!scene.d.history.empty()) {
                    EXPECT_TRUE(scene.d.UndoLast());
                }
                if (task.undoKeepsObjects) {
                    EXPECT_EQ(testing::FullTreeListing(scene.work), workBefore);
                } else {
                    EXPECT_EQ(ListingBesidesInodes(scene.work), workBesidesInodes);
                }
            }
        }
    }
}

}  // namespace
}  // namespace varnel
