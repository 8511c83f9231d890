// A run acts only on the objects the user listed: someone who can write the
// listed files' folder swaps a listed file for a link to a private file outside
// the list, or the folder for a link to another folder, after the load, after a
// preview, or while the run goes on. Driven through the dispatcher as the window
// runs a task.
#include <filesystem>
#include <functional>
#include <map>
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
#include "support/dispatched_run.h"
#include "support/pipe_swap.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "utilities/attribute_names.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

enum class Swapped { File, Folder };
enum class When { AfterLoad, AfterPreview, MidRun };

constexpr const char* kLinkReason = "文件已被替换为链接";
constexpr const char* kFolderReason = "所在文件夹已被替换";

// The shared folder "work" with the listed a.txt and b.txt; "outside" with a
// private victim and files of the same names, none of them listed.
struct SwapScene {
    SwapScene() : spool(dir / ".spool"), d(&spool) {
        fs::create_directories(work);
        fs::create_directories(outside);
        for (const char* name : {"a.txt", "b.txt"}) {
            dir.Write(std::string("work/") + name, std::string(name) + " listed content\n");
            dir.Write(std::string("outside/") + name, std::string(name) + " other folder's\n");
            ::chmod((outside + "/" + name).c_str(), 0600);
        }
        dir.Write("outside/victim", "private\n");
        ::chmod((outside + "/victim").c_str(), 0600);
        RunControl loading;
        EXPECT_TRUE(loading.TryBegin(TaskKind::ListLoad));
        ListLoad load(d.store, {}, loading);
        EXPECT_TRUE(load.LoadPaths({work + "/a.txt", work + "/b.txt"}, true));
        loading.End();
    }
    // What another user does to the shared folder, and how it is put back.
    void Swap(Swapped what) {
        if (what == Swapped::File) {
            fs::rename(work + "/b.txt", dir / "b.aside");
            fs::create_symlink(outside + "/victim", work + "/b.txt");
        } else {
            fs::rename(work, dir / "work.aside");
            fs::create_directory_symlink(outside, work);
        }
    }
    void PutBack(Swapped what) {
        if (what == Swapped::File) {
            fs::remove(work + "/b.txt");
            fs::rename(dir / "b.aside", work + "/b.txt");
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

struct TaskCase {
    const char* name;
    int number;
    // Registers the task's runner over `os`, keeping the reasons it failed rows for.
    std::function<void(testing::DispatchedRun&, PosixApi*&, std::vector<std::string>&)> enter;
    TaskParameters parameters;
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
    return {
        {"content replace", kTaskContentReplace,
         Enter<ContentReplaceParams>(kTaskContentReplace, &RunContentReplaceTask), TaskParameters::Of(replace)},
        {"times", kTaskFileTimes, Enter<FileTimesParams>(kTaskFileTimes, &RunFileTimesTask), TaskParameters::Of(times)},
        {"attributes", kTaskAttributes, Enter<AttributesParams>(kTaskAttributes, &RunAttributesTask),
         TaskParameters::Of(attributes)},
        {"split", kTaskSplit,
         Enter<SplitParams>(kTaskSplit, [](RunContext& run, RunRows& rows, const SplitParams& p,
                                           PosixApi& os) { RunFileSplitTask(run, rows, p, nullptr, os); }),
         TaskParameters::Of(split)},
    };
}

TEST(ListedSwap, NothingOutsideTheListedObjectsChangesAndUndoPutsBackWhatTheRunDid) {
    for (const TaskCase& task : Tasks()) {
        for (const Swapped swapped : {Swapped::File, Swapped::Folder}) {
            for (const When when : {When::AfterLoad, When::AfterPreview, When::MidRun}) {
                SCOPED_TRACE(std::string(task.name) + (swapped == Swapped::File ? " file" : " folder") + " when " +
                             std::to_string(static_cast<int>(when)));
                SwapScene scene;
                const auto outsideBefore = testing::FullTreeListing(scene.outside);
                const auto workBefore = testing::FullTreeListing(scene.work);
                PosixApi* os = &SystemPosix();
                std::vector<std::string> reasons;
                task.enter(scene.d, os, reasons);
                // Mid-run: as the run opens b.txt, after a.txt is done.
                testing::SwapsAtNthLook swapping(
                    "b.txt", 1, [&] { scene.Swap(swapped); }, testing::SwapsAtNthLook::kOpenat);
                if (when == When::AfterPreview) scene.d.Run(task.number, task.parameters, false);
                if (when == When::MidRun) {
                    os = &swapping;
                } else {
                    scene.Swap(swapped);
                }
                scene.d.Run(task.number, task.parameters, true);

                EXPECT_EQ(testing::FullTreeListing(scene.outside), outsideBefore);
                // The rows the swap met failed with its reason; a folder held before
                // the swap is the one worked in, but a task that goes on by path
                // (a content rewrite, a split's pieces beside their source) stops.
                std::vector<std::string> expected;
                if (swapped == Swapped::File) expected = {kLinkReason};
                if (swapped == Swapped::Folder && when != When::MidRun) expected = {kFolderReason, kFolderReason};
                if (swapped == Swapped::Folder && when == When::MidRun &&
                    (task.number == kTaskSplit || task.number == kTaskContentReplace)) {
                    expected = {kFolderReason};
                }
                EXPECT_EQ(reasons, expected);

                scene.PutBack(swapped);
                if (!scene.d.history.empty()) {
                    EXPECT_TRUE(scene.d.UndoLast());
                }
                EXPECT_EQ(testing::FullTreeListing(scene.work), workBefore);
            }
        }
    }
}

}  // namespace
}  // namespace varnel
