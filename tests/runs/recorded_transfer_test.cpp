// A row's transfer that fails tells the row the system's reason for it, and an
// undo of a move that cannot go back names the reason each file stayed: never
// "目标已存在" for a refusal of another kind.
#include "runs/recorded_transfer.h"

#include <filesystem>
#include <string>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/child_probe.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/two_names_of_one_file.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Call = testing::FaultyPosix::Call;
using testing::ExecuteRun;

TEST(RecordedTransfer, AFailedTransferGivesTheSystemsReason) {
    struct Case {
        const char* what;
        bool folder;
        bool copy;
        testing::FaultyPosix::Fault fault;
        const char* failAt;  // the path whose call fails ("" for every call of the kind)
    };
    const Case cases[] = {
        {"file copy, new folder refused", false, true, {Call::Mkdir, EACCES}, "out/new"},
        {"file move, new folder on a read-only file system", false, false, {Call::Mkdir, EROFS}, "out/new"},
        {"file copy, disk full", false, true, {Call::Write, ENOSPC}, ""},
        {"file move, rename refused", false, false, {Call::Renameat2, EACCES}, ""},
        {"folder copy, disk full", true, true, {Call::Write, ENOSPC}, ""},
        {"folder copy, listing fails", true, true, {Call::Readdir, EIO}, ""},
        {"folder move, target folder refused", true, false, {Call::Mkdir, EDQUOT}, "out/new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "out");
        std::string source = dir / "f.txt";
        if (c.folder) {
            source = dir / "src";
            fs::create_directory(source);
            dir.Write("src/f.txt", "content");
        } else {
            dir.Write("f.txt", "content");
        }
        testing::FaultyPosix os;
        if (*c.failAt != '\0') {
            os.FailOn(c.fault.call, c.fault.error, dir / c.failAt);
        } else {
            os.Fail(c.fault);
        }
        ExecuteRun run;
        const auto moved = TransferPathRecorded(run.context, source, dir / "out/new/x", c.copy, os);
        ASSERT_FALSE(moved.has_value());
        EXPECT_EQ(moved.error(), SystemErrorReason(c.fault.error));
        EXPECT_EQ(dir.Read(c.folder ? "src/f.txt" : "f.txt"), "content");
    }
}

// A move whose way back is refused stays where the run put it, with the reason,
// and a later undo brings it back.
TEST(RecordedTransfer, AnUndoRefusedOnItsWayBackSaysWhyAndCanBeTriedAgain) {
    for (const int error : {EACCES, EROFS, EBUSY}) {
        SCOPED_TRACE(SystemErrorReason(error));
        TempDir dir;
        dir.Write("f.txt", "content");
        ASSERT_EQ(::chmod((dir / "f.txt").c_str(), 0640), 0);
        const auto modified = fs::last_write_time(dir / "f.txt") - std::chrono::hours(3);
        fs::last_write_time(dir / "f.txt", modified);
        ExecuteRun run;
        ASSERT_TRUE(TransferPathRecorded(run.context, dir / "f.txt", dir / "out/new/f.txt", false).has_value());
        UndoRecord record = run.context.TakeRecord();
        UndoRecord again = record;

        testing::FaultyPosix os;
        os.Fail(Call::Renameat2, error);
        const UndoOutcome refused = ReplayUndoRecord(record, EveryUndoKindHooks(), os);
        ASSERT_FALSE(refused.failedPaths.empty());
        EXPECT_EQ(refused.failedPaths.front(), dir / "out/new/f.txt");
        EXPECT_EQ(refused.failureReasons.front(), SystemErrorReason(error));
        EXPECT_EQ(dir.Read("out/new/f.txt"), "content");
        EXPECT_FALSE(fs::exists(dir / "f.txt"));

        const UndoOutcome undone = ReplayUndoRecord(again, EveryUndoKindHooks());
        EXPECT_TRUE(undone.failedPaths.empty());
        EXPECT_EQ(dir.Read("f.txt"), "content");
        EXPECT_EQ(fs::status(dir / "f.txt").permissions(), fs::perms(0640));
        EXPECT_EQ(fs::last_write_time(dir / "f.txt"), modified);
        EXPECT_FALSE(fs::exists(dir / "out/new"));
    }
}

// A moved or renamed file this user may not even look at is left where it is with
// "权限不足", not reported as gone or as changed; root's undo then brings it back.
TEST(RecordedTransfer, AnUndoThatMayNotLookAtTheFileSaysPermission) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    dir.Write("moved.txt", "moved");
    fs::create_directory(dir / "renames");
    dir.Write("renames/a.txt", "renamed");
    ExecuteRun run;
    ASSERT_TRUE(TransferPathRecorded(run.context, dir / "moved.txt", dir / "locked/moved.txt", false).has_value());
    UndoRecord record = run.context.TakeRecord();
    fs::rename(dir / "renames/a.txt", dir / "renames/b.txt");
    UndoRecord renames;
    renames.Entries<RenameEntry>().push_back(
        {"b.txt", "a.txt", dir / "renames/", false, ReadPathIdentity(dir / "renames/b.txt").value()});
    for (const char* folder : {"locked", "renames"}) ASSERT_EQ(::chmod((dir / folder).c_str(), 0700), 0);

    const testing::ChildOutcome outcome = testing::RunInChild([&] {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            return 2;
        }
        for (const auto& [copy, path] :
             {std::pair{record, dir / "locked/moved.txt"}, std::pair{renames, dir / "renames/b.txt"}}) {
            UndoRecord mine = copy;
            const UndoOutcome refused = ReplayUndoRecord(mine, EveryUndoKindHooks());
            if (refused.failedPaths.empty() || refused.failedPaths.front() != path) return 3;
            if (refused.failureReasons.front() != "权限不足") return 4;
        }
        return 0;
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(dir.Read("locked/moved.txt"), "moved");
    EXPECT_EQ(dir.Read("renames/b.txt"), "renamed");

    EXPECT_TRUE(ReplayUndoRecord(record, EveryUndoKindHooks()).failedPaths.empty());
    EXPECT_TRUE(ReplayUndoRecord(renames, EveryUndoKindHooks()).failedPaths.empty());
    EXPECT_EQ(dir.Read("moved.txt"), "moved");
    EXPECT_EQ(dir.Read("renames/a.txt"), "renamed");
    EXPECT_FALSE(fs::exists(dir / "locked"));
}

// A folder sent onto a folder of the same name merges into it: the user's own
// files there stay byte and status for byte and status, each file that is there
// already fails by its own path, the rest arrives, and undo takes back exactly
// what came, keeping the folders that were there.
TEST(RecordedTransfer, AFolderOntoAFolderOfTheSameNameMergesAndUndoTakesBackOnlyWhatCame) {
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        TempDir dir;
        fs::create_directories(dir / "src/sub");
        dir.Write("src/new.txt", "new");
        dir.Write("src/both.txt", "ours");
        dir.Write("src/sub/deep.txt", "deep");
        fs::create_directories(dir / "src/fresh");
        dir.Write("src/fresh/f.txt", "fresh");
        fs::create_directories(dir / "out/src/sub");
        dir.Write("out/src/both.txt", "the user's");
        dir.Write("out/src/own.txt", "own");
        fs::create_directories(dir / "empty/src");
        fs::create_directories(dir / "empty-onto");
        ASSERT_EQ(std::system(("cp -a '" + dir / "out" + "' '" + dir / "out-before" + "'").c_str()), 0);
        ASSERT_EQ(std::system(("cp -a '" + dir / "src" + "' '" + dir / "src-before" + "'").c_str()), 0);
        const auto before = testing::FullTreeListing(dir / "out");

        ExecuteRun run;
        run.context.Record().Entries<TransferEntry>().copyFlag = copy;
        const auto merged = TransferPathRecorded(run.context, dir / "src", dir / "out/src", copy);
        // Made in part, not failed: the row is told what arrived and what was left,
        // and the failure log names the file left with its reason.
        ASSERT_TRUE(merged.has_value()) << merged.error();
        EXPECT_TRUE(merged->partial.starts_with("部分完成：已合并 ")) << merged->partial;
        EXPECT_TRUE(merged->partial.ends_with("，留下 1 项：" + dir / "src/both.txt" + "（目标已存在）"))
            << merged->partial;
        EXPECT_EQ(run.context.FailedPaths(), (std::vector<std::string>{dir / "src/both.txt"}));
        EXPECT_EQ(run.context.FailureReasons(), (std::vector<std::string>{SystemErrorReason(EEXIST)}));
        EXPECT_EQ(dir.Read("out/src/both.txt"), "the user's");
        EXPECT_EQ(dir.Read("out/src/new.txt"), "new");
        EXPECT_EQ(dir.Read("out/src/sub/deep.txt"), "deep");
        EXPECT_EQ(dir.Read("out/src/fresh/f.txt"), "fresh");
        EXPECT_EQ(dir.Read("src/both.txt"), "ours");
        EXPECT_EQ(fs::exists(dir / "src/new.txt"), copy);
        // An empty folder onto an empty one is no failure at all.
        EXPECT_TRUE(TransferPathRecorded(run.context, dir / "empty/src", dir / "empty-onto", copy).has_value());

        UndoRecord record = run.context.TakeRecord();
        const UndoOutcome undone = ReplayUndoRecord(record, EveryUndoKindHooks());
        EXPECT_TRUE(undone.failedPaths.empty()) << undone.failedPaths.front() << ": " << undone.failureReasons.front();
        EXPECT_EQ(testing::FullTreeListing(dir / "out"), before);
        EXPECT_EQ(std::system(("diff -r '" + dir / "src-before" + "' '" + dir / "src" + "' >&2").c_str()), 0);
        EXPECT_TRUE(fs::is_directory(dir / "empty-onto"));
    }
}

