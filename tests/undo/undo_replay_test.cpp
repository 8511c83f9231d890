#include "undo/undo_replay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "fileops/copy_move.h"
#include "naming/common_name.h"
#include "platform/dos_attributes.h"
#include "renames/rename_task.h"
#include "runs/transfer_settings.h"
#include "support/faulty_posix.h"
#include "support/made_names.h"
#include "support/metadata_tree.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"
#include "undo/identity_reader.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TransferTo;

// An execute run over rows of `folder`, each handed its new name; its record.
UndoRecord Execute(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& renames,
                   RunSettings settings = {}) {
    RowStore store;
    for (const auto& [from, to] : renames) store.AppendRow(folder, from, {}, 0);
    RunControl control;
    control.TryBegin(TaskKind::Execute);
    RunContext run(RunMode::Execute, 1, std::move(settings), control);
    RunRows rows(store, store.RowIds());
    std::vector<std::string> newNames;
    for (const auto& [from, to] : renames) newNames.push_back(to);
    // The step puts the last identities into the record as it ends.
    testing::ApplyMadeNames(run, rows, newNames);
    return run.TakeRecord();
}

struct Undone {
    UndoOutcome outcome;
    std::vector<std::string> readded;
};

Undone Undo(UndoRecord& record, UndoHooks hooks = EveryUndoKindHooks()) {
    Undone undone;
    hooks.readd = [&](const std::string& path, std::optional<bool>) { undone.readded.push_back(path); };
    undone.outcome = ReplayUndoRecord(record, hooks);
    return undone;
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UndoReplay, NewestRecordFirstAcrossTwoRuns) {
    TempDir dir;
    dir.Write("a", "a");
    std::vector<UndoRecord> history;
    history.push_back(Execute(dir.Path(), {{"a", "b"}}));
    history.push_back(Execute(dir.Path(), {{"b", "c"}}));
    ASSERT_TRUE(fs::exists(dir / "c"));

    auto newest = TakeUndoRecord(history);
    ASSERT_TRUE(newest);
    Undone undone = Undo(*newest);
    EXPECT_EQ(undone.outcome.kind, &kRenameUndoKind);
    EXPECT_EQ(undone.readded, (std::vector<std::string>{dir / "b"}));
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"b"}));
    ASSERT_EQ(history.size(), 1u);

    auto first = TakeUndoRecord(history, 1);
    ASSERT_TRUE(first);
    Undo(*first);
    EXPECT_EQ(dir.Read("a"), "a");
    EXPECT_TRUE(history.empty());
    EXPECT_FALSE(TakeUndoRecord(history));
}

TEST(UndoReplay, RecordNumbersOutOfRangeTakeNothing) {
    std::vector<UndoRecord> history(2);
    history[0].Entries<RenameEntry>().push_back({"b", "a", "/x/"});
    EXPECT_FALSE(TakeUndoRecord(history, 3));
    EXPECT_FALSE(TakeUndoRecord(history, -1));
    EXPECT_EQ(history.size(), 2u);
    auto oldest = TakeUndoRecord(history, 1);
    ASSERT_TRUE(oldest);
    EXPECT_EQ(oldest->Entries<RenameEntry>().size(), 1u);
}

TEST(UndoReplay, ChainsAndSwapsComeBackWhole) {
    TempDir dir;
    dir.Write("a", "A");
    dir.Write("b", "B");
    // A chain in one run: b to c, then a to b.
    UndoRecord chain = Execute(dir.Path(), {{"b", "c"}, {"a", "b"}});
    ASSERT_EQ(chain.Entries<RenameEntry>().size(), 2u);
    Undone undone = Undo(chain);
    EXPECT_TRUE(undone.outcome.failedPaths.empty());
    EXPECT_EQ(dir.Read("a"), "A");
    EXPECT_EQ(dir.Read("b"), "B");

    // A swap through a spare name, as three renames: a to t, b to a, t to b.
    UndoRecord swap = Execute(dir.Path(), {{"a", "t"}});
    UndoRecord second = Execute(dir.Path(), {{"b", "a"}});
    UndoRecord third = Execute(dir.Path(), {{"t", "b"}});
    swap.Entries<RenameEntry>().insert(swap.Entries<RenameEntry>().end(), second.Entries<RenameEntry>().begin(),
                                       second.Entries<RenameEntry>().end());
    swap.Entries<RenameEntry>().insert(swap.Entries<RenameEntry>().end(), third.Entries<RenameEntry>().begin(),
                                       third.Entries<RenameEntry>().end());
    ASSERT_EQ(dir.Read("a"), "B");
    undone = Undo(swap);
    EXPECT_TRUE(undone.outcome.failedPaths.empty());
    EXPECT_EQ(undone.outcome.restored, 3u);
    EXPECT_EQ(dir.Read("a"), "A");
    EXPECT_EQ(dir.Read("b"), "B");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"a", "b"}));
}

TEST(UndoReplay, VanishedAndTakenNamesAreReported) {
    TempDir dir;
    dir.Write("a", "a");
    dir.Write("x", "x");
    UndoRecord record = Execute(dir.Path(), {{"a", "b"}, {"x", "y"}});
    fs::remove(dir / "b");    // the renamed file is gone since
    dir.Write("x", "new x");  // and the old name of the other is taken again
    Undone undone = Undo(record);
    EXPECT_EQ(undone.outcome.failedPaths, (std::vector<std::string>{dir / "y", dir / "b"}));
    EXPECT_TRUE(undone.readded.empty());
    EXPECT_EQ(dir.Read("x"), "new x");
    EXPECT_EQ(dir.Read("y"), "x");
}

