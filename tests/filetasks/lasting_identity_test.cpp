// Undo after the kernel forgets a file or the medium is mounted again: on a file
// system whose inode numbers do not last (FUSE: exFAT and FAT sticks, SSH shares)
// and on one whose device number does not (btrfs, overlayfs), every task's change
// goes back when the file is as the run left it, and a file the user changed
// since stays. Where numbers last (ext4), a file replaced by another of the same
// size and time stays too. The numbers are rewritten through the platform layer
// (ForgetfulPosix).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "content_run.h"
#include "filetasks/attributes_task.h"
#include "filetasks/content_rewrite.h"
#include "filetasks/download_task.h"
#include "filetasks/file_times_task.h"
#include "runs/recorded_transfer.h"
#include "support/forgetful_posix.h"
#include "support/http_test_server.h"
#include "support/made_names.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::ForgetfulPosix;
using Kind = ForgetfulPosix::Kind;

enum class Task { Rename, Move, Copy, Content, Times, Attributes, Download };
enum class Change {
    None,
    Grown,            // a byte appended: other size and time
    SameSizeAndTime,  // other bytes, the size and modification time put back
    Replaced,         // removed, and another file of the same size and time put there
    // The bytes as the run left them, other times: what a cloud drive's write
    // cache stamps on a file a while after it was closed.
    TimesStamped,
    // Other bytes of the same size, and other times.
    EditedAndStamped,
};

const char* TaskName(Task task) {
    switch (task) {
        case Task::Rename: return "rename";
        case Task::Move: return "move";
        case Task::Copy: return "copy";
        case Task::Content: return "content";
        case Task::Times: return "times";
        case Task::Attributes: return "attributes";
        case Task::Download: return "download";
    }
    return "?";
}

constexpr timespec kOldTime{1600000000, 500000000};
constexpr const char* kBytes = "the picture's bytes";

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void SetTime(const std::string& path, timespec time) {
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

timespec ModifiedOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mtim;
}

// What the user does to the path the run left.
void ChangeAsUser(const std::string& path, Change change) {
    const timespec modified = ModifiedOf(path);
    const std::string bytes = Read(path);
    switch (change) {
        case Change::None: return;
        case Change::Grown: std::ofstream(path, std::ios::binary | std::ios::app) << "!"; return;
        case Change::SameSizeAndTime: {
            std::string other = bytes;
            other[0] = other[0] == 'x' ? 'y' : 'x';
            std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << other;
            SetTime(path, modified);
            return;
        }
        case Change::TimesStamped: SetTime(path, {modified.tv_sec + 2, 0}); return;
        case Change::EditedAndStamped: {
            std::string other = bytes;
            other[0] = other[0] == 'x' ? 'y' : 'x';
            std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << other;
            SetTime(path, {modified.tv_sec + 2, 0});
            return;
        }
        case Change::Replaced: {
            struct stat info {};
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            fs::remove(path);
            std::ofstream(path, std::ios::binary) << std::string(bytes.size(), 'z');
            ASSERT_EQ(::chmod(path.c_str(), info.st_mode & 07777), 0);
            SetTime(path, modified);
            return;
        }
    }
}

struct Case {
    Kind kind;
    Task task;
    Change change;
    bool back;  // whether undo puts the run's change back
};

// One run of `task` on `file` through `os`; the path it left.
std::string RunTask(Task task, testing::ContentRun& run, const testing::TempDir& dir, PosixApi& os) {
    const std::string file = dir / "pic.jpg";
    run.AddRow(dir.Path() + "/", "pic.jpg");
    RunRows rows = run.Rows();
    switch (task) {
        case Task::Rename: {
            std::vector<std::string> newNames = {"holiday.jpg"};
            testing::ApplyMadeNames(*run.run, rows, newNames, os);
            return dir / "holiday.jpg";
        }
        case Task::Move:
        case Task::Copy: {
            const bool copy = task == Task::Copy;
            run.run->Record().Entries<TransferEntry>().copyFlag = copy;
            const std::string target = dir / "album/pic.jpg";
            EXPECT_TRUE(TransferPathRecorded(*run.run, file, target, copy, os).has_value());
            return target;
        }
        case Task::Content:
            RunContentRows(
                *run.run, rows,
                [](const ContentRow&, std::string_view bytes, ContentSink& out) -> std::expected<bool, Error> {
                    std::string upper(bytes);
                    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    if (!out.Write(upper)) return std::unexpected(Error{EIO, "write", ""});
                    return true;
                },
                os);
            return file;
        case Task::Times: {
            FileTimesParams params;
            TimeGroupParams& modified = params.groups[static_cast<std::size_t>(TimeGroup::Modified)];
            modified.setTime = true;
            modified.units = {2001, 2, 3, 4, 5, 6};
            RunFileTimesTask(*run.run, rows, params, os);
            return file;
        }
        case Task::Attributes: RunAttributesTask(*run.run, rows, AttributesParams{1}, os); return file;
        case Task::Download: {
            DownloadParams params;
            params.counterMode = false;
            params.fixedAddresses = testing::SharedHttpTestServer().Url("/sized/19/got.jpg");
            params.folder = dir / "saved/";
            RunRows none(run.store, {});
            RunDownloadTask(*run.run, none, params, nullptr, os);
            return dir / "saved/got.jpg";
        }
    }
    return {};
}

