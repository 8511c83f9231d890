/*
 * Tests the undo record model and its supports: when a record holds a change and which kind names
 * it in each of three orders, how copies of a record share spooled bytes, how the spool folder
 * stores, links and cleans up data, and how path identities tell whether a path is still what a
 * run made. Spool and identity tests pass a PosixApi (the system one, FaultyPosix or NoLinks) to
 * force failures from single system calls. Each test uses its own TempDir; files in it stand for
 * the run's output and for what a user did afterwards.
 */
#include "undo/undo_record.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/open_folder.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

using testing::TempDir;

// Each case fills an empty record and checks both whether it is kept and which kind replay would
// start with.
TEST(UndoRecord, KeptExactlyWhenItHoldsAChange) {
    struct Case {
        const char* name;
        std::function<void(UndoRecord&)> fill;
        bool kept;
        std::optional<UndoKind> kind;
    };
    const std::vector<Case> cases = {
        {"nothing", [](UndoRecord&) {}, false, std::nullopt},
        {"copy flag only", [](UndoRecord& r) { r.Entries<TransferEntry>().copyFlag = true; }, false, std::nullopt},
        {"created folders only",
         [](UndoRecord& r) {
             // A created folder alone is a change to undo, while the copy flag alone (case above)
             // is not.
             r.Entries<TransferEntry>().createdFolders.push_back({"/out/新", {}});
         },
         true, &kTransferUndoKind},
        {"one rename",
         [](UndoRecord& r) {
             // New name "b", old name "a", in folder "/x/".
             r.Entries<RenameEntry>().push_back({"b", "a", "/x/"});
         },
         true, &kRenameUndoKind},
        {"attributes",
         [](UndoRecord& r) {
             r.Entries<AttributeEntry>().push_back({"/x/a", 0x20});
         },
         true, &kAttributeUndoKind},
        {"times", [](UndoRecord& r) { r.Entries<FileTimesEntry>().emplace_back().path = "/x/a"; }, true,
         &kTimeUndoKind},
        {"transfers with folders",
         [](UndoRecord& r) {
             r.Entries<TransferEntry>().createdFolders.push_back({"/out", {}});
             r.Entries<TransferEntry>().push_back({"/out/a", "/x/a", {}});
         },
         true, &kTransferUndoKind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoRecord record;
        c.fill(record);
        // HoldsChange and FirstUndoKind agree: the kind is nullopt exactly where the record is not
        // kept.
        EXPECT_EQ(HoldsChange(record), c.kept);
        EXPECT_EQ(FirstUndoKind(record, UndoOrder::Replay), c.kind);
    }
}

TEST(UndoRecord, KindOrdersAndNames) {
    // A record the system never makes (two lists), to tell the three orders apart.
    UndoRecord record;
    record.Entries<RenameEntry>().push_back({"b", "a", "/x/"});
    record.Entries<TransferEntry>().push_back({"/out/b", "/x/b", {}});
    record.Entries<FileTimesEntry>().emplace_back().path = "/x/a";
    // Replay and the record list start with the transfer list, while the detail list starts with
    // renames; this difference is how the three orders are told apart.
    EXPECT_EQ(FirstUndoKind(record, UndoOrder::Replay), &kTransferUndoKind);
    EXPECT_EQ(FirstUndoKind(record, UndoOrder::RecordList), &kTransferUndoKind);
    EXPECT_EQ(FirstUndoKind(record, UndoOrder::Detail), &kRenameUndoKind);
    record.Entries<TransferEntry>().clear();
    record.Entries<RenameEntry>().clear();
    // Once only the times list is left, it becomes the first kind in replay order.
    EXPECT_EQ(FirstUndoKind(record, UndoOrder::Replay), &kTimeUndoKind);

    const std::pair<UndoKind, std::string_view> names[] = {
        {&kTransferUndoKind, "变更路径"}, {&kRenameUndoKind, "文件改名"},   {&kAttributeUndoKind, "文件属性"},
        {&kTimeUndoKind, "文件时间"},     {&kTagUndoKind, "MP3标签"},       {&kContentUndoKind, "修改内容"},
        {&kSplitUndoKind, "文件分割"},    {&kShortcutUndoKind, "快捷方式"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ(UndoKindName(kind), name);

    // The kinds of today keep their places in each order; a kind added later may
    // come anywhere between them.
    const UndoFamilyRegistry families = EveryUndoKind();
    // Sorts every registered kind by its rank in one order, then keeps only the eight named above,
    // so a kind added later can sit anywhere without changing the expected lists.
    const auto ordered = [&](UndoOrder order) {
        std::vector<UndoKind> kinds = families.Kinds();
        std::ranges::sort(kinds, {}, [order](UndoKind kind) { return UndoRank(kind, order); });
        std::vector<std::string_view> known;
        for (UndoKind kind : kinds) {
            if (std::ranges::count(names, kind, &std::pair<UndoKind, std::string_view>::first) > 0) {
                known.push_back(kind->name);
            }
        }
        return known;
    };
    // Shortcuts come third in replay order, right after renames, but last in the other two; the
    // detail order swaps the first two kinds.
    EXPECT_EQ(ordered(UndoOrder::Replay),
              (std::vector<std::string_view>{"变更路径", "文件改名", "快捷方式", "文件属性", "文件时间", "MP3标签",
                                             "修改内容", "文件分割"}));
    EXPECT_EQ(ordered(UndoOrder::RecordList),
              (std::vector<std::string_view>{"变更路径", "文件改名", "文件属性", "文件时间", "MP3标签", "修改内容",
                                             "文件分割", "快捷方式"}));
    EXPECT_EQ(ordered(UndoOrder::Detail),
              (std::vector<std::string_view>{"文件改名", "变更路径", "文件属性", "文件时间", "MP3标签", "修改内容",
                                             "文件分割", "快捷方式"}));
}

// Every kind the families enter, walked from the registry the program fills: in
// each of the three orders no two of them share a rank, or which kind a record is
// undone and listed as would depend on the order its entries were recorded in.
TEST(UndoRecord, EveryRegisteredKindHasARankOfItsOwnInEachOrder) {
    const std::vector<UndoKind> kinds = EveryUndoKind().Kinds();
    ASSERT_FALSE(kinds.empty());
    for (const UndoOrder order : {UndoOrder::Replay, UndoOrder::RecordList, UndoOrder::Detail}) {
        std::map<int, std::string_view> taken;
        for (UndoKind kind : kinds) {
            // try_emplace fails when the rank is already taken, and at then points to the kind
            // that holds it, for the message.
            const auto [at, fresh] = taken.try_emplace(UndoRank(kind, order), kind->name);
            EXPECT_TRUE(fresh) << kind->name << " shares rank " << at->first << " with " << at->second << " in order "
                               << static_cast<int>(order);
        }
    }
}

TEST(UndoRecord, HistoryCopyIsIndependentAndSpooledDataLivesWithTheLastCopy) {
    TempDir dir;
    UndoSpool spool(dir / "cache/Varnel/undo");
    auto original = spool.Store("旧的内容");
    ASSERT_TRUE(original.has_value()) << original.error().message;
    // The spool file's path is kept so that the test can check when the file goes.
    const std::string spooled = original->Path();

    std::vector<UndoRecord> history;
    {
        UndoRecord current;
        current.Entries<ContentEntry>().push_back({dir / "a.txt", *original});
        current.Entries<RenameEntry>().push_back({"b", "a", "/x/"});
        // push_back copies the record; the changes to current that follow must not reach
        // history[0].
        history.push_back(current);
        current.Entries<RenameEntry>().clear();
        current.Entries<ContentEntry>().front().path = "/changed";
        EXPECT_EQ(history[0].Entries<RenameEntry>().size(), 1u);
        EXPECT_EQ(history[0].Entries<ContentEntry>()[0].path, dir / "a.txt");
        // As at the end of a run: the current record lets go of its spooled data
        // and its entries go, the history's copy keeps both.
        ReleaseSpooledData(current);
        current.EraseEntries(&kContentUndoKind, {0});
        EXPECT_EQ(current.Count(&kContentUndoKind), 0u);
        ASSERT_EQ(history[0].Count(&kContentUndoKind), 1u);
        EXPECT_FALSE(history[0].Entries<ContentEntry>()[0].originalBytes.Empty());
        // Dropping the test's own handle too leaves history[0] as the last holder of the spool
        // file.
        original = SpooledBytes();
    }
    // The record's copy in the history still reads the old content.
    EXPECT_EQ(history[0].Entries<ContentEntry>()[0].originalBytes.ReadAll().value(), "旧的内容");
    EXPECT_TRUE(std::filesystem::exists(spooled));
    history.clear();
    // Clearing the history drops the last holder, and with it the spool file is deleted.
    EXPECT_FALSE(std::filesystem::exists(spooled));
}

TEST(UndoSpool, KeepsItsFolderPrivateAndCopiesFiles) {
    TempDir dir;
    std::filesystem::create_directories(dir / "undo");
    // The folder starts as 0777; after the spool is built it is 0700, so the spool narrows the
    // mode of a folder that already exists.
    std::filesystem::permissions(dir / "undo", std::filesystem::perms::all);
    // 200000 bytes plus "end" gives the 200003 checked below.
    dir.Write("big.bin", std::string(200000, 'x') + "end");
    UndoSpool spool(dir / "undo");
    auto copy = spool.StoreCopyOf(dir / "big.bin");
    ASSERT_TRUE(copy.has_value()) << copy.error().message;
    EXPECT_EQ(copy->Size(), 200003);
    EXPECT_EQ(copy->ReadAll().value(), dir.Read("big.bin"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "undo").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A missing source gives an error, not an empty copy.
    EXPECT_FALSE(spool.StoreCopyOf(dir / "missing").has_value());

    // Bytes the spool may be the only holder of are kept only when every write,
    // sync and close of them succeeded.
    using Call = testing::FaultyPosix::Call;
    // One fault per case: a write failing with ENOSPC, an fsync with EIO, or a close with EIO,
    // each for bytes and for a copied file.
    const testing::FaultyPosix::Fault faults[] = {{Call::Write, ENOSPC}, {Call::Fsync, EIO}, {Call::Close, EIO}};
    for (const auto& fault : faults) {
        for (const bool copying : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(fault.call)) + (copying ? " copy" : " bytes"));
            testing::FaultyPosix faulty;
            faulty.Fail(fault);
            UndoSpool full(dir / "undo", faulty);
            const auto failed = copying ? full.StoreCopyOf(dir / "big.bin", true) : full.Store("内容", true);
            ASSERT_FALSE(failed.has_value());
            // The error carries the failing call's errno, and its reason text is the one the
            // system error would give.
            EXPECT_EQ(failed.error().code, fault.error);
            EXPECT_EQ(FailureReason(failed.error()), SystemErrorReason(fault.error));
            // Nothing is left behind but the copy still held above.
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "undo")) ++files;
            EXPECT_EQ(files, 1u);
        }
    }
}