TEST(UndoReplay, TransferUndoDeletesOnlyWhatTheRunMade) {
    TempDir dir;
    dir.Write("x.txt", "x");
    dir.Write("y.txt", "y");
    fs::create_directory(dir / "out");
    ::chmod((dir / "x.txt").c_str(), 0444);  // its copy is read-only too, and goes all the same
    UndoRecord record = Execute(dir.Path(), {{"x.txt", "x.txt"}, {"y.txt", "y.txt"}}, TransferTo(dir / "out/new/"));
    ASSERT_EQ(record.Entries<TransferEntry>().size(), 2u);
    ASSERT_EQ(fs::status(dir / "out/new/x.txt").permissions(), fs::status(dir / "x.txt").permissions());
    dir.Write("out/new/y.txt", "changed since");  // a changed copy is not the run's any more
    dir.Write("out/new/mine.txt", "added later");
    Undone undone = Undo(record);
    EXPECT_FALSE(fs::exists(dir / "out/new/x.txt"));
    EXPECT_EQ(dir.Read("out/new/y.txt"), "changed since");
    EXPECT_EQ(dir.Read("out/new/mine.txt"), "added later");
    EXPECT_EQ(undone.outcome.failedPaths, (std::vector<std::string>{dir / "out/new/y.txt", dir / "out/new"}));
    EXPECT_EQ(undone.readded, (std::vector<std::string>{dir / "y.txt", dir / "x.txt"}));
    EXPECT_EQ(dir.Read("x.txt"), "x");

    // Cleared up, the created folders go innermost first; the folder that was there stays.
    UndoRecord clean = Execute(dir.Path(), {{"x.txt", "x.txt"}}, TransferTo(dir / "out/a/b/"));
    ASSERT_EQ(clean.Entries<TransferEntry>().createdFolders.size(), 2u);
    undone = Undo(clean);
    EXPECT_TRUE(undone.outcome.failedPaths.empty());
    EXPECT_FALSE(fs::exists(dir / "out/a"));
    EXPECT_TRUE(fs::exists(dir / "out"));
}

TEST(UndoReplay, FolderCopyUndoKeepsFilesAddedLater) {
    TempDir dir;
    fs::create_directories(dir / "tree/sub");
    dir.Write("tree/a", "a");
    dir.Write("tree/sub/b", "b");
    UndoRecord record = Execute(dir.Path(), {{"tree", "copy"}}, TransferTo(dir / "out/"));
    ASSERT_TRUE(fs::exists(dir / "out/copy/sub/b"));
    dir.Write("out/copy/sub/later", "mine");
    Undone undone = Undo(record);
    EXPECT_EQ(Listing(dir / "out"), (std::vector<std::string>{"copy", "copy/sub", "copy/sub/later"}));
    EXPECT_EQ(undone.outcome.failedPaths,
              (std::vector<std::string>{dir / "out/copy/sub", dir / "out/copy", dir / "out"}));
    EXPECT_EQ(Listing(dir / "tree"), (std::vector<std::string>{"a", "sub", "sub/b"}));
}

// A tree moved to another file system and moved back by undo is as it was: modes
// of private and read-only folders, owners, times, links, xattrs, and the two
// names of one file. Once through a tmpfs where one can be mounted, once with
// the crossing made by the platform layer.
TEST(UndoReplay, ATreeMovedToAnotherFileSystemComesBackWhole) {
    TempDir dir;
    const testing::ScopedTmpfs tmpfs(dir / "mnt");
    testing::TwoFileSystems halves(dir);
    struct Case {
        const char* what;
        std::string home;
        std::string away;
        PosixApi* os;
    };
    std::vector<Case> cases = {{"halves", halves.first + "tree", halves.second + "new/tree", &halves}};
    if (tmpfs.mounted) {
        cases.push_back({"tmpfs", dir / "mnt/tree", dir / "disk/tree", &SystemPosix()});
    } else {
        std::cerr << "no tmpfs could be mounted here: only the crossing the platform layer makes is tried\n";
    }
    for (const Case& c : cases) {
        testing::MakeMetadataTree(c.home);
        const auto before = testing::FullListing(c.home);
        UndoRecord record;
        record.Entries<TransferEntry>().copyFlag = false;
        std::vector<std::string> created;
        std::vector<std::string> failed;
        ASSERT_TRUE(CopyOrMovePath(c.home, c.away, false, created, failed, *c.os)) << c.what;
        AppendCreatedPaths(record.Entries<TransferEntry>().createdFolders, created);
        record.Entries<TransferEntry>().push_back({c.away, c.home, ReadPathIdentity(c.away).value()});
        testing::ExpectSameListing(before, c.away, c.what);
        const UndoOutcome outcome = ReplayUndoRecord(record, EveryUndoKindHooks(), *c.os);
        EXPECT_TRUE(outcome.failedPaths.empty()) << c.what;
        EXPECT_FALSE(fs::exists(c.away)) << c.what;
        testing::ExpectSameListing(before, c.home, c.what);
    }
}