// A folder merged onto one of the same name on another file system, one of whose
// sources cannot be removed once its copy is made: that copy stays beside its
// source and does not count as arrived, the rest merges, and undo takes the copy
// away and moves the rest back, both folders as they were.
TEST(RecordedTransfer, AMergeThatKeptACopyBesideItsSourceIsUndoneWhole) {
    TempDir dir;
    fs::create_directories(dir / "src");
    dir.Write("src/a.txt", "a");
    dir.Write("src/b.txt", "b");
    fs::create_directories(dir / "other/src");
    dir.Write("other/src/own.txt", "the user's");
    const auto other = testing::FullTreeListing(dir / "other");
    ASSERT_EQ(std::system(("cp -a '" + dir / "src" + "' '" + dir / "src-before" + "'").c_str()), 0);
    testing::FaultyPosix os;
    os.OtherFileSystem(dir / "other");
    os.FailOn(Call::Unlink, EIO, dir / "src/a.txt");
    ExecuteRun run;
    const auto merged = TransferPathRecorded(run.context, dir / "src", dir / "other/src", false, os);
    ASSERT_TRUE(merged.has_value()) << merged.error();
    EXPECT_EQ(merged->partial,
              PartialMergeStatus(1, 1, dir / "src/a.txt", "已复制，但无法删除源文件（读写出错），源文件保留"));
    EXPECT_EQ(dir.Read("src/a.txt"), "a");
    EXPECT_EQ(dir.Read("other/src/a.txt"), "a");
    EXPECT_FALSE(fs::exists(dir / "src/b.txt"));

    UndoRecord record = run.context.TakeRecord();
    const UndoOutcome undone = ReplayUndoRecord(record, EveryUndoKindHooks());
    EXPECT_TRUE(undone.failedPaths.empty()) << undone.failedPaths.front() << ": " << undone.failureReasons.front();
    EXPECT_EQ(testing::FullTreeListing(dir / "other"), other);
    EXPECT_EQ(std::system(("diff -r '" + dir / "src-before" + "' '" + dir / "src" + "' >&2").c_str()), 0);
}