// At start the spool files of processes that ended without tidying up go; those
// of this process and of any process still running stay, as do names that no
// process gave.
TEST(UndoSpool, LeftoversOfEndedProcessesAreRemoved) {
    TempDir dir;
    UndoSpool spool(dir / "undo");
    const auto mine = spool.Store("this process's data");
    ASSERT_TRUE(mine.has_value());
    // The child exits at once and is reaped, so its pid names a process that has ended; files
    // named "<pid>-n" with that pid are leftovers.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string ended = std::to_string(child);
    dir.Write("undo/" + ended + "-1", "left by a crash");
    // An empty leftover goes too, so the count is 2.
    dir.Write("undo/" + ended + "-2", "");
    // Pid 1 is always running, so its file stays.
    dir.Write("undo/1-7", "init never ends");
    // A name with no pid prefix is not the spool's and stays.
    dir.Write("undo/notes", "no process's");

    EXPECT_EQ(spool.RemoveLeftovers(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / ("undo/" + ended + "-1")));
    EXPECT_FALSE(std::filesystem::exists(dir / ("undo/" + ended + "-2")));
    EXPECT_TRUE(std::filesystem::exists(mine->Path()));
    EXPECT_TRUE(std::filesystem::exists(dir / "undo/1-7"));
    EXPECT_TRUE(std::filesystem::exists(dir / "undo/notes"));
    // A spool folder that does not exist has nothing to remove and gives 0.
    EXPECT_EQ(UndoSpool(dir / "absent").RemoveLeftovers(), 0u);
}

