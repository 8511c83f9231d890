// A run puts the user's files only into the folders it made or found for them:
// someone who can write the folder above swaps the folder a move, copy or create
// fills for a symbolic link to another folder, before the run or while it goes
// on. Driven through the dispatcher as the window runs a task. And what a run
// makes from a user's file is never more readable than that file.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filetasks/create_task.h"
#include "filetasks/file_task_numbers.h"
#include "filetasks/path_task.h"
#include "filetasks/split_task.h"
#include "support/dispatched_run.h"
#include "support/pipe_swap.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "undo/undo_spool.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

enum class Task { Move, Copy, Create, Split };
enum class When { BeforeExecute, MidRun };

constexpr const char* kReplacedReason = "目标文件夹已被替换";
constexpr const char* kForeignLinkReason = "目标文件夹路径中含有其他用户的链接";
constexpr int kRows = 6;
// Mid-run, the swap comes while the third row is worked: after its folder was
// checked, before its file goes (a split's as it opens the row's file, before
// its pieces' folder is checked).
constexpr int kSwapRow = 3;

// The listed files f1..f6 in "work"; "out" is a folder others can write, where
// the run makes "new" for them; "victim" another folder, with a private file
// and a file of a listed name.
struct DestinationScene {
    DestinationScene() {
        fs::create_directories(work);
        fs::create_directories(out);
        fs::create_directories(victim);
        ::chmod(out.c_str(), 01777);
        for (int i = 1; i <= kRows; ++i) dir.Write("work/" + Name(i), Name(i) + " content\n");
        dir.Write("victim/secret", "private\n");
        ::chmod((victim + "/secret").c_str(), 0600);
        dir.Write("victim/f5", "the victim's own f5\n");
        for (int i = 1; i <= kRows; ++i) d.store.AppendRow(work, Name(i), {}, 0);
    }
    static std::string Name(int i) { return "f" + std::to_string(i); }

    // Another user's link where the run's folder is (or is to be made), the folder
    // the run made put aside.
    void Swap() {
        if (fs::exists(made)) fs::rename(made, aside);
        fs::create_directory_symlink(victim, made);
        ::lchown(made.c_str(), 4242, 4242);
    }
    void PutBack() {
        fs::remove(made);
        if (fs::exists(aside)) fs::rename(aside, made);
    }

    testing::TempDir dir;
    const std::string work = dir / "work";
    const std::string out = dir / "out";
    const std::string made = out + "/new";
    const std::string aside = dir / "new.aside";
    const std::string victim = dir / "victim";
    testing::DispatchedRun d;
};