// A folder copy whose folder held two names of one file is undone whole: removing
// the first name moves the other's change time, and that is the undo's own doing.
TEST(RecordedTransfer, UndoOfAFolderCopyWithTwoNamesOfOneFileRemovesBoth) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(testing::MakeTwoNamesOfOneFile(dir, "a"));
    ExecuteRun run;
    run.context.Record().Entries<TransferEntry>().copyFlag = true;
    ASSERT_TRUE(TransferPathRecorded(run.context, dir / "src", dir / "copy", true).has_value());
    struct stat info {};
    ASSERT_EQ(::stat((dir / "copy/inner/b.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 2u);
    UndoRecord record = run.context.TakeRecord();
    const UndoOutcome undone = ReplayUndoRecord(record, EveryUndoKindHooks());
    EXPECT_TRUE(undone.failedPaths.empty()) << undone.failedPaths.front() << ": " << undone.failureReasons.front();
    EXPECT_FALSE(fs::exists(dir / "copy"));
    EXPECT_EQ(dir.Read("src/inner/b.txt"), "a");
}

// A folder holding two names of one file, moved onto a folder of the same name
// on another file system and undone: each name goes back on its own entry, and
// the second comes back as a second name of the first, as `mv` back keeps them.
TEST(RecordedTransfer, UndoOfAMoveAcrossKeepsTwoNamesOfOneFileOneFile) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(testing::MakeTwoNamesOfOneFile(dir, "a"));
    ::chmod((dir / "src/a.txt").c_str(), 0604);
    fs::create_directories(dir / "other/src");
    ASSERT_EQ(std::system(("cp -a '" + dir / "src" + "' '" + dir / "src-before" + "'").c_str()), 0);
    testing::TwoFileSystemsPosix os(dir / "other/");
    ExecuteRun run;
    (void)TransferPathRecorded(run.context, dir / "src", dir / "other/src", false, os);
    struct stat first {};
    struct stat second {};
    ASSERT_EQ(::stat((dir / "other/src/a.txt").c_str(), &first), 0);
    ASSERT_EQ(::stat((dir / "other/src/inner/b.txt").c_str(), &second), 0);
    ASSERT_EQ(first.st_ino, second.st_ino);
    ASSERT_FALSE(fs::exists(dir / "src/a.txt"));
    UndoRecord record = run.context.TakeRecord();
    const UndoOutcome undone = ReplayUndoRecord(record, EveryUndoKindHooks(), os);
    EXPECT_TRUE(undone.failedPaths.empty()) << undone.failedPaths.front() << ": " << undone.failureReasons.front();
    ASSERT_EQ(::stat((dir / "src/a.txt").c_str(), &first), 0);
    ASSERT_EQ(::stat((dir / "src/inner/b.txt").c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(first.st_nlink, 2u);
    EXPECT_EQ(first.st_mode & 07777, 0604u);
    EXPECT_FALSE(fs::exists(dir / "other/src/a.txt"));
    EXPECT_FALSE(fs::exists(dir / "other/src/inner/b.txt"));
    EXPECT_EQ(std::system(("diff -r '" + dir / "src-before" + "' '" + dir / "src" + "' >&2").c_str()), 0);
}

}  // namespace
}  // namespace varnel