TEST(UndoReplay, MovedPathsGoBackWithoutReplacing) {
    TempDir dir;
    dir.Write("m1", "1");
    dir.Write("m2", "2");
    dir.Write("m3", "3");
    UndoRecord record;
    record.Entries<TransferEntry>().copyFlag = false;
    for (const char* name : {"m1", "m2", "m3"}) {
        std::vector<std::string> created;
        std::vector<std::string> failed;
        const std::string target = dir / ("moved/" + std::string(name));
        ASSERT_TRUE(CopyOrMovePath(dir / name, target, false, created, failed));
        AppendCreatedPaths(record.Entries<TransferEntry>().createdFolders, created);
        record.Entries<TransferEntry>().push_back({target, dir / name, ReadPathIdentity(target).value()});
    }
    dir.Write("m2", "someone else's");
    // The moved file replaced since by another of its name: that one is not the run's to move.
    dir.Write("other", "the user's");
    fs::rename(dir / "other", dir / "moved/m3");
    Undone undone = Undo(record);
    EXPECT_EQ(dir.Read("m1"), "1");
    EXPECT_EQ(dir.Read("m2"), "someone else's");
    EXPECT_EQ(dir.Read("moved/m2"), "2");
    EXPECT_FALSE(fs::exists(dir / "m3"));
    EXPECT_EQ(dir.Read("moved/m3"), "the user's");
    EXPECT_EQ(undone.readded, (std::vector<std::string>{dir / "m1"}));
    EXPECT_EQ(undone.outcome.failedPaths,
              (std::vector<std::string>{dir / "moved/m3", dir / "moved/m2", dir / "moved"}));
}

TEST(UndoReplay, SplitSourceComesBackBeforeItsPiecesGo) {
    TempDir dir;
    TempDir spoolDir;
    UndoSpool spool(spoolDir / "undo");
    const auto makeSplit = [&](const std::string& source, const std::string& content) {
        SplitEntry entry;
        entry.sourcePath = dir / source;
        entry.sourceBytes = spool.Store(content).value();
        std::vector<std::string> created;
        EXPECT_TRUE(MakeFolderChain(dir / (source + ".parts/"), created).has_value());
        AppendCreatedPaths(entry.createdFolders, created);
        for (int i = 1; i <= 2; ++i) {
            const std::string piece = source + ".parts/" + std::to_string(i);
            dir.Write(piece, content.substr(static_cast<std::size_t>(i - 1) * 3, 3));
            AppendCreatedPaths(entry.pieceFiles, {dir / piece});
        }
        return entry;
    };
    UndoRecord record;
    record.Entries<SplitEntry>().push_back(makeSplit("s.bin", "abcdef"));
    record.Entries<SplitEntry>().push_back(makeSplit("t.bin", "uvwxyz"));
    dir.Write("t.bin", "a new t.bin");  // its place is taken: its pieces are all that is left
    Undone undone = Undo(record);
    EXPECT_EQ(dir.Read("s.bin"), "abcdef");
    EXPECT_FALSE(fs::exists(dir / "s.bin.parts"));
    EXPECT_EQ(dir.Read("t.bin"), "a new t.bin");
    EXPECT_EQ(dir.Read("t.bin.parts/1"), "uvw");
    EXPECT_EQ(undone.outcome.failedPaths, (std::vector<std::string>{dir / "t.bin"}));
    EXPECT_EQ(undone.readded, (std::vector<std::string>{dir / "s.bin"}));
    EXPECT_TRUE(record.Entries<SplitEntry>()[0].pieceFiles.empty());
    EXPECT_EQ(record.Entries<SplitEntry>()[1].pieceFiles.size(), 2u);
}

// A removed source written back from the spool whose close fails may not hold
// its bytes: it goes again and is named with the close's reason; its pieces stay.
TEST(UndoReplay, ASourceWrittenBackWhoseCloseFailsIsNotKept) {
    TempDir dir;
    TempDir spoolDir;
    UndoSpool spool(spoolDir / "undo");
    SplitEntry entry;
    entry.sourcePath = dir / "s.bin";
    entry.sourceBytes = spool.Store("abcdef").value();
    dir.Write("s.bin.1", "abc");
    AppendCreatedPaths(entry.pieceFiles, {dir / "s.bin.1"});
    UndoRecord record;
    record.Entries<SplitEntry>().push_back(std::move(entry));
    testing::FaultyPosix os;
    os.Fail(testing::FaultyPosix::Call::Close, EIO);
    const UndoOutcome outcome = ReplayUndoRecord(record, EveryUndoKindHooks(), os);
    EXPECT_FALSE(fs::exists(dir / "s.bin"));
    EXPECT_EQ(dir.Read("s.bin.1"), "abc");
    EXPECT_EQ(outcome.failedPaths, std::vector<std::string>{dir / "s.bin"});
    EXPECT_EQ(outcome.failureReasons, std::vector<std::string>{SystemErrorReason(EIO)});
}

// An undone record keeps no data in the spool, restored or not: it is never
// replayed again.
TEST(UndoReplay, TheSpoolOfAnUndoneRecordIsFreed) {
    TempDir dir;
    TempDir spoolDir;
    UndoSpool spool(spoolDir / "undo");
    dir.Write("kept.txt", "written");
    dir.Write("edited.txt", "the user's edit");
    UndoRecord record;
    record.Entries<ContentEntry>().push_back({dir / "kept.txt", spool.Store("old one").value(), 7,
                                              ContentDigest("written"), std::nullopt,
                                              ReadObjectIdentity(dir / "kept.txt").value()});
    record.Entries<ContentEntry>().push_back({dir / "edited.txt", spool.Store("old two").value(), 7,
                                              ContentDigest("written"), std::nullopt,
                                              ReadObjectIdentity(dir / "edited.txt").value()});
    const auto spoolFiles = [&] {
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(spoolDir / "undo")) ++files;
        return files;
    };
    ASSERT_EQ(spoolFiles(), 2u);
    const Undone undone = Undo(record);
    EXPECT_EQ(dir.Read("kept.txt"), "old one");
    EXPECT_EQ(undone.outcome.failedPaths, std::vector<std::string>{dir / "edited.txt"});
    EXPECT_EQ(spoolFiles(), 0u);
}

