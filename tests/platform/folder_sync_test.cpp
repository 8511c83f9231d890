// Which folders are synced, when and in what order: a batch syncs each noted
// folder once, the folders names arrived in before those names left, deeper
// ones first; without a batch each note syncs at once.
#include "platform/folder_sync.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/no_replace_rename.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::TempDir;

// The real system, remembering which folder each fsync was of, and failing the
// fsync of one folder with a chosen errno.
class SyncRecorder : public PosixApi {
public:
    // Only a successful open is recorded, keyed by its descriptor, so a later Fsync can name the
    // folder; a descriptor number the kernel hands out again overwrites the older path.
    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = PosixApi::Open(path, flags, mode);
        std::lock_guard lock(m_mutex);
        if (fd >= 0) m_paths[fd] = path;
        return fd;
    }
    int Fsync(int fd) override {
        std::string path;
        {
            std::lock_guard lock(m_mutex);
            // operator[] inserts an empty path for a descriptor this recorder never saw opened, so
            // such an fsync is logged as an empty string, which can never match failing.
            path = m_paths[fd];
            // The path is logged before the injected failure, so a failed fsync still counts as
            // tried; the failure test relies on both folders showing up here.
            synced.push_back(path);
        }
        // An empty failing turns injection off; otherwise only the chosen folder fails, with errno
        // set to failure and -1 returned as fsync would.
        if (!failing.empty() && path == failing) {
            errno = failure;
            return -1;
        }
        return PosixApi::Fsync(fd);
    }

    // Folders in the order their fsync was tried, failed ones included.
    std::vector<std::string> synced;
    std::string failing;
    int failure = 0;

private:
    std::mutex m_mutex;
    std::map<int, std::string> m_paths;
};

// Trace of the notes: from is a departure; a is noted by x and z; a/b is noted by x, by y, by both
// sides of the move and by the trailing-slash arrival. The flush still lists a/b, then a, then
// from, each once.
TEST(FolderSync, BatchSyncsEachFolderOnceArrivalsDeepestFirstThenDepartures) {
    TempDir dir;
    std::filesystem::create_directories(dir / "a/b");
    std::filesystem::create_directories(dir / "from");
    SyncRecorder os;
    FolderSyncBatch batch;
    {
        const FolderSyncScope scope(batch);
        ASSERT_TRUE(NoteNameLeft(dir / "from/x", os));
        ASSERT_TRUE(NoteNameArrived(dir / "a/x", os));
        ASSERT_TRUE(NoteNameArrived(dir / "a/b/x", os));
        ASSERT_TRUE(NoteNameArrived(dir / "a/b/y", os));
        ASSERT_TRUE(NoteNameArrived(dir / "a/z", os));
        ASSERT_TRUE(NoteNameMoved(dir / "a/b/q", dir / "a/b/r", os));
        ASSERT_TRUE(NoteArrivalIn(dir / "a/b/", os));
        EXPECT_TRUE(os.synced.empty()) << "a batch syncs nothing before it is flushed";
        // Flushes the batch the scope installed; the expectation after the block shows what it
        // synced.
        EXPECT_TRUE(SyncNotedFolders());
    }
    EXPECT_EQ(os.synced, (std::vector<std::string>{dir / "a/b", dir / "a", dir / "from"}));
    EXPECT_TRUE(batch.Empty());
    // Once flushed, nothing is synced again.
    EXPECT_TRUE(batch.Flush());
    // Still three: the second Flush found the batch empty, synced nothing and still reported
    // success.
    EXPECT_EQ(os.synced.size(), 3u);
}

// With no scope installed each note syncs on the spot: the arrival syncs to, and the move syncs
// the destination's folder dir first and then the source's folder to, giving to, dir, to.
TEST(FolderSync, WithoutBatchEachNoteSyncsAtOnce) {
    TempDir dir;
    std::filesystem::create_directories(dir / "to");
    SyncRecorder os;
    ASSERT_EQ(CurrentFolderSyncBatch(), nullptr);
    ASSERT_TRUE(NoteNameArrived(dir / "to/x", os));
    EXPECT_EQ(os.synced, std::vector<std::string>{dir / "to"});
    ASSERT_TRUE(NoteNameMoved(dir / "to/x", dir / "y", os));
    EXPECT_EQ(os.synced, (std::vector<std::string>{dir / "to", dir.Path(), dir / "to"}));
    EXPECT_TRUE(SyncNotedFolders()) << "nothing waits without a batch";
}

