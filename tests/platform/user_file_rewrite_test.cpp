// A new content for a user's file that fails on the way, on either road (a file
// with a second name written where it lies under the journal, a file with one
// name replaced by a synced temporary): the call names the system's reason, and
// the file is left exactly as it was: bytes, size, mode, extended attributes,
// access and modification times to the nanosecond, its names.
#include "platform/user_file_rewrite.h"

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/write_journal.h"
#include "support/faulty_posix.h"
#include "support/full_listing.h"
#include "support/metadata_tree.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using namespace varnel::testing;

std::string Pattern(std::size_t length, int seed) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return bytes;
}

// The files of the folder, every name and what it holds: the folder's own times
// move with a temporary made and removed in it.
std::map<std::string, ListedEntry> FilesIn(const std::string& folder) {
    auto listing = FullListing(folder);
    listing.erase(".");
    return listing;
}

// A fault, and the roads it fails a rewrite on.
struct WriteFault {
    const char* what;
    std::function<void(FaultyPosix&)> arm;
    int error;
    bool inPlace;
    bool throughTemporary;
};

TEST(UserFileRewrite, AFailedRewriteLeavesTheFileAsItWasAndSaysWhy) {
    using Call = FaultyPosix::Call;
    const WriteFault faults[] = {
        {"a full disk under every write in place", [](FaultyPosix& os) { os.Fail(Call::Pwrite, ENOSPC); }, ENOSPC, true,
         false},
        {"a write in place torn after 5 bytes", [](FaultyPosix& os) { os.FailPastBytes(Call::Pwrite, EIO, 5, 1); }, EIO,
         true, false},
        {"a quota reached 3000 bytes into a write in place",
         [](FaultyPosix& os) { os.FailPastBytes(Call::Pwrite, EDQUOT, 3000, 1); }, EDQUOT, true, false},
        {"a full disk under the temporary", [](FaultyPosix& os) { os.Fail(Call::Write, ENOSPC); }, ENOSPC, false, true},
        {"a quota reached 100 bytes into the temporary",
         [](FaultyPosix& os) { os.FailPastBytes(Call::Write, EDQUOT, 100); }, EDQUOT, false, true},
        {"every sync failing", [](FaultyPosix& os) { os.Fail(Call::Fsync, EIO); }, EIO, true, true},
        {"one sync failing", [](FaultyPosix& os) { os.FailOnce(Call::Fsync, EIO); }, EIO, true, true},
        {"every close failing", [](FaultyPosix& os) { os.Fail(Call::Close, EIO); }, EIO, true, true},
        {"one cut failing", [](FaultyPosix& os) { os.FailOnce(Call::Ftruncate, EIO); }, EIO, true, false},
        {"a medium turned read-only before the rename", [](FaultyPosix& os) { os.Fail(Call::Rename, EROFS); }, EROFS,
         false, true},
        {"a share gone", [](FaultyPosix& os) { os.Fail(Call::Open, ENOTCONN); }, ENOTCONN, true, true},
    };
    const std::string old = Pattern(8000, 1);
    const std::vector<std::string> contents = {Pattern(12000, 2), Pattern(3000, 3), Pattern(8000, 4)};
    for (const bool secondName : {true, false}) {
        for (const WriteFault& fault : faults) {
            int failed = 0;
            for (const std::string& updated : contents) {
                SCOPED_TRACE(std::string(secondName ? "in place; " : "through a temporary; ") + fault.what + "; " +
                             std::to_string(updated.size()) + " bytes");
                TempDir dir;
                const std::string path = dir / "file.txt";
                WriteFile(path, old, 0640);
                SetXattr(path, "user.varnel.note", "kept");
                if (secondName) {
                    ASSERT_EQ(::link(path.c_str(), (dir / "again.txt").c_str()), 0);
                }
                SetTimes(path, 1'500'000'000);
                struct stat start {};
                ASSERT_EQ(::stat(path.c_str(), &start), 0);
                const auto before = FilesIn(dir.Path());

                FaultyPosix os;
                fault.arm(os);
                const auto written = RewriteUserFile(path, start, old, updated, os);
                if (written) {
                    EXPECT_TRUE(dir.Read("file.txt") == updated);
                    continue;
                }
                ++failed;
                EXPECT_NE(FailureReason(written.error()).find(SystemErrorReason(fault.error)), std::string::npos)
                    << FailureReason(written.error());
                EXPECT_EQ(FilesIn(dir.Path()), before);
            }
            if (secondName ? fault.inPlace : fault.throughTemporary) {
                EXPECT_GT(failed, 0) << fault.what;
            }
        }
    }
}

// A write in place that fails on a medium that then fails the write back too:
// the journal keeps its record, and the next start puts the old bytes and times
// back, also where the whole new bytes reached the file before its sync failed
// (the row said the write failed). One whose old bytes went back leaves no record.
TEST(UserFileRewrite, AFailedWriteInPlaceThatCouldNotBePutBackIsPutRightAtTheNextStart) {
    using Call = FaultyPosix::Call;
    struct Case {
        const char* what;
        std::function<void(FaultyPosix&, const std::string& path)> arm;
        bool leftChanged;
        bool tornAfterwards;
    };
    const Case cases[] = {
        {"the write torn after 5 bytes, the write back failing",
         [](FaultyPosix& os, const std::string&) { os.FailPastBytes(Call::Pwrite, EIO, 5); }, true, true},
        {"the write torn after 5 bytes, the write back refused by a full disk",
         [](FaultyPosix& os, const std::string&) { os.FailPastBytes(Call::Pwrite, ENOSPC, 5); }, true, true},
        {"the file's every sync failing",
         [](FaultyPosix& os, const std::string& path) { os.FailOn(Call::Fsync, EIO, path); }, true, false},
        {"the write torn after 5 bytes, the write back passing",
         [](FaultyPosix& os, const std::string&) { os.FailPastBytes(Call::Pwrite, EIO, 5, 1); }, false, false},
        {"the whole write through, the medium gone at its sync",
         [](FaultyPosix& os, const std::string& path) { os.GoneAt(Call::Fsync, path, EIO); }, true, true},
    };
    const std::string old = Pattern(8000, 1);
    const std::string updated = Pattern(8000, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "file.txt";
        const std::string journalFolder = dir / "journal";
        WriteFile(path, old, 0640);
        const struct timespec times[2] = {{1000000000, 111}, {1200000000, 222}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat start {};
        ASSERT_EQ(::stat(path.c_str(), &start), 0);
        {
            WriteJournal journal(journalFolder);
            FaultyPosix os;
            c.arm(os, path);
            const auto written = WriteInPlaceJournalled(path, start, 0, old, updated, true, journal, os);
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().leftChanged, c.leftChanged);
        }
        EXPECT_EQ(dir.Read("file.txt") != old, c.tornAfterwards);

        const JournalReplay replay = ReplayWriteJournal(journalFolder);
        EXPECT_TRUE(replay.left.empty());
        EXPECT_EQ(replay.restored, c.tornAfterwards ? std::vector<std::string>{path} : std::vector<std::string>{});
        EXPECT_TRUE(dir.Read("file.txt") == old);
        struct stat now {};
        ASSERT_EQ(::stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_mtim.tv_sec, times[1].tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, times[1].tv_nsec);
        // The record and its copy are gone: a later start finds nothing.
        EXPECT_TRUE(FilesIn(journalFolder).empty());
        EXPECT_TRUE(ReplayWriteJournal(journalFolder).Empty());
    }
}

// An undo's link put back over a file that fails at the rename, on a medium that
// then will not let the temporary link go either: it stays known to the journal,
// and goes once the folder lets it.
TEST(UserFileRewrite, ALinkPutBackThatFailsKeepsItsTemporaryKnown) {
    TempDir dir;
    const std::string path = dir / "file.txt";
    WriteFile(path, Pattern(100, 1), 0640);
    WriteFile(dir / "kept", Pattern(100, 2), 0640);
    struct stat expected {};
    ASSERT_EQ(::stat(path.c_str(), &expected), 0);
    const auto before = FilesIn(dir.Path());
    TempDir journalDir;
    WriteJournal journal(journalDir / "journal");
    FaultyPosix os;
    os.Fail(FaultyPosix::Call::Rename, EROFS);
    os.UnlinksFail(EIO);
    const auto linked = LinkFileOver(dir / "kept", path, expected, os, journal);
    ASSERT_FALSE(linked);
    EXPECT_NE(FailureReason(linked.error()).find(SystemErrorReason(EROFS)), std::string::npos);
    EXPECT_EQ(journal.RemoveLeftTemporaries(dir.Path(), SystemPosix()), 1u);
    EXPECT_EQ(FilesIn(dir.Path()), before);
}

}  // namespace
}  // namespace varnel