TEST(UndoReplay, ContentAttributesAndKindsWithoutAWriter) {
    TempDir dir;
    TempDir spoolDir;
    UndoSpool spool(spoolDir / "undo");
    dir.Write("c.txt", "changed");
    UndoRecord content;
    // The entry names what the run wrote: undo restores only over exactly that.
    content.Entries<ContentEntry>().push_back({dir / "c.txt", spool.Store("original").value(), 7,
                                               ContentDigest("changed"), std::nullopt,
                                               ReadObjectIdentity(dir / "c.txt").value()});
    Undone undone = Undo(content);
    EXPECT_EQ(dir.Read("c.txt"), "original");
    EXPECT_EQ(undone.readded, (std::vector<std::string>{dir / "c.txt"}));

    ::chmod((dir / "c.txt").c_str(), 0444);
    UndoRecord attributes;
    // The entry names the object the run left: undo changes only that.
    attributes.Entries<AttributeEntry>().push_back(
        {dir / "c.txt", 0, std::nullopt, ReadObjectIdentity(dir / "c.txt").value()});
    attributes.Entries<AttributeEntry>().push_back({dir / "gone.txt", 0});
    undone = Undo(attributes);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "c.txt").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IWUSR);
    EXPECT_EQ(undone.outcome.failedPaths, (std::vector<std::string>{dir / "gone.txt"}));
}

// A file that went through an attribute run: mode 0640 and the stored value
// "0x6" before, read-only and "0x21" after; its entry as the run records it.
AttributeEntry AttributeRunOn(const std::string& path) {
    EXPECT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(::setxattr(path.c_str(), "user.DOSATTRIB", "0x6", 3, 0), 0);
    AttributeEntry entry{path, GetAttributesOfFile(path).value(), 0640};
    entry.storedValueKnown = true;
    entry.oldStoredValue = GetStoredAttributeValue(path).value();
    EXPECT_EQ(::setxattr(path.c_str(), "user.DOSATTRIB", "0x21", 4, 0), 0);
    EXPECT_EQ(::chmod(path.c_str(), 0440), 0);
    entry.identity = ReadObjectIdentity(path).value();
    return entry;
}

std::string ModeAndStoredValue(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "gone";
    char value[64];
    const ssize_t size = ::getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o ", info.st_mode & 07777);
    return mode + (size < 0 ? std::string("none") : std::string(value, static_cast<std::size_t>(size)));
}

// The user moves the run's file away and puts another under its name right after
// the undo has checked the name's object, before it writes.
class SwapAfterTheCheck : public testing::FaultyPosix {
public:
    SwapAfterTheCheck(std::string path, std::string away, std::string incoming)
        : m_path(std::move(path)), m_away(std::move(away)), m_incoming(std::move(incoming)) {}
    int Statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) override {
        const int result = FaultyPosix::Statx(dirfd, path, flags, mask, out);
        if (!m_swapped) {
            m_swapped = true;
            EXPECT_EQ(::rename(m_path.c_str(), m_away.c_str()), 0);
            EXPECT_EQ(::rename(m_incoming.c_str(), m_path.c_str()), 0);
        }
        return result;
    }

private:
    std::string m_path;
    std::string m_away;
    std::string m_incoming;
    bool m_swapped = false;
};

// A system where /proc is not mounted: a handle's path there leads nowhere.
class NoProc : public testing::FaultyPosix {
public:
    int Stat(const char* path, struct stat* out) override {
        if (std::string_view(path).starts_with("/proc/")) {
            errno = ENOENT;
            return -1;
        }
        return FaultyPosix::Stat(path, out);
    }
};