// Ending the inner scope puts the outer batch back without flushing the inner one, which keeps its
// note while outer stays empty.
TEST(FolderSync, ScopesNestAndRestoreTheOuterBatch) {
    TempDir dir;
    SyncRecorder os;
    FolderSyncBatch outer;
    FolderSyncBatch inner;
    const FolderSyncScope outerScope(outer);
    {
        const FolderSyncScope innerScope(inner);
        EXPECT_EQ(CurrentFolderSyncBatch(), &inner);
        ASSERT_TRUE(NoteNameArrived(dir / "x", os));
    }
    EXPECT_EQ(CurrentFolderSyncBatch(), &outer);
    EXPECT_FALSE(inner.Empty());
    EXPECT_TRUE(outer.Empty());
}

// EIO and ENOSPC come back as the error of the failing folder, with its path and code. EINVAL and
// ENOTSUP are passed over as a file system that cannot sync folders, so Flush succeeds. In all
// four cases dir/b is still synced after dir/a fails.
TEST(FolderSync, FailuresAreReportedAfterEveryFolderWasTriedUnlessTheFileSystemCannotSyncFolders) {
    struct Case {
        int failure;
        bool reported;
    };
    for (const Case& c : {Case{EIO, true}, Case{ENOSPC, true}, Case{EINVAL, false}, Case{ENOTSUP, false}}) {
        SCOPED_TRACE(c.failure);
        TempDir dir;
        std::filesystem::create_directories(dir / "a");
        std::filesystem::create_directories(dir / "b");
        SyncRecorder os;
        os.failing = dir / "a";
        os.failure = c.failure;
        FolderSyncBatch batch;
        // NoteArrived on the batch takes the folder itself, unlike NoteNameArrived, which takes a
        // name and notes the folder holding it.
        batch.NoteArrived(dir / "a", os);
        batch.NoteArrived(dir / "b", os);
        const auto flushed = batch.Flush();
        EXPECT_EQ(os.synced.size(), 2u) << "the folder after the failing one is still synced";
        EXPECT_EQ(flushed.has_value(), !c.reported);
        if (!flushed) {
            EXPECT_EQ(flushed.error().path, dir / "a");
            EXPECT_EQ(flushed.error().code, c.failure);
        }
    }
}

// MakeNameDurable syncs the name's own folder target first, then flushes what the batch held
// before (dir, the folder holding made), and leaves the batch empty.
TEST(FolderSync, MakeNameDurableFlushesWhatWasNotedBeforeAndTheNamesFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "made");
    std::filesystem::create_directories(dir / "target");
    SyncRecorder os;
    FolderSyncBatch batch;
    const FolderSyncScope scope(batch);
    ASSERT_TRUE(NoteNameArrived(dir / "made", os));  // a folder made on the way
    ASSERT_TRUE(MakeNameDurable(dir / "target/file", os));
    EXPECT_EQ(os.synced, (std::vector<std::string>{dir / "target", dir.Path()}));
    EXPECT_TRUE(batch.Empty());
}

// A rename that took place notes both folders, in the thread's batch where there
// is one; a refused rename notes nothing.
TEST(FolderSync, NoReplaceRenameNotesItsFolders) {
    TempDir dir;
    std::filesystem::create_directories(dir / "from");
    std::filesystem::create_directories(dir / "to");
    dir.Write("from/x", "x");
    dir.Write("to/taken", "t");
    SyncRecorder os;
    FolderSyncBatch batch;
    const FolderSyncScope scope(batch);
    // The destination name already exists, so the rename is refused with EEXIST and the batch
    // stays empty.
    const auto taken = RenameNoReplace((dir / "from/x").c_str(), (dir / "to/taken").c_str(), os);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().code, EEXIST);
    EXPECT_TRUE(batch.Empty());
    ASSERT_TRUE(RenameNoReplace((dir / "from/x").c_str(), (dir / "to/y").c_str(), os));
    ASSERT_TRUE(batch.Flush());
    // The destination's folder is noted as an arrival and the source's as a departure, so the
    // flush syncs to before from.
    EXPECT_EQ(os.synced, (std::vector<std::string>{dir / "to", dir / "from"}));
}

}  // namespace
}  // namespace varnel