// A file system that cannot link (another device, FAT).
class NoLinks : public PosixApi {
public:
    // Every link fails with EXDEV, as across devices, so StoreLinkOf must fall back to copying.
    int Link(const char*, const char*) override {
        errno = EXDEV;
        return -1;
    }
};

TEST(UndoSpool, KeepsAFileAboutToBeReplacedByLinkOrElseByCopy) {
    NoLinks noLinks;
    for (PosixApi* os : {&SystemPosix(), static_cast<PosixApi*>(&noLinks)}) {
        const bool links = os == &SystemPosix();
        for (const bool synced : {false, true}) {
            TempDir dir;
            dir.Write("doc.txt", "old content");
            dir.Write("new.txt", "new content");
            UndoSpool spool(dir / "undo", *os);
            // With links doc.txt gains a second name (st_nlink 2); without them the spool holds a
            // copy and the count stays 1.
            auto kept = spool.StoreLinkOf(dir / "doc.txt", synced);
            ASSERT_TRUE(kept.has_value()) << kept.error().message;
            struct stat info {};
            ASSERT_EQ(::stat((dir / "doc.txt").c_str(), &info), 0);
            EXPECT_EQ(info.st_nlink, links ? 2u : 1u) << links;
            // The rename replaces doc.txt; the kept data must still read "old content", 11 bytes,
            // in both cases.
            ASSERT_EQ(::rename((dir / "new.txt").c_str(), (dir / "doc.txt").c_str()), 0);
            EXPECT_EQ(kept->Size(), 11);
            EXPECT_EQ(kept->ReadAll().value(), "old content") << links << synced;
            const std::string spooled = kept->Path();
            // Assigning an error drops the held bytes, and their spool file goes with them.
            kept = std::unexpected(Error{});
            EXPECT_FALSE(std::filesystem::exists(spooled)) << links << synced;
        }
    }
}