// The old attributes and mode go back only onto the object whose identity the
// undo checked, even when another file takes its name between the check and the
// writes; where that object cannot be reached through its handle (no /proc),
// nothing is written and the entry says why.
TEST(UndoReplay, AttributesGoBackOnlyOntoTheCheckedObject) {
    TempDir dir;
    dir.Write("probe", "");
    if (::setxattr((dir / "probe").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0) {
        GTEST_SKIP() << "no extended attributes here";
    }
    const std::string path = dir / "a.txt";
    {
        SCOPED_TRACE("swapped after the check");
        dir.Write("a.txt", "the run's");
        UndoRecord record;
        record.Entries<AttributeEntry>().push_back(AttributeRunOn(path));
        dir.Write("incoming", "the user's");
        ASSERT_EQ(::chmod((dir / "incoming").c_str(), 0604), 0);
        ASSERT_EQ(::setxattr((dir / "incoming").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
        SwapAfterTheCheck os(path, dir / "away.txt", dir / "incoming");
        const UndoOutcome outcome = ReplayUndoRecord(record, EveryUndoKindHooks(), os);
        EXPECT_EQ(dir.Read("a.txt"), "the user's");
        EXPECT_EQ(ModeAndStoredValue(path), "604 0x2");
        EXPECT_EQ(dir.Read("away.txt"), "the run's");
        EXPECT_EQ(ModeAndStoredValue(dir / "away.txt"), "640 0x6");
        EXPECT_TRUE(outcome.failedPaths.empty()) << ::testing::PrintToString(outcome.failureReasons);
    }
    {
        SCOPED_TRACE("no /proc");
        fs::remove(path);
        dir.Write("a.txt", "the run's");
        UndoRecord record;
        record.Entries<AttributeEntry>().push_back(AttributeRunOn(path));
        NoProc os;
        const UndoOutcome outcome = ReplayUndoRecord(record, EveryUndoKindHooks(), os);
        EXPECT_EQ(ModeAndStoredValue(path), "440 0x21");
        EXPECT_EQ(outcome.failedPaths, std::vector<std::string>{path});
        EXPECT_EQ(outcome.failureReasons, std::vector<std::string>{kUndoUnreachableObjectReason});
    }
}

// A stored value the undo cannot read is never written over nor removed: the
// entry fails and the file keeps its mode and value, whatever the entry holds.
TEST(UndoReplay, AttributesNeverGoBackOverAStoredValueThatCannotBeRead) {
    TempDir dir;
    dir.Write("probe", "");
    if (::setxattr((dir / "probe").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0) {
        GTEST_SKIP() << "no extended attributes here";
    }
    const std::string path = dir / "a.txt";
    const struct {
        const char* what;
        std::optional<std::string> oldStored;  // what the entry says was there
    } cases[] = {
        {"a value to write back", "0x6"},
        {"none, so the value would be removed", std::nullopt},
    };
    for (const auto& c : cases) {
        dir.Write("a.txt", "the run's");
        UndoRecord record;
        AttributeEntry entry = AttributeRunOn(path);
        entry.oldStoredValue = c.oldStored;
        record.Entries<AttributeEntry>().push_back(entry);
        testing::FaultyPosix os;
        os.Fail(testing::FaultyPosix::Call::Getxattr, EIO);
        const UndoOutcome outcome = ReplayUndoRecord(record, EveryUndoKindHooks(), os);
        EXPECT_EQ(ModeAndStoredValue(path), "440 0x21") << c.what;
        EXPECT_EQ(outcome.failedPaths, std::vector<std::string>{path}) << c.what;
        EXPECT_EQ(outcome.failureReasons, std::vector<std::string>{SystemErrorReason(EIO)}) << c.what;
        fs::remove(path);
    }
}

// Another program appends to the file once the undo has checked its content: at
// the file's second open or the first sync, whichever comes first.
class WriterAfterTheCheck : public testing::FaultyPosix {
public:
    explicit WriterAfterTheCheck(std::string path) : m_path(std::move(path)) {}
    int Open(const char* path, int flags, mode_t mode) override {
        if (m_path == path && ++m_opens == 2) Append();
        return FaultyPosix::Open(path, flags, mode);
    }
    int Fsync(int fd) override {
        Append();
        return FaultyPosix::Fsync(fd);
    }

private:
    void Append() {
        if (m_appended) return;
        m_appended = true;
        std::ofstream(m_path, std::ios::app) << " and the user's line";
    }
    std::string m_path;
    int m_opens = 0;
    bool m_appended = false;
};

// Undo puts old content back only over what the run wrote: a write by another
// program after the content was checked is kept and the entry fails with the
// changed reason, for a file rewritten through a new file (one name) and for one
// written in place (two names); without that write the old content comes back.
TEST(UndoReplay, AWriteAfterTheContentCheckIsKept) {
    for (const int names : {1, 2}) {
        for (const bool userWrites : {false, true}) {
            SCOPED_TRACE(std::to_string(names) + (userWrites ? " names, the user writes" : " names"));
            TempDir dir;
            TempDir spoolDir;
            UndoSpool spool(spoolDir / "undo");
            const std::string path = dir / "c.txt";
            dir.Write("c.txt", "written");
            if (names == 2) fs::create_hard_link(path, dir / "other.txt");
            UndoRecord record;
            record.Entries<ContentEntry>().push_back({path, spool.Store("old one").value(), 7, ContentDigest("written"),
                                                      std::nullopt, ReadObjectIdentity(path).value()});
            WriterAfterTheCheck writer(userWrites ? path : std::string("/nowhere"));
            UndoHooks hooks = EveryUndoKindHooks();
            const UndoOutcome outcome = ReplayUndoRecord(record, hooks, writer);
            if (userWrites) {
                EXPECT_EQ(dir.Read("c.txt"), "written and the user's line");
                EXPECT_EQ(outcome.failedPaths, std::vector<std::string>{path});
                ASSERT_EQ(outcome.failureReasons.size(), 1u);
                EXPECT_NE(outcome.failureReasons[0].find(kUndoChangedReason), std::string::npos)
                    << outcome.failureReasons[0];
            } else {
                EXPECT_EQ(dir.Read("c.txt"), "old one");
                EXPECT_TRUE(outcome.failedPaths.empty());
            }
            if (names == 2) {
                EXPECT_EQ(dir.Read("other.txt"), dir.Read("c.txt"));
            }
            EXPECT_EQ(Listing(dir.Path()).size(), static_cast<std::size_t>(names));  // no temporary left
        }
    }
}

// What a task family records, as the replay sees it: a path and a wish, and
// whether this copy has let go of its data.
template <UndoKind Kind>
struct NotePayload {
    static constexpr UndoKind kKind = Kind;
    std::string path;
    bool fails = false;
    bool released = false;
    void ReleaseSpooledData() { released = true; }
};
using ShortcutNote = NotePayload<&kShortcutUndoKind>;
using TagNote = NotePayload<&kTagUndoKind>;

// Another family's payload, entered for the kind the entries are not of.
struct OtherPayload {
    static constexpr UndoKind kKind = &kShortcutUndoKind;
    std::string path;
};

// Entries of a task family's kind. A kind nobody entered, or entered for another
// payload, fails every entry with its reason and never skips one; an entered one
// undoes them last to first by its restorer, each failure with the restorer's
// reason, and a family that asks for it has its failed paths listed again too.
// Entries of a later kind wait for their own undo; the undone copy lets go of
// its payloads.
TEST(UndoReplay, FamilyKindsReplayThroughWhatTheirFamilyEntered) {
    UndoRecord record;
    for (const auto& [path, fails] : {std::pair{"/a", false}, {"/b", true}, {"/c", false}}) {
        record.Entries<ShortcutNote>().push_back({path, fails});
    }
    record.Entries<TagNote>().push_back({"/t.mp3"});

    enum class Entered { Nothing, OtherPayload, Restorer, RestorerListingAgain };
    struct Case {
        const char* what;
        Entered entered;
        std::vector<std::string> undone;
        std::vector<std::string> failed;
        std::vector<std::string> reasons;
        std::vector<std::string> readded;
    };
    const std::string unknown = kUndoKindUnknownReason;
    const Case cases[] = {
        {"nobody entered", Entered::Nothing, {}, {"/c", "/b", "/a"}, {unknown, unknown, unknown}, {}},
        {"another payload", Entered::OtherPayload, {}, {"/c", "/b", "/a"}, {unknown, unknown, unknown}, {}},
        {"entered", Entered::Restorer, {"/c", "/a"}, {"/b"}, {kUndoChangedReason}, {"/c", "/a"}},
        {"listed again", Entered::RestorerListingAgain, {"/c", "/a"}, {"/b"}, {kUndoChangedReason}, {"/c", "/b", "/a"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> undone;
        UndoHooks hooks;
        if (c.entered == Entered::OtherPayload) {
            UndoFamily<OtherPayload> other;
            other.restore = [&](const OtherPayload& e, UndoSteps&) -> std::expected<void, Error> {
                undone.push_back(e.path);
                return {};
            };
            hooks.families.Register(other);
        } else if (c.entered != Entered::Nothing) {
            const auto enter = [&]<typename Note>(UndoFamily<Note> family) {
                family.restore = [&](const Note& e, UndoSteps&) -> std::expected<void, Error> {
                    if (e.fails) return std::unexpected(Error{Error::kInvalidInput, kUndoChangedReason, e.path});
                    undone.push_back(e.path);
                    return {};
                };
                family.listAgainOnFailure = c.entered == Entered::RestorerListingAgain;
                hooks.families.Register(std::move(family));
            };
            enter(UndoFamily<ShortcutNote>{});
            enter(UndoFamily<TagNote>{});
        }
        UndoRecord copy = record;
        const Undone result = Undo(copy, hooks);
        EXPECT_EQ(result.outcome.kind, &kShortcutUndoKind) << c.what;
        EXPECT_EQ(undone, c.undone) << c.what;
        EXPECT_EQ(result.outcome.restored, c.undone.size()) << c.what;
        EXPECT_EQ(result.outcome.failedPaths, c.failed) << c.what;
        EXPECT_EQ(result.outcome.failureReasons, c.reasons) << c.what;
        EXPECT_EQ(result.readded, c.readded) << c.what;
        EXPECT_TRUE(copy.Entries<ShortcutNote>()[0].released) << c.what;
        EXPECT_FALSE(record.Entries<ShortcutNote>()[0].released) << c.what;
    }
}

// Rewrites a file in place as a tag editor does: same size, and the modification
// time put back afterwards. Only the change time tells.
void EditInPlaceKeepingSizeAndTime(const std::string& path) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past a coarse clock tick
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string edited(static_cast<std::size_t>(before.st_size), 'E');
    ASSERT_EQ(::pwrite(fd, edited.data(), edited.size(), 0), static_cast<ssize_t>(edited.size()));
    ASSERT_EQ(::close(fd), 0);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(UndoReplay, CopiesEditedInPlaceSinceStay) {
    struct Case {
        const char* what;
        std::string row;                // in work/
        std::string edited;             // below out/
        std::vector<std::string> kept;  // reported, innermost first
    };
    const Case cases[] = {
        {"a copied file", "x.txt", "x.txt", {"x.txt", ""}},
        {"a file of a copied folder", "tree", "tree/sub/b.txt", {"tree/sub/b.txt", "tree/sub", "tree", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string work = dir / "work";
        fs::create_directories(work + "/tree/sub");
        std::ofstream(work + "/x.txt") << "abcdef";
        std::ofstream(work + "/tree/a.txt") << "a";
        std::ofstream(work + "/tree/sub/b.txt") << "bbbbbb";
        testing::CopyTreeAside(work, dir / "before");
        const std::string out = dir / "out/";
        UndoRecord record = Execute(work, {{c.row, c.row}}, TransferTo(out));
        ASSERT_EQ(record.Entries<TransferEntry>().size(), 1u);
        EditInPlaceKeepingSizeAndTime(out + c.edited);

        Undone undone = Undo(record);
        std::vector<std::string> kept;
        for (const std::string& name : c.kept) kept.push_back(name.empty() ? dir / "out" : out + name);
        EXPECT_EQ(undone.outcome.failedPaths, kept);
        EXPECT_EQ(dir.Read("out/" + c.edited), "EEEEEE");
        // The edited file and its folders, nothing else.
        EXPECT_EQ(fs::exists(out) ? Listing(out).size() : 0u, c.kept.size() - 1);
        testing::ExpectSameTree(dir / "before", work);
    }
}

TEST(UndoReplay, CopyIntoAnExistingFolderLeavesThatFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> folders;  // below the source folder
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"an empty folder", {}, {}},
        {"a folder of files", {}, {"a.txt", "b.txt"}},
        {"a folder holding only an empty folder", {"sub"}, {}},
        {"nested files", {"sub", "sub/deeper"}, {"sub/deeper/c.txt", "d.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string work = dir / "work";
        fs::create_directories(work + "/tree");
        for (const std::string& folder : c.folders) fs::create_directories(work + "/tree/" + folder);
        for (const std::string& file : c.files) std::ofstream(work + "/tree/" + file) << file;
        fs::create_directories(work + "/out/dst");  // the user's, before the run
        ::chmod((work + "/out/dst").c_str(), 0750);
        struct stat existing {};
        ASSERT_EQ(::stat((work + "/out/dst").c_str(), &existing), 0);
        testing::CopyTreeAside(work, dir / "before");

        UndoRecord record = Execute(work, {{"tree", "dst"}}, TransferTo(work + "/out/"));
        for (const CreatedPath& folder : record.Entries<TransferEntry>().createdFolders)
            EXPECT_NE(folder.path, work + "/out/dst");
        Undone undone = Undo(record);
        EXPECT_TRUE(undone.outcome.failedPaths.empty());
        struct stat after {};
        EXPECT_EQ(::stat((work + "/out/dst").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, existing.st_ino);
        testing::ExpectSameTree(dir / "before", work);
    }
}

TEST(UndoReplay, RenameUndoMovesOnlyTheFileItRenamed) {
    struct Case {
        const char* what;
        bool folder;
        std::function<void(TempDir&)> replace;  // what the user did to "b" since
    };
    const Case cases[] = {
        {"another file renamed over it", false,
         [](TempDir& dir) {
             dir.Write("other", "the user's");
             fs::rename(dir / "other", dir / "b");
         }},
        {"deleted and written anew", false,
         [](TempDir& dir) {
             fs::remove(dir / "b");
             dir.Write("b", "the user's");
         }},
        {"a folder replaced by another", true,
         [](TempDir& dir) {
             fs::remove(dir / "b");
             fs::create_directory(dir / "b");
             dir.Write("b/inside", "the user's");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.folder) {
            fs::create_directory(dir / "a");
        } else {
            dir.Write("a", "mine");
        }
        dir.Write("c", "untouched since");
        UndoRecord record = Execute(dir.Path(), {{"a", "b"}, {"c", "d"}});
        ASSERT_EQ(record.Entries<RenameEntry>().size(), 2u);
        c.replace(dir);
        Undone undone = Undo(record);
        EXPECT_EQ(undone.outcome.failedPaths, (std::vector<std::string>{dir / "b"}));
        EXPECT_EQ(undone.readded, (std::vector<std::string>{dir / "c"}));
        EXPECT_FALSE(fs::exists(dir / "a"));
        EXPECT_EQ(dir.Read(c.folder ? "b/inside" : "b"), "the user's");
        EXPECT_EQ(dir.Read("c"), "untouched since");
    }
}

// A large run reads the identities of its renamed files on a thread behind the
// renames, and its undo reads them ahead: every entry still knows its object, and
// a file the user put under a new name since stays, wherever it is in the record.
TEST(UndoReplay, LargeRunsKnowEveryRenamedObject) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> renames;
    // More batches than are ever waiting at once: the reader is handed them in bursts.
    const int count = static_cast<int>(IdentityReader::kBackgroundFrom +
                                       (IdentityReader::kAheadMost + 3) * IdentityReader::kBatch + 7);
    for (int i = 0; i < count; ++i) {
        const std::string name = "a" + std::to_string(i);
        dir.Write(name, name);
        renames.emplace_back(name, "b" + std::to_string(i));
    }
    UndoRecord record = Execute(dir.Path(), renames);
    ASSERT_EQ(record.Entries<RenameEntry>().size(), static_cast<std::size_t>(count));
    for (const RenameEntry& entry : record.Entries<RenameEntry>()) {
        const auto now = ReadPathIdentity(entry.folder + entry.newName);
        ASSERT_TRUE(now.has_value());
        EXPECT_TRUE(IsSameObject(entry.identity, *now)) << entry.newName;
    }
    // The first entry is undone last, the last one first; the others lie in the
    // first, a middle and the last burst of the reader's batches.
    const std::vector<int> replaced = {3, 130, count / 2, count - 2};
    std::vector<std::string> failed;
    for (auto i = replaced.rbegin(); i != replaced.rend(); ++i) {
        const std::string name = "b" + std::to_string(*i);
        fs::remove(dir / name);
        dir.Write(name, "the user's");
        failed.push_back(dir / name);
    }
    Undone undone = Undo(record);
    EXPECT_EQ(undone.outcome.failedPaths, failed);
    EXPECT_EQ(undone.outcome.restored, static_cast<std::size_t>(count) - replaced.size());
    for (int i = 0; i < count; ++i) {
        const bool kept = std::ranges::find(replaced, i) != replaced.end();
        SCOPED_TRACE(i);
        EXPECT_EQ(dir.Read((kept ? "b" : "a") + std::to_string(i)), kept ? "the user's" : "a" + std::to_string(i));
        EXPECT_EQ(fs::exists(dir / ("a" + std::to_string(i))), !kept);
    }
}

// A large run whose rows go back and forth between two folders, and down into a
// folder it renamed first: each entry names the folder its file was in at its
// turn, knows its object, and undo gives the whole tree back.
TEST(UndoReplay, LargeRunsAcrossFoldersRecordEachFileWhereItWas) {
    TempDir dir;
    const std::string work = dir / "work";
    for (const char* folder : {"/A/sub", "/B"}) fs::create_directories(work + folder);
    RowStore store;
    store.AppendRow(work + "/A/", "sub", RowFacts{.isFolder = true}, 0);
    std::vector<std::string> newNames = {"moved"};
    const int each = static_cast<int>(IdentityReader::kBackgroundFrom / 2 + IdentityReader::kBatch);
    for (int i = 0; i < each; ++i) {
        for (const char* folder : {"/A/", "/B/", "/A/sub/"}) {
            const std::string name = "f" + std::to_string(i);
            std::ofstream(work + folder + name) << folder << name;
            store.AppendRow(work + folder, name, {}, 0);
            newNames.push_back("g" + std::to_string(i));
        }
    }
    testing::CopyTreeAside(work, dir / "before");
    RunControl control;
    control.TryBegin(TaskKind::Execute);
    RunContext run(RunMode::Execute, 1, {}, control);
    RunRows rows(store, store.RowIds());
    testing::ApplyMadeNames(run, rows, newNames);
    UndoRecord record = run.TakeRecord();
    ASSERT_EQ(record.Entries<RenameEntry>().size(), newNames.size());
    EXPECT_EQ(record.Entries<RenameEntry>()[0].folder, work + "/A/");
    for (std::size_t row = 1; row < record.Entries<RenameEntry>().size(); ++row) {
        const RenameEntry& entry = record.Entries<RenameEntry>()[row];
        const char* folder = (row - 1) % 3 == 0 ? "/A/" : (row - 1) % 3 == 1 ? "/B/" : "/A/moved/";
        ASSERT_EQ(entry.folder, work + folder) << row;
        ASSERT_EQ(store.FullPath(row), work + folder + entry.newName) << row;
        const auto now = ReadPathIdentity(entry.folder + entry.newName);
        ASSERT_TRUE(now.has_value()) << row;
        EXPECT_TRUE(IsSameObject(entry.identity, *now)) << row;
    }
    Undone undone = Undo(record);
    EXPECT_TRUE(undone.outcome.failedPaths.empty());
    EXPECT_EQ(undone.outcome.restored, newNames.size());
    testing::ExpectSameTree(dir / "before", work);
}

// A large run whose list names each folder after the files inside it (as a list
// sorted by name does: IMG_0001.jpg before Photos), nested two deep: every file's
// identity is read while its path still names it, before its folder is renamed,
// and undo gives every name back.
TEST(UndoReplay, LargeRunsWithFoldersListedAfterTheirFilesUndoEveryRow) {
    TempDir dir;
    const std::string work = dir / "work";
    RowStore store;
    std::vector<std::string> newNames;
    const int filesEach = static_cast<int>(IdentityReader::kBatch / 2);
    for (int f = 0; f < 4; ++f) {
        const std::string folder = work + "/Photos" + std::to_string(f) + "/";
        fs::create_directories(folder + "Inner");
        for (const std::string& inside : {folder + "Inner/", folder}) {
            for (int i = 0; i < filesEach; ++i) {
                const std::string name = "IMG_" + std::to_string(1000 + i) + ".jpg";
                std::ofstream(inside + name) << inside << name;
                store.AppendRow(inside, name, {}, 0);
                newNames.push_back("pic" + std::to_string(i) + ".jpg");
            }
            if (inside != folder) {
                store.AppendRow(folder, "Inner", RowFacts{.isFolder = true}, 0);
                newNames.push_back("Nested");
            }
        }
        store.AppendRow(work + "/", "Photos" + std::to_string(f), RowFacts{.isFolder = true}, 0);
        newNames.push_back("Album" + std::to_string(f));
    }
    ASSERT_GE(newNames.size(), IdentityReader::kBackgroundFrom);
    testing::CopyTreeAside(work, dir / "before");
    RunControl control;
    control.TryBegin(TaskKind::Execute);
    RunContext run(RunMode::Execute, 1, {}, control);
    RunRows rows(store, store.RowIds());
    testing::ApplyMadeNames(run, rows, newNames);
    UndoRecord record = run.TakeRecord();
    ASSERT_EQ(record.Entries<RenameEntry>().size(), newNames.size());
    for (const RenameEntry& entry : record.Entries<RenameEntry>()) {
        EXPECT_TRUE(entry.identity.known) << entry.folder + entry.newName;
    }
    EXPECT_FALSE(fs::exists(work + "/Photos0"));
    EXPECT_TRUE(fs::exists(work + "/Album0/Nested/pic0.jpg"));
    Undone undone = Undo(record);
    EXPECT_EQ(undone.outcome.failedPaths, std::vector<std::string>{});
    EXPECT_EQ(undone.outcome.restored, newNames.size());
    testing::ExpectSameTree(dir / "before", work);
}

// A run and its undo leave every name, byte, mode and time as they were.
TEST(UndoReplay, RunThenUndoLeavesTheFolderAsItWas) {
    TempDir dir;
    const std::string work = dir / "work";
    fs::create_directories(work + "/sub");
    for (int i = 0; i < 12; ++i) {
        std::ofstream(work + "/f" + std::to_string(i) + ".txt") << std::string(static_cast<std::size_t>(i) * 100, 'x');
    }
    std::ofstream(work + "/sub/inner.dat") << "inner";
    testing::CopyTreeAside(work, dir / "before");

    RowStore store;
    for (const auto& entry : fs::directory_iterator(work))
        store.AppendRow(work, entry.path().filename().string(), {}, 0);
    std::vector<UndoRecord> history;
    CommonRenameParams params;
    params.type = CommonMainNameType::CustomMain;
    params.newMainName = "f*";  // overlaps the old names: some rows fail, some chain
    params.start = 3;
    params.zeroCount = 0;
    for (bool transfer : {false, true}) {
        RunSettings settings = transfer ? TransferTo(dir / "copies/deep/") : RunSettings{};
        RunControl control;
        control.TryBegin(TaskKind::Execute);
        RunContext run(RunMode::Execute, 1, settings, control);
        RunRows rows(store, store.RowIds());
        RunCommonRenameTask(run, rows, params);
        history.push_back(run.TakeRecord());
    }
    ASSERT_FALSE(history[0].Entries<RenameEntry>().empty());
    ASSERT_FALSE(history[1].Entries<TransferEntry>().empty());
    while (auto record = TakeUndoRecord(history)) {
        EXPECT_TRUE(Undo(*record).outcome.failedPaths.empty());
    }
    EXPECT_FALSE(fs::exists(dir / "copies"));
    testing::ExpectSameTree(dir / "before", work);
}

}  // namespace
}  // namespace varnel