TEST(DestinationSwap, NothingLandsInTheOtherFolderAndUndoTakesBackWhatTheRunDid) {
    for (const Task task : {Task::Move, Task::Copy, Task::Create, Task::Split}) {
        for (const When when : {When::BeforeExecute, When::MidRun}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(task)) + " when " + std::to_string(static_cast<int>(when)));
            DestinationScene scene;
            const auto victimBefore = testing::FullTreeListing(scene.victim);
            const auto workBefore = testing::FullTreeListing(scene.work);
            // The third row's source looked at (move, copy, split), or its new file made (create).
            const std::string met = task == Task::Create ? "p" + std::to_string(kSwapRow) : scene.Name(kSwapRow);
            testing::SwapsAtNthLook swapping(met, 1, [&] { scene.Swap(); });
            PosixApi& os = when == When::MidRun ? static_cast<PosixApi&>(swapping) : SystemPosix();
            std::vector<std::string> reasons;
            int number = kTaskPathTransfer;
            TaskParameters parameters;
            if (task == Task::Create) {
                number = kTaskCreate;
                CreateTaskParams params;
                params.method = CreateMethod::AbsolutePaths;
                for (int i = 1; i <= kRows; ++i) params.absolutePaths.push_back(scene.made + "/p" + std::to_string(i));
                parameters = TaskParameters::Of(params);
                scene.d.tasks.RegisterRunner<CreateTaskParams>(
                    number, [&](RunContext& run, RunRows& rows, const CreateTaskParams& p) {
                        RunCreateTask(run, rows, p, nullptr, os);
                        if (run.IsExecute()) reasons = run.FailureReasons();
                    });
            } else if (task == Task::Split) {
                number = kTaskSplit;
                SplitParams params;
                params.splitType = SplitType::ByteSize;
                params.position = 4;
                params.useCustomPath = true;
                params.customPath = scene.made + "/#主名_*.txt";
                parameters = TaskParameters::Of(params);
                scene.d.tasks.RegisterRunner<SplitParams>(number,
                                                          [&](RunContext& run, RunRows& rows, const SplitParams& p) {
                                                              RunFileSplitTask(run, rows, p, nullptr, os);
                                                              if (run.IsExecute()) reasons = run.FailureReasons();
                                                          });
            } else {
                PathTaskParams params;
                params.mode = task == Task::Move ? PathMode::Move : PathMode::Copy;
                params.newFolder = scene.made;
                parameters = TaskParameters::Of(params);
                scene.d.tasks.RegisterRunner<PathTaskParams>(
                    number, [&](RunContext& run, RunRows& rows, const PathTaskParams& p) {
                        RunPathTask(run, rows, p, nullptr, os);
                        if (run.IsExecute()) reasons = run.FailureReasons();
                    });
            }
            scene.d.Run(number, parameters, false);
            if (when == When::BeforeExecute) scene.Swap();
            scene.d.Run(number, parameters, true);

            EXPECT_EQ(testing::FullTreeListing(scene.victim), victimBefore);
            // Before: every row refuses the planted link. Mid-run: the row being
            // worked goes on into the folder held (a split's row fails), every
            // later one fails.
            const int done = task == Task::Split ? kSwapRow - 1 : kSwapRow;
            const std::vector<std::string> expected = when == When::BeforeExecute
                                                          ? std::vector<std::string>(kRows, kForeignLinkReason)
                                                          : std::vector<std::string>(kRows - done, kReplacedReason);
            EXPECT_EQ(reasons, expected);
            if (when == When::MidRun) {
                for (int i = 1; i <= done; ++i) {
                    const std::string name = task == Task::Create  ? "p" + std::to_string(i)
                                             : task == Task::Split ? scene.Name(i) + "_1.txt"
                                                                   : scene.Name(i);
                    EXPECT_TRUE(fs::exists(scene.aside + "/" + name)) << name;
                }
            }

            scene.PutBack();
            if (!scene.d.history.empty()) {
                EXPECT_TRUE(scene.d.UndoLast());
            }
            EXPECT_EQ(testing::FullTreeListing(scene.work), workBefore);
            EXPECT_FALSE(fs::exists(scene.made));
            EXPECT_EQ(testing::FullTreeListing(scene.victim), victimBefore);
        }
    }
}

// A link owned by the user, or by the owner of the folder it stands in, or in a
// folder nobody else can write, is the user's own road: a move follows it, as
// `mv` does.
TEST(DestinationSwap, TheUsersOwnLinkIsFollowed) {
    DestinationScene scene;
    ::chmod(scene.out.c_str(), 0755);
    fs::create_directory_symlink(scene.victim, scene.made);
    ::lchown(scene.made.c_str(), 4242, 4242);
    PathTaskParams params;
    params.mode = PathMode::Move;
    params.newFolder = scene.made;
    std::vector<std::string> reasons;
    scene.d.tasks.RegisterRunner<PathTaskParams>(kTaskPathTransfer,
                                                 [&](RunContext& run, RunRows& rows, const PathTaskParams& p) {
                                                     RunPathTask(run, rows, p);
                                                     if (run.IsExecute()) reasons = run.FailureReasons();
                                                 });
    scene.d.Run(kTaskPathTransfer, TaskParameters::Of(params), true);
    // The victim's own f5 is never replaced.
    EXPECT_EQ(reasons, std::vector<std::string>{"新路径已存在"});
    EXPECT_EQ(scene.dir.Read("victim/f5"), "the victim's own f5\n");
    EXPECT_EQ(scene.dir.Read("victim/f1"), "f1 content\n");
}

