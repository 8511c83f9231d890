// Moves and copies between two file systems under a power cut at every instant:
// a file is never lost from both sides, and what a move or copy reported done is
// on the target once it returns (with a run's batch, once the batch is flushed).
// The "disk" and the "stick" are two folders; renames and links between them are
// refused as between two file systems.
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/copy_move.h"
#include "platform/folder_sync.h"
#include "support/crash_model.h"
#include "support/temp_dir.h"
#include "support/two_devices_posix.h"

namespace varnel::testing {
namespace {

struct Transfer {
    std::string source;  // relative to a root: "disk/album"
    std::string target;
};

struct Case {
    const char* what;
    bool copy;
    std::vector<Transfer> transfers;  // one a row
};

// A folder tree and two loose files on each side.
void Fill(const TempDir& root, const std::string& tag) {
    std::filesystem::create_directories(root / "album/sub");
    root.Write("album/a.txt", tag + " a");
    root.Write("album/b.txt", tag + " b");
    root.Write("album/sub/c.txt", tag + " c");
    root.Write("loose1.txt", tag + " loose 1");
    root.Write("loose2.txt", tag + " loose 2");
}

std::string Under(const TempDir& disk, const TempDir& stick, const std::string& path) {
    if (path.starts_with("disk/")) return disk / path.substr(5);
    return stick / path.substr(6);
}

TEST(DurableTransfer, NothingIsLostAtAnyCutAndWhatWasDoneLastsAcrossFileSystems) {
    const Case cases[] = {
        {"a folder tree moved onto the stick, into folders made for it",
         false,
         {{"disk/album", "stick/new/deep/album"}}},
        {"loose files moved onto the stick, a row each",
         false,
         {{"disk/loose1.txt", "stick/in/loose1.txt"}, {"disk/loose2.txt", "stick/in/loose2.txt"}}},
        {"a folder tree and a file moved back onto the disk",
         false,
         {{"stick/album", "disk/back/album"}, {"stick/loose1.txt", "disk/loose1 back.txt"}}},
        {"a folder tree copied onto the stick", true, {{"disk/album", "stick/copy/album"}}},
        {"loose files copied onto the stick",
         true,
         {{"disk/loose1.txt", "stick/copies/loose1.txt"}, {"disk/loose2.txt", "stick/copies/loose2.txt"}}},
    };
    for (const Case& c : cases) {
        for (const bool batched : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (batched ? ", in a run's batch" : ", without a batch"));
            TempDir disk;
            TempDir stick;
            Fill(disk, "disk");
            Fill(stick, "stick");
            TwoDevicesPosix os(CrashRoots{{"disk", disk.Path()}, {"stick", stick.Path()}});
            const BeforeImage before = ReadBefore(os.Roots());
            {
                FolderSyncBatch batch;
                std::optional<FolderSyncScope> scope;
                if (batched) scope.emplace(batch);
                for (const Transfer& t : c.transfers) {
                    std::vector<std::string> created;
                    std::vector<std::string> failed;
                    ASSERT_TRUE(CopyOrMovePath(Under(disk, stick, t.source), Under(disk, stick, t.target), c.copy,
                                               created, failed, os))
                        << t.source;
                }
                ASSERT_TRUE(batch.Flush());
            }
            ASSERT_TRUE(ReplaysToDisk(before, os));
            // What each transfer should have left, by its path in the image.
            std::vector<std::pair<std::string, std::string>> arrived;
            for (const Transfer& t : c.transfers) {
                for (const auto& [path, entry] : before.image) {
                    if (entry.kind != EntryKind::File) continue;
                    if (path == t.source || path.starts_with(t.source + "/")) {
                        arrived.emplace_back(t.target + path.substr(t.source.size()), entry.bytes);
                    }
                }
            }
            ASSERT_FALSE(arrived.empty());
            for (const CrashRule rule : kEveryCrashRule) {
                SCOPED_TRACE(RuleName(rule));
                EXPECT_TRUE(CheckEveryCut(before, os, rule, [&](const CrashImage& crash, const Cut&) {
                    return EveryFileWhole(before, crash);
                }));
                EXPECT_TRUE(CheckLastCut(before, os, rule, [&](const CrashImage& crash, const Cut&) {
                    for (const auto& [path, bytes] : arrived) {
                        if (auto held = Holds(crash, path, bytes); !held) return held;
                    }
                    return ::testing::AssertionSuccess();
                }));
            }
        }
    }
}

// A move across file systems whose copy cannot be made durable keeps its source.
TEST(DurableTransfer, AMoveKeepsItsSourceWhenTheCopysFolderCannotBeSynced) {
    TempDir disk;
    TempDir stick;
    Fill(disk, "disk");
    struct FailingStickSync : TwoDevicesPosix {
        using TwoDevicesPosix::TwoDevicesPosix;
        int Fsync(int fd) override {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
                errno = EIO;
                return -1;
            }
            return TwoDevicesPosix::Fsync(fd);
        }
    } os(CrashRoots{{"disk", disk.Path()}, {"stick", stick.Path()}});
    for (const bool batched : {true, false}) {
        SCOPED_TRACE(batched);
        FolderSyncBatch batch;
        std::optional<FolderSyncScope> scope;
        if (batched) scope.emplace(batch);
        const std::string name = batched ? "loose1.txt" : "loose2.txt";
        const auto moved = MovePathNoReplace(disk / name, stick / name, os);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().code, EIO);
        EXPECT_EQ(moved.error().path, disk / name);
        EXPECT_TRUE(std::filesystem::exists(disk / name)) << "the source stays beside its copy";
        EXPECT_TRUE(std::filesystem::exists(stick / name));
    }
    // A whole folder: every file of it stays, each listed with the reason.
    std::vector<std::string> created;
    std::vector<std::string> failed;
    std::vector<Error> why;
    EXPECT_FALSE(CopyOrMovePath(disk / "album", stick / "album", false, created, failed, os, nullptr, &why));
    EXPECT_EQ(failed.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(disk / "album/a.txt"));
    EXPECT_TRUE(std::filesystem::exists(disk / "album/sub/c.txt"));
}

