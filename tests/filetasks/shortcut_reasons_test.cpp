// A shortcut write that fails at any step (the status, the temporary file, the
// write, sync, close or rename) gives the system's reason for that step and
// leaves the shortcut byte for byte, with its mode, as it was; a row of the
// shortcut task shows and logs that reason.
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "content_run.h"
#include "filetasks/shortcut_file.h"
#include "filetasks/shortcut_task.h"
#include "lnk_fixtures.h"
#include "runs/rename_step.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using Call = testing::FaultyPosix::Call;

const testing::FaultyPosix::Fault kWriteFaults[] = {
    {Call::Stat, EACCES},  {Call::Stat, EIO},     {Call::Open, EACCES},   {Call::Open, ENOSPC},
    {Call::Write, ENOSPC}, {Call::Write, EDQUOT}, {Call::Fsync, EIO},     {Call::Close, EIO},
    {Call::Rename, EROFS}, {Call::Rename, EBUSY}, {Call::Rename, EACCES},
};

std::size_t EntryCount(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::string FaultName(const testing::FaultyPosix::Fault& fault) {
    return std::to_string(static_cast<int>(fault.call)) + ": " + SystemErrorReason(fault.error);
}

TEST(ShortcutReasons, AFailedPropertyWriteGivesItsReasonAndKeepsTheFile) {
    const struct {
        const char* name;
        std::string bytes;
    } shortcuts[] = {
        {"w.lnk", lnk_fixtures::WindowsLink()},
        {"a.url", "[InternetShortcut]\r\nURL=https://example.org/\r\n"},
    };
    for (const auto& shortcut : shortcuts) {
        for (const auto& fault : kWriteFaults) {
            SCOPED_TRACE(std::string(shortcut.name) + " " + FaultName(fault));
            testing::TempDir dir;
            dir.Write(shortcut.name, shortcut.bytes);
            ASSERT_EQ(::chmod((dir / shortcut.name).c_str(), 0640), 0);
            std::string path = dir / shortcut.name;
            ShortcutProperties properties;
            ASSERT_TRUE(ReadShortcutProperties(path, properties));
            properties.targetPath = "https://example.com/changed";
            properties.description = "changed";
            testing::FaultyPosix os;
            os.Fail(fault);
            const auto saved = WriteShortcutProperties(path, properties, os);
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error().code, fault.error);
            EXPECT_EQ(FailureReason(saved.error()), SystemErrorReason(fault.error));
            EXPECT_EQ(dir.Read(shortcut.name), shortcut.bytes);
            EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
            EXPECT_EQ(EntryCount(dir.Path()), 1u);  // no temporary left
            EXPECT_FALSE(WriteShortcutProperties(path, properties, os));
            EXPECT_EQ(dir.Read(shortcut.name), shortcut.bytes);
        }
    }
}