// A listed file swapped for a link to a private file is moved, copied and renamed
// as the link itself, as `mv` and `cp -a` do: the private file's bytes go nowhere.
TEST(DestinationSwap, AListedFileSwappedForALinkTravelsAsTheLink) {
    for (const PathMode mode : {PathMode::Move, PathMode::Copy}) {
        DestinationScene scene;
        fs::remove(scene.work + "/f1");
        fs::create_symlink(scene.victim + "/secret", scene.work + "/f1");
        const auto victimBefore = testing::FullTreeListing(scene.victim);
        PathTaskParams params;
        params.mode = mode;
        params.newFolder = scene.made;
        scene.d.tasks.RegisterRunner<PathTaskParams>(
            kTaskPathTransfer,
            [](RunContext& run, RunRows& rows, const PathTaskParams& p) { RunPathTask(run, rows, p); });
        scene.d.Run(kTaskPathTransfer, TaskParameters::Of(params), true);
        EXPECT_TRUE(fs::is_symlink(scene.made + "/f1"));
        EXPECT_EQ(fs::read_symlink(scene.made + "/f1"), scene.victim + "/secret");
        EXPECT_EQ(testing::FullTreeListing(scene.victim), victimBefore);
        EXPECT_TRUE(scene.d.UndoLast());
        EXPECT_TRUE(fs::is_symlink(scene.work + "/f1"));
        EXPECT_FALSE(fs::exists(scene.made));
    }
}

// Every mode a file is created with, and every mode given to one afterwards.
class RecordsModes : public PosixApi {
public:
    int Open(const char* path, int flags, mode_t mode) override {
        return Made(PosixApi::Open(path, flags, mode), flags, mode);
    }
    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        return Made(PosixApi::Openat(dirFd, path, flags, mode), flags, mode);
    }
    int Fchmod(int fd, mode_t mode) override {
        given.push_back(mode);
        return PosixApi::Fchmod(fd, mode);
    }
    std::vector<mode_t> created;  // as found right after the creation
    std::vector<mode_t> given;

private:
    int Made(int fd, int flags, mode_t) {
        struct stat info {};
        if (fd >= 0 && (flags & O_CREAT) != 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            created.push_back(info.st_mode & 07777);
        }
        return fd;
    }
};

// A copy of a private file is private from its creation to its end; so is what
// the undo keeps of a file's old content.
TEST(DestinationSwap, CopiesOfAPrivateFileAndTheUndoSpoolAreNeverMoreReadable) {
    DestinationScene scene;
    ::chmod((scene.work + "/f1").c_str(), 0600);
    scene.d.store.Clear();
    scene.d.store.AppendRow(scene.work, "f1", {}, 0);
    RecordsModes os;
    PathTaskParams params;
    params.mode = PathMode::Copy;
    params.newFolder = scene.made;
    scene.d.tasks.RegisterRunner<PathTaskParams>(
        kTaskPathTransfer,
        [&os](RunContext& run, RunRows& rows, const PathTaskParams& p) { RunPathTask(run, rows, p, nullptr, os); });
    scene.d.Run(kTaskPathTransfer, TaskParameters::Of(params), true);
    ASSERT_FALSE(os.created.empty());
    for (const mode_t mode : os.created) EXPECT_EQ(mode & 077, 0u) << std::oct << mode;
    for (const mode_t mode : os.given) EXPECT_EQ(mode & 077, 0u) << std::oct << mode;
    struct stat copy {};
    ASSERT_EQ(::stat((scene.made + "/f1").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 07777, 0600u);

    RecordsModes spoolOs;
    UndoSpool spool(scene.dir / "spool", spoolOs);
    ASSERT_TRUE(spool.StoreCopyOf(scene.work + "/f2").has_value());
    ASSERT_TRUE(spool.Store("old content").has_value());
    ASSERT_EQ(spoolOs.created.size(), 2u);
    for (const mode_t mode : spoolOs.created) EXPECT_EQ(mode, 0600u) << std::oct << mode;
    struct stat folder {};
    ASSERT_EQ(::stat((scene.dir / "spool").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace varnel