// Renames inside one folder, as a large rename run makes them through the folder's
// descriptor: only the batch's flush at the run's end makes them last, and it does.
TEST(DurableTransfer, RenamesInOneFolderLastOnceTheBatchIsFlushed) {
    TempDir disk;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) disk.Write(name, name);
    RecordingPosix os(CrashRoots{{"disk", disk.Path()}});
    const BeforeImage before = ReadBefore(os.Roots());
    {
        FolderSyncBatch batch;
        const FolderSyncScope scope(batch);
        const int folderFd = ::open(disk.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folderFd, 0);
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            ASSERT_TRUE(MoveNameNoReplace(folderFd, disk.Path() + "/", name, std::string("new ") + name, os));
        }
        ::close(folderFd);
        ASSERT_TRUE(ReplaysToDisk(before, os));
        const auto renamed = [&](const CrashImage& crash, const Cut&) {
            for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
                if (auto held = Holds(crash, std::string("disk/new ") + name, name); !held) return held;
            }
            return ::testing::AssertionSuccess();
        };
        EXPECT_FALSE(CheckLastCut(before, os, CrashRule::FsyncRule, renamed)) << "not durable before the flush";
        ASSERT_TRUE(batch.Flush());
        for (const CrashRule rule : kEveryCrashRule) {
            SCOPED_TRACE(RuleName(rule));
            EXPECT_TRUE(CheckEveryCut(
                before, os, rule, [&](const CrashImage& crash, const Cut&) { return EveryFileWhole(before, crash); }));
            EXPECT_TRUE(CheckLastCut(before, os, rule, renamed));
        }
    }
}

}  // namespace
}  // namespace varnel::testing