TEST(PathIdentity, MatchesWhileThePathIsStillWhatTheRunMade) {
    TempDir dir;
    dir.Write("copy.txt", "abc");
    std::filesystem::create_directories(dir / "made");
    const auto file = ReadPathIdentity(dir / "copy.txt");
    const auto folder = ReadPathIdentity(dir / "made");
    ASSERT_TRUE(file && folder);
    EXPECT_TRUE(folder->isFolder);

    // A folder gaining an entry still matches the identity recorded for it.
    dir.Write("made/later.txt", "x");  // a folder gaining an entry is still that folder
    EXPECT_TRUE(MatchesIdentity(*folder, ReadPathIdentity(dir / "made").value()));
    EXPECT_TRUE(MatchesIdentity(*file, ReadPathIdentity(dir / "copy.txt").value()));

    // Rewriting the file's content makes it no longer match.
    dir.Write("copy.txt", "changed since");
    EXPECT_FALSE(MatchesIdentity(*file, ReadPathIdentity(dir / "copy.txt").value()));
    EXPECT_FALSE(MatchesIdentity(*folder, *file));
    EXPECT_FALSE(ReadPathIdentity(dir / "missing").has_value());

    std::vector<CreatedPath> created;
    // A missing path is still recorded, with known false; nothing that later appears under its
    // name matches it.
    AppendCreatedPaths(created, {dir / "made", dir / "missing"});
    ASSERT_EQ(created.size(), 2u);
    EXPECT_TRUE(MatchesIdentity(created[0].identity, ReadPathIdentity(dir / "made").value()));
    EXPECT_FALSE(created[1].identity.known);
    dir.Write("missing", "");  // what appears later under the name is not the run's
    EXPECT_FALSE(MatchesIdentity(created[1].identity, ReadPathIdentity(dir / "missing").value()));
}

