// What a rename run knows of the files it renamed when the file system fails the
// reads around the renames (a disk error for a while, a share whose server is
// killed mid-run and mounted again), and what its undo does with it: every file
// the run renamed goes back while it is unchanged, also where the share came back
// with other inode or device numbers; a file put at the name since stays; and a
// file the run could not learn is named with that reason, never as changed.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "renames/rename_task.h"
#include "runs/rename_queue.h"
#include "runs/rename_undo.h"
#include "support/faulty_posix.h"
#include "support/foreign_mount.h"
#include "support/forgetful_posix.h"
#include "support/made_names.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/identity_reader.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::FaultyPosix;
using testing::ForgetfulPosix;
using testing::TempDir;

// A run of few rows reads each identity at once; one of many reads them on a
// helper behind renames it makes a group at a time (and not a whole number of
// groups or batches).
constexpr std::size_t kSmall = 6;
constexpr std::size_t kLarge = IdentityReader::kBackgroundFrom + 2 * IdentityReader::kBatch + 7;

std::string OldName(std::size_t i) { return "a" + std::to_string(i); }
std::string NewName(std::size_t i) { return "b" + std::to_string(i); }

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `count` files a0, a1, ... each holding its own name, renamed to b0, b1, ... in
// one execute run through `os`, in a folder of the test's own or in `folder`.
struct RenameRun {
    RenameRun(std::size_t count, PosixApi& os, const std::string& folder = {})
        : count(count), dir(folder.empty() ? temp.Path() : folder) {
        RowStore store;
        for (std::size_t i = 0; i < count; ++i) {
            std::ofstream(dir / OldName(i)) << OldName(i);
            store.AppendRow(dir.string() + "/", OldName(i), {}, 0);
        }
        RunControl control;
        control.TryBegin(TaskKind::Execute);
        RunContext run(RunMode::Execute, 1, {}, control);
        RunRows rows(store, store.RowIds());
        std::vector<std::string> newNames;
        for (std::size_t i = 0; i < count; ++i) newNames.push_back(NewName(i));
        testing::ApplyMadeNames(run, rows, newNames, os);
        failedPaths = run.FailedPaths();
        failureReasons = run.FailureReasons();
        record = run.TakeRecord();
    }