// A shortcut with a second name is written where it lies: a write that fails puts
// the old bytes back under both names, and says why.
TEST(ShortcutReasons, AFailedWriteOfAHardLinkedShortcutKeepsBothNamesWhole) {
    const std::string original = lnk_fixtures::WindowsLink();
    const testing::FaultyPosix::Fault faults[] = {
        {Call::Open, EACCES}, {Call::Fsync, EIO}, {Call::Fsync, ENOSPC}, {Call::Close, EIO}, {Call::Ftruncate, EIO},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(FaultName(fault));
        testing::TempDir dir;
        dir.Write("w.lnk", original);
        ASSERT_EQ(::link((dir / "w.lnk").c_str(), (dir / "other.lnk").c_str()), 0);
        struct stat before {};
        ASSERT_EQ(::stat((dir / "w.lnk").c_str(), &before), 0);
        std::string path = dir / "w.lnk";
        ShortcutProperties properties;
        ASSERT_TRUE(ReadShortcutProperties(path, properties));
        // Shorter than before, so that the file is cut to its new end.
        properties.description.clear();
        properties.arguments.clear();
        properties.workingDirectory.clear();
        testing::FaultyPosix os;
        // The shortcut is read first: the fault starts with its write.
        os.FailAfter(fault.call, fault.error, fault.call == Call::Open ? 2 : 0);
        const auto saved = WriteShortcutProperties(path, properties, os);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(FailureReason(saved.error()), SystemErrorReason(fault.error));
        for (const char* name : {"w.lnk", "other.lnk"}) {
            EXPECT_EQ(dir.Read(name), original) << name;
            struct stat after {};
            ASSERT_EQ(::stat((dir / name).c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << name;
        }
    }
}

TEST(ShortcutReasons, AFailedNewShortcutGivesItsReasonAndLeavesNothing) {
    for (const auto& fault : kWriteFaults) {
        if (fault.call == Call::Stat) continue;  // a new file has no status to read
        SCOPED_TRACE(FaultName(fault));
        testing::TempDir dir;
        testing::FaultyPosix os;
        // A new file is put in place without replacing anything: not by a rename.
        os.Fail(fault.call == Call::Rename ? Call::Renameat2 : fault.call, fault.error);
        const auto made = CreateLnkShortcut(dir / "new.lnk", "/bin", nullptr, nullptr, nullptr, os);
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(FailureReason(made.error()), SystemErrorReason(fault.error));
        EXPECT_EQ(EntryCount(dir.Path()), 0u);
    }
    testing::TempDir dir;
    dir.Write("taken.lnk", "mine");
    const auto taken = CreateLnkShortcut(dir / "taken.lnk", "/bin");
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(FailureReason(taken.error()), "目标已存在");
    EXPECT_EQ(dir.Read("taken.lnk"), "mine");
}

// The row says why (a status or open that fails already fails the reading of the
// shortcut), the shortcut keeps its bytes, mode and times, and nothing is recorded; the same change without the fault
// goes through and undoes whole.
TEST(ShortcutReasons, AShortcutRowThatFailsSaysWhyAndAWorkingRunUndoesWhole) {
    const std::string original = lnk_fixtures::WindowsLink();
    for (const auto& fault : kWriteFaults) {
        SCOPED_TRACE(FaultName(fault));
        testing::TempDir dir;
        dir.Write("w.lnk", original);
        ASSERT_EQ(::chmod((dir / "w.lnk").c_str(), 0640), 0);
        const timespec times[2] = {{1'000'000'000, 5}, {1'000'000'000, 7}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "w.lnk").c_str(), times, 0), 0);
        ShortcutTaskParams params;
        params.description = "changed";

        testing::ContentRun failing(dir);
        failing.AddRow(dir.Path(), "w.lnk");
        RunRows failingRows = failing.Rows();
        testing::FaultyPosix os;
        os.Fail(fault);
        RunShortcutPropertiesTask(*failing.run, failingRows, params, os);
        const std::string reason = SystemErrorReason(fault.error);
        EXPECT_EQ(failing.Status(0), std::string(kStatusFailed) + " " + reason);
        ASSERT_EQ(failing.run->FailureReasons().size(), 1u);
        EXPECT_EQ(failing.run->FailureReasons().front(), reason);
        EXPECT_EQ(dir.Read("w.lnk"), original);
        EXPECT_TRUE(failing.run->TakeRecord().Entries<ShortcutEntry>().empty());

        testing::ContentRun working(dir);
        working.AddRow(dir.Path(), "w.lnk");
        RunRows workingRows = working.Rows();
        RunShortcutPropertiesTask(*working.run, workingRows, params);
        ASSERT_EQ(working.Status(0), kStatusDone);
        ASSERT_NE(dir.Read("w.lnk"), original);
        UndoRecord record = working.run->TakeRecord();
        UndoHooks hooks = EveryUndoKindHooks();
        EXPECT_TRUE(ReplayUndoRecord(record, hooks).failedPaths.empty());
        EXPECT_EQ(dir.Read("w.lnk"), original);
        struct stat after {};
        ASSERT_EQ(::stat((dir / "w.lnk").c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(after.st_mtim.tv_sec, 1'000'000'000);
        EXPECT_EQ(after.st_mtim.tv_nsec, 7);
    }
}

}  // namespace
}  // namespace varnel