// What the user can do to a file after the run, and whether undo still takes it for
// the run's unchanged copy (Matches) or at least for the same file (SameObject).
TEST(PathIdentity, ChangeTimeAndBirthTellWhatCameSince) {
    // matches: still the run's unchanged copy; sameObject: at least the same file.
    struct Case {
        const char* what;
        std::function<void(TempDir&)> act;
        bool matches;
        bool sameObject;
    };
    const Case cases[] = {
        {"nothing", [](TempDir&) {}, true, true},
        {"mode changed", [](TempDir& dir) { ::chmod((dir / "f").c_str(), 0600); }, false, true},
        {"edited in place, size and time kept",
         [](TempDir& dir) {
             // The edit writes in place, then puts back the access and modification times, so only
             // the change time shows it: same object, no match.
             struct stat before {};
             ::stat((dir / "f").c_str(), &before);
             std::ofstream(dir / "f", std::ios::in | std::ios::out) << "XYZ";
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0);
         },
         false, true},
        {"replaced by another file",
         [](TempDir& dir) {
             // Renaming another file over it gives a different file under the same name.
             dir.Write("g", "abc");
             std::filesystem::rename(dir / "g", dir / "f");
         },
         false, false},
        {"deleted and written anew",
         [](TempDir& dir) {
             std::filesystem::remove(dir / "f");
             dir.Write("f", "abc");
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("f", "abc");
        const auto recorded = ReadPathIdentity(dir / "f");
        ASSERT_TRUE(recorded.has_value());
        // The pause makes the change time differ even on a file system with a coarse clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past a coarse clock tick
        c.act(dir);
        const auto now = ReadPathIdentity(dir / "f");
        ASSERT_TRUE(now.has_value());
        // Without a birth time, a new file that gets the old inode number again cannot be told
        // apart, so that case is skipped rather than checked.
        if (!recorded->born && now->inode == recorded->inode && !c.sameObject) {
            continue;  // an inode number used again, on a file system that keeps no birth time
        }
        EXPECT_EQ(MatchesIdentity(*recorded, *now), c.matches);
        EXPECT_EQ(IsSameObject(*recorded, *now), c.sameObject);
    }

    // Without statx, everything but the birth time is still read.
    TempDir dir;
    dir.Write("f", "abc");
    testing::FaultyPosix noStatx;
    // With statx failing as unsupported, the identity is still read, only without a birth time,
    // and it still matches one read with statx.
    noStatx.Fail(testing::FaultyPosix::Call::Statx, ENOSYS);
    const auto withLstat = ReadPathIdentity(dir / "f", noStatx);
    ASSERT_TRUE(withLstat.has_value());
    EXPECT_FALSE(withLstat->born.has_value());
    EXPECT_TRUE(MatchesIdentity(*withLstat, ReadPathIdentity(dir / "f").value()));
    // A missing path is still an error on this path.
    EXPECT_FALSE(ReadPathIdentity(dir / "missing", noStatx).has_value());
}

TEST(PathIdentity, ReadThroughAnOpenFolderAsByPath) {
    TempDir dir;
    dir.Write("file.txt", "abc");
    std::filesystem::create_directories(dir / "sub");
    // The symlink checks that a read through the folder and a read by path agree on links too.
    std::filesystem::create_symlink(dir / "file.txt", dir / "link");
    OpenFolder folder;
    const int fd = folder.Get(dir / "");
    ASSERT_GE(fd, 0);
    // Asking again for the same folder returns the same descriptor instead of opening it a second
    // time.
    EXPECT_EQ(folder.Get(dir / ""), fd);  // the same folder stays open
    for (const char* name : {"file.txt", "sub", "link", "missing"}) {
        SCOPED_TRACE(name);
        const auto byPath = ReadPathIdentity(dir / name);
        const auto inFolder = ReadPathIdentityAt(fd, name);
        ASSERT_EQ(byPath.has_value(), inFolder.has_value());
        if (!byPath) {
            // For a missing name, the read through the folder reports ENOENT.
            EXPECT_EQ(inFolder.error().code, ENOENT);
            continue;
        }
        EXPECT_TRUE(IsSameObject(*byPath, *inFolder));
        EXPECT_EQ(byPath->inode, inFolder->inode);
        EXPECT_EQ(byPath->isFolder, inFolder->isFolder);
        EXPECT_EQ(byPath->size, inFolder->size);
    }
    // Another folder, then one that cannot be opened: -1, and the caller uses the path.
    EXPECT_GE(folder.Get(dir / "sub/"), 0);
    EXPECT_EQ(folder.Get(dir / "missing/"), -1);
    // A file given as a folder (trailing slash) cannot be opened either, so the result is -1.
    EXPECT_EQ(folder.Get(dir / "file.txt/"), -1);
}

}  // namespace
}  // namespace varnel