    // Another program puts a file of its own at file i's new name.
    void Replace(std::size_t i) {
        fs::remove(dir / NewName(i));
        std::ofstream(dir / NewName(i)) << "another program's file";
        // Not the time of the file it took the place of, wherever a file is known
        // by its size and time.
        const timespec times[2] = {{978'307'200, 0}, {978'307'200, 0}};
        ::utimensat(AT_FDCWD, (dir / NewName(i)).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    UndoOutcome Undo(PosixApi& os) { return ReplayUndoRecord(record, EveryUndoKindHooks(), os); }

    // Every file is under its old name with its bytes, except `kept`, whose new
    // name holds another program's file.
    void ExpectBack(const std::vector<std::size_t>& kept = {}) {
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            if (std::ranges::find(kept, i) != kept.end()) {
                EXPECT_FALSE(fs::exists(dir / OldName(i)));
                EXPECT_EQ(Contents(dir / NewName(i)), "another program's file");
            } else {
                EXPECT_EQ(Contents(dir / OldName(i)), OldName(i));
                EXPECT_FALSE(fs::exists(dir / NewName(i)));
            }
        }
    }

    std::size_t count;
    TempDir temp;
    fs::path dir;
    UndoRecord record;
    std::vector<std::string> failedPaths;
    std::vector<std::string> failureReasons;
};

// The reads of the renamed names fail (for one batch, or for the rest of the run):
// every row is renamed, the entries still know their files, and undo puts back
// each one that is unchanged, also where the file system gave its files other
// numbers since, and leaves the one another program put at its name.
TEST(RenameIdentityFaults, FilesWhoseReadAfterTheRenameFailedGoBack) {
    struct Fault {
        const char* what;
        bool forGood;  // every read after a rename fails, else those of the first names
    };
    const Fault faults[] = {
        {"the first reads fail (a batch of a large run), the ones after them pass", false},
        {"every read after a rename fails", true},
    };
    const ForgetfulPosix::Kind kinds[] = {ForgetfulPosix::Kind::Ext4, ForgetfulPosix::Kind::Fuse,
                                          ForgetfulPosix::Kind::Btrfs};
    for (const std::size_t count : {kSmall, kLarge}) {
        for (const Fault& fault : faults) {
            for (const ForgetfulPosix::Kind kind : kinds) {
                SCOPED_TRACE(std::string(fault.what) + ", rows " + std::to_string(count) + ", kind " +
                             std::to_string(static_cast<int>(kind)));
                ForgetfulPosix os(kind);
                const int times = fault.forGood ? -1 : count < kLarge ? 2 : static_cast<int>(IdentityReader::kBatch);
                os.FailOnNamesStarting(FaultyPosix::Call::Statx, EIO, "b", times);
                RenameRun run(count, os);
                EXPECT_TRUE(run.failedPaths.empty());
                ASSERT_EQ(run.record.Entries<RenameEntry>().size(), count);
                os.Fail(FaultyPosix::Call::None, 0);
                if (!fault.forGood) {
                    // Read again before the run ended: each entry holds the file as
                    // its rename left it, change time and all.
                    for (const RenameEntry& entry : run.record.Entries<RenameEntry>()) {
                        const auto now = ReadPathIdentity(entry.folder + entry.newName, os);
                        ASSERT_TRUE(now.has_value());
                        EXPECT_TRUE(MatchesIdentity(entry.identity, *now)) << entry.newName;
                    }
                }
                // Mounted again: a FUSE share's files have other inode numbers, a
                // btrfs image another device number.
                os.Forget();
                const std::size_t replaced = count / 2;
                run.Replace(replaced);
                const UndoOutcome undone = run.Undo(os);
                EXPECT_EQ(undone.restored, count - 1);
                EXPECT_EQ(undone.failedPaths, std::vector<std::string>{run.dir / NewName(replaced)});
                EXPECT_EQ(undone.failureReasons, std::vector<std::string>{kUndoChangedReason});
                run.ExpectBack({replaced});
            }
        }
    }
}

// A share whose server is killed after so many renames: every call fails from then
// on, the rows after it fail with the disconnect, nothing hangs. Mounted again
// (another device number, other inode numbers), undo puts back every file that
// was renamed, whether or not its identity was read after its rename before the
// kill, and leaves a file another program put at a new name since.
TEST(RenameIdentityFaults, AShareKilledMidRunComesBackAndEveryRenamedFileGoesBack) {
    struct Case {
        std::size_t count;
        std::size_t renamed;  // before the kill
    };
    const Case cases[] = {
        {kSmall, 3},
        // Inside a group of renames made back to back, with batches of names read
        // and not read yet behind it.
        {kLarge, IdentityReader::kBackgroundFrom + IdentityReader::kBatch / 2 + 3},
    };
    for (const ForgetfulPosix::Kind kind : {ForgetfulPosix::Kind::Fuse, ForgetfulPosix::Kind::Btrfs}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("rows " + std::to_string(c.count) + ", kind " + std::to_string(static_cast<int>(kind)));
            ForgetfulPosix os(kind);
            os.GoneAfter(FaultyPosix::Call::Renameat2, ENOTCONN, static_cast<int>(c.renamed));
            RenameRun run(c.count, os);
            ASSERT_EQ(run.record.Entries<RenameEntry>().size(), c.renamed);
            ASSERT_EQ(run.failedPaths.size(), c.count - c.renamed);
            EXPECT_EQ(run.failedPaths.front(), run.dir / OldName(c.renamed));
            for (const std::string& reason : run.failureReasons) EXPECT_EQ(reason, SystemErrorReason(ENOTCONN));
            for (const RenameEntry& entry : run.record.Entries<RenameEntry>()) {
                EXPECT_TRUE(entry.identity.known) << entry.newName;
            }

            // While the share is gone, undo says so and changes nothing.
            UndoRecord kept = run.record;
            const UndoOutcome gone = ReplayUndoRecord(kept, EveryUndoKindHooks(), os);
            EXPECT_EQ(gone.restored, 0u);
            ASSERT_EQ(gone.failureReasons.size(), c.renamed);
            EXPECT_EQ(gone.failureReasons.front(), SystemErrorReason(ENOTCONN));

            os.Fail(FaultyPosix::Call::None, 0);
            os.Forget();
            run.Replace(1);
            const UndoOutcome undone = run.Undo(os);
            EXPECT_EQ(undone.restored, c.renamed - 1);
            EXPECT_EQ(undone.failedPaths, std::vector<std::string>{run.dir / NewName(1)});
            EXPECT_EQ(undone.failureReasons, std::vector<std::string>{kUndoChangedReason});
            run.ExpectBack({1});
        }
    }
}

// A file whose identity cannot be read before its rename is not renamed: its row
// fails with the read's reason, and undo has nothing of it to guess at.
TEST(RenameIdentityFaults, AFileThatCannotBeReadIsNotRenamed) {
    for (const std::size_t count : {kSmall, kLarge}) {
        SCOPED_TRACE(count);
        FaultyPosix os;
        os.FailOn(FaultyPosix::Call::Statx, EIO, OldName(2));
        RenameRun run(count, os);
        EXPECT_EQ(run.failedPaths, std::vector<std::string>{run.dir / OldName(2)});
        EXPECT_EQ(run.failureReasons, std::vector<std::string>{SystemErrorReason(EIO)});
        EXPECT_EQ(Contents(run.dir / OldName(2)), OldName(2));
        EXPECT_FALSE(fs::exists(run.dir / NewName(2)));
        ASSERT_EQ(run.record.Entries<RenameEntry>().size(), count - 1);
        os.Fail(FaultyPosix::Call::None, 0);
        const UndoOutcome undone = run.Undo(os);
        EXPECT_EQ(undone.restored, count - 1);
        EXPECT_TRUE(undone.failedPaths.empty());
        run.ExpectBack();
    }
}