// Whether the file is as it was before the run, at its old path.
bool BackAsBefore(Task task, const testing::TempDir& dir, const std::string& left, mode_t mode) {
    const std::string file = dir / "pic.jpg";
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return false;
    switch (task) {
        case Task::Rename:
        case Task::Move: return !fs::exists(left);
        case Task::Copy: return !fs::exists(left) && Read(file) == kBytes;
        case Task::Content: return Read(file) == kBytes;
        case Task::Times: return info.st_mtim.tv_sec == kOldTime.tv_sec;
        case Task::Attributes: return (info.st_mode & 07777) == mode;
        case Task::Download: return !fs::exists(left) && Read(file) == kBytes;
    }
    return false;
}

TEST(LastingIdentity, UndoAfterTheNumbersMoveKnowsTheRunsFilesAndNoOther) {
    std::vector<Case> cases;
    for (Task task :
         {Task::Rename, Task::Move, Task::Copy, Task::Content, Task::Times, Task::Attributes, Task::Download}) {
        const bool names = task == Task::Rename || task == Task::Move;
        // A rename back never replaces anything: where the numbers last it follows
        // the object whatever was done to it, on FUSE it goes while size and time
        // say it is the run's file.
        cases.push_back({Kind::Fuse, task, Change::None, true});
        cases.push_back({Kind::Fuse, task, Change::Grown, false});
        // Other bytes of the same size and time: only a kept digest or the copy's
        // source tells them; times and modes carry none and go back.
        cases.push_back(
            {Kind::Fuse, task, Change::SameSizeAndTime, names || task == Task::Times || task == Task::Attributes});
        cases.push_back({Kind::Btrfs, task, Change::None, true});
        cases.push_back({Kind::Btrfs, task, Change::Grown, names});
        cases.push_back({Kind::Btrfs, task, Change::Replaced, false});
        cases.push_back({Kind::Ext4, task, Change::Replaced, false});
    }
    // A content the run wrote is told by its bytes where the file system may
    // stamp its own times after the write; where the kernel keeps the file, times
    // set since are the user's.
    // A file a download saved goes by the same rule: its bytes are known; so
    // does a copy that holds its source's bytes.
    for (Task task : {Task::Content, Task::Download, Task::Copy}) {
        cases.push_back({Kind::Fuse, task, Change::TimesStamped, true});
        cases.push_back({Kind::Fuse, task, Change::EditedAndStamped, false});
    }
    cases.push_back({Kind::Btrfs, Task::Content, Change::TimesStamped, false});
    cases.push_back({Kind::Ext4, Task::Content, Change::TimesStamped, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(TaskName(c.task)) + " kind " + std::to_string(static_cast<int>(c.kind)) + " change " +
                     std::to_string(static_cast<int>(c.change)));
        testing::TempDir dir;
        const std::string file = dir / "pic.jpg";
        dir.Write("pic.jpg", kBytes);
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        SetTime(file, kOldTime);
        ForgetfulPosix os(c.kind);
        testing::ContentRun run(dir);
        const std::string left = RunTask(c.task, run, dir, os);
        ASSERT_TRUE(fs::exists(left)) << left;
        ASSERT_TRUE(run.run->FailedPaths().empty());
        os.Forget();
        ChangeAsUser(left, c.change);
        UndoRecord record = run.run->TakeRecord();
        const UndoOutcome outcome = ReplayUndoRecord(record, EveryUndoKindHooks(), os);
        EXPECT_EQ(outcome.failedPaths.empty(), c.back) << ::testing::PrintToString(outcome.failureReasons);
        EXPECT_EQ(BackAsBefore(c.task, dir, left, 0644), c.back);
        if (!c.back) {
            EXPECT_TRUE(fs::exists(left)) << "the user's file stays";
        }
    }
}

}  // namespace
}  // namespace varnel