// An entry that holds no identity (its run learnt nothing of the object) is left
// alone, in a small record and in a large one read ahead, with a reason of its own
// that says so; the others go back.
TEST(RenameIdentityFaults, AnEntryWithoutIdentityIsNamedForWhatItIs) {
    for (const std::size_t count : {kSmall, kLarge}) {
        SCOPED_TRACE(count);
        RenameRun run(count, SystemPosix());
        ASSERT_EQ(run.record.Entries<RenameEntry>().size(), count);
        RenameList& renames = run.record.Entries<RenameEntry>();
        const std::size_t unknown = count - 2;
        renames.SetIdentity(unknown, PathIdentity{});
        const UndoOutcome undone = run.Undo(SystemPosix());
        EXPECT_EQ(undone.restored, count - 1);
        EXPECT_EQ(undone.failedPaths, std::vector<std::string>{run.dir / NewName(unknown)});
        EXPECT_EQ(undone.failureReasons, std::vector<std::string>{kUndoUnknownIdentityReason});
        EXPECT_NE(std::string(kUndoUnknownIdentityReason), std::string(kUndoChangedReason));
        EXPECT_EQ(Contents(run.dir / NewName(unknown)), OldName(unknown));
        EXPECT_FALSE(fs::exists(run.dir / OldName(unknown)));
    }
}

// The real system calls; the first time the program asks about `name` (looks at
// it, renames or links it), `kill` runs before the call goes on: the share's
// server dies just as the run reaches that file.
class KillOnReaching : public PosixApi {
public:
    KillOnReaching(std::string name, std::function<void()> kill) : m_name(std::move(name)), m_kill(std::move(kill)) {}
    int Statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) override {
        Reaching(path);
        return PosixApi::Statx(dirfd, path, flags, mask, out);
    }
    int Lstat(const char* path, struct stat* out) override {
        Reaching(path);
        return PosixApi::Lstat(path, out);
    }
    int Link(const char* from, const char* to) override {
        Reaching(from);
        return PosixApi::Link(from, to);
    }
    int Renameat2(const char* from, const char* to, unsigned int flags) override {
        Reaching(from);
        return PosixApi::Renameat2(from, to, flags);
    }
    int Renameat2At(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned int flags) override {
        Reaching(from);
        return PosixApi::Renameat2At(fromDirFd, from, toDirFd, to, flags);
    }

private:
    void Reaching(const char* path) {
        const std::string_view whole(path);
        if (m_kill && whole.substr(whole.rfind('/') + 1) == m_name) std::exchange(m_kill, {})();
    }

    std::string m_name;
    std::function<void()> m_kill;
};

// A real share, a FUSE passthrough whose server is killed in the middle of a large
// rename on it: the rows after the kill fail with the disconnect, without waiting;
// mounted again (another device number), undo puts back every file the run
// renamed, and leaves the one another program put at a new name since.
TEST(RenameIdentityFaults, AKilledFuseShareMountedAgainGetsEveryNameBack) {
    testing::ForeignMount share(testing::ForeignKind::FusePassthrough);
    if (!share.unavailable.empty()) GTEST_SKIP() << share.unavailable;
    const std::string folder = share.path + "/photos";
    fs::create_directories(folder);
    const std::size_t renamed = IdentityReader::kBackgroundFrom + IdentityReader::kBatch / 2 + 3;
    bool killed = false;
    KillOnReaching os(OldName(renamed), [&] { killed = share.KillServer(); });
    RenameRun run(kLarge, os, folder);
    ASSERT_TRUE(killed);
    ASSERT_EQ(run.record.Entries<RenameEntry>().size(), renamed);
    ASSERT_EQ(run.failedPaths.size(), kLarge - renamed);
    for (const std::string& reason : run.failureReasons) EXPECT_EQ(reason, SystemErrorReason(ENOTCONN));

    ASSERT_TRUE(share.Remount());
    run.Replace(5);
    const UndoOutcome undone = run.Undo(SystemPosix());
    EXPECT_EQ(undone.restored, renamed - 1);
    EXPECT_EQ(undone.failedPaths, std::vector<std::string>{run.dir / NewName(5)});
    EXPECT_EQ(undone.failureReasons, std::vector<std::string>{kUndoChangedReason});
    run.ExpectBack({5});
}

}  // namespace
}  // namespace varnel
