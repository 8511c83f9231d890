// Moves, renames and a split on a real mount whose power is cut afterwards: the
// tests' own FUSE file system (support/lazy_mount.h) keeps only what was synced,
// so what survives its cut is what a machine would find after the power went.
// The program's own functions run on it with the real system calls. The other
// side of a move is the disk, which keeps everything: a file gone from there must
// have lasted on the mount.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "filelist/row_store.h"
#include "fileops/copy_move.h"
#include "filetasks/file_task_numbers.h"
#include "filetasks/split_task.h"
#include "platform/folder_sync.h"
#include "runs/run_context.h"
#include "runs/run_dispatcher.h"
#include "runs/run_rows.h"
#include "runs/task_table.h"
#include "support/lazy_mount.h"
#include "support/temp_dir.h"
#include "undo/undo_spool.h"

namespace varnel::testing {
namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;  // relative path, bytes

// A file's bytes, or nothing where no file is.
std::optional<std::string> Bytes(const std::string& path) {
    if (!fs::is_regular_file(fs::symlink_status(path))) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& root, const Files& files) {
    for (const auto& [relative, bytes] : files) {
        const fs::path path = fs::path(root) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
}

// The mount starts out holding `files`, durable: they are put into the image
// while the power is off.
::testing::AssertionResult StartWith(LazyMount& mount, const Files& files) {
    if (auto cut = mount.CutPower(); !cut) return cut;
    Write(mount.image, files);
    return mount.Mount();
}

::testing::AssertionResult CutAndRemount(LazyMount& mount) {
    if (auto cut = mount.CutPower(); !cut) return cut;
    return mount.Mount();
}

// Bytes no two files share, large enough for many writes of a copy.
std::string Large(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 4093) & 0xff);
    return bytes;
}

constexpr const char* kSkipped = "no power cut on a real mount: ";

// The file system itself: a file's bytes last once the file is synced, its name
// once its folder is; nothing else does.
TEST(PowerCutMount, OnlyWhatWasSyncedSurvivesTheCut) {
    LazyMount mount;
    if (!mount.unavailable.empty()) GTEST_SKIP() << kSkipped << mount.unavailable;
    struct Case {
        const char* name;
        bool syncData;
        bool syncFolder;
        std::optional<std::string> after;  // what the name holds after the cut
    };
    const Case cases[] = {
        {"data and folder synced.txt", true, true, "bytes"},
        {"folder synced.txt", false, true, ""},
        {"data synced.txt", true, false, std::nullopt},
        {"nothing synced.txt", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string folder = mount.path + "/" + c.name + ".d";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const int file = ::open((folder + "/" + c.name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, "bytes", 5), 5);
        if (c.syncData) {
            ASSERT_EQ(::fsync(file), 0);
        }
        ::close(file);
        if (c.syncFolder) {
            ASSERT_TRUE(SyncFolder(folder));
        }
    }
    ASSERT_TRUE(SyncFolder(mount.path));  // the folders made for the cases
    ASSERT_TRUE(CutAndRemount(mount));
    for (const Case& c : cases) {
        EXPECT_EQ(Bytes(mount.path + "/" + c.name + ".d/" + c.name), c.after) << c.name;
    }
}

TEST(PowerCutMount, FilesMovedOntoTheMountAreThereWholeAfterTheCut) {
    struct Case {
        const char* what;
        bool batch;
        bool flush;
    };
    const Case cases[] = {
        {"in a run's batch, flushed at its end", true, true},
        {"in a run's batch, the power cut before its flush", true, false},
        {"without a batch: each name synced as it is made", false, false},
    };
    const Files files = {
        {"album/a.txt", "album a"},       {"album/b.txt", "album b"},  {"album/sub/c.txt", "album c"},
        {"album/big.bin", Large(300000)}, {"loose1.txt", "loose one"}, {"loose2.txt", "loose two"},
    };
    const std::vector<std::pair<std::string, std::string>> moves = {
        {"album", "new/deep/album"}, {"loose1.txt", "in/loose1.txt"}, {"loose2.txt", "in/loose2.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LazyMount mount;
        if (!mount.unavailable.empty()) GTEST_SKIP() << kSkipped << mount.unavailable;
        TempDir disk;
        Write(disk.Path(), files);
        {
            FolderSyncBatch batch;
            std::optional<FolderSyncScope> scope;
            if (c.batch) scope.emplace(batch);
            for (const auto& [from, to] : moves) {
                std::vector<std::string> created;
                std::vector<std::string> failed;
                ASSERT_TRUE(CopyOrMovePath(disk / from, mount.path + "/" + to, false, created, failed)) << from;
                ASSERT_TRUE(failed.empty()) << from;
            }
            if (c.flush) {
                ASSERT_TRUE(batch.Flush());
            }
        }
        ASSERT_TRUE(CutAndRemount(mount));
        for (const auto& [relative, bytes] : files) {
            const auto& [from, to] = *std::find_if(moves.begin(), moves.end(), [&](const auto& move) {
                return relative == move.first || relative.starts_with(move.first + "/");
            });
            const std::optional<std::string> arrived = Bytes(mount.path + "/" + to + relative.substr(from.size()));
            const std::optional<std::string> left = Bytes(disk / relative);
            EXPECT_TRUE(arrived == bytes || left == bytes) << relative << " is lost";
            // The move removed its source, and the disk keeps that: the file must
            // have lasted on the mount.
            EXPECT_FALSE(left) << relative;
            EXPECT_TRUE(arrived == bytes) << relative << " is not whole on the mount";
        }
        EXPECT_FALSE(fs::exists(disk / "album"));
    }
}

TEST(PowerCutMount, FilesMovedBackOntoTheDiskAreNotLostByTheCut) {
    const Files files = {{"album/a.txt", "album a"}, {"album/sub/c.txt", Large(200000)}, {"loose.txt", "loose"}};
    const std::vector<std::pair<std::string, std::string>> moves = {{"album", "back/album"},
                                                                    {"loose.txt", "loose back.txt"}};
    for (const bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "the batch flushed" : "the power cut before the batch's flush");
        LazyMount mount;
        if (!mount.unavailable.empty()) GTEST_SKIP() << kSkipped << mount.unavailable;
        ASSERT_TRUE(StartWith(mount, files));
        TempDir disk;
        {
            FolderSyncBatch batch;
            const FolderSyncScope scope(batch);
            for (const auto& [from, to] : moves) {
                std::vector<std::string> created;
                std::vector<std::string> failed;
                ASSERT_TRUE(CopyOrMovePath(mount.path + "/" + from, disk / to, false, created, failed)) << from;
            }
            if (flush) {
                ASSERT_TRUE(batch.Flush());
            }
        }
        ASSERT_TRUE(CutAndRemount(mount));
        EXPECT_EQ(Bytes(disk / "back/album/a.txt"), "album a");
        EXPECT_EQ(Bytes(disk / "back/album/sub/c.txt"), files[1].second);
        EXPECT_EQ(Bytes(disk / "loose back.txt"), "loose");
        // Flushed, the sources are gone for good; without the flush a removal may
        // come back, a second copy rather than a loss.
        if (flush) {
            EXPECT_FALSE(fs::exists(mount.path + "/album"));
            EXPECT_FALSE(fs::exists(mount.path + "/loose.txt"));
        }
    }
}

// Renames in one folder of the mount, as a rename run makes them: they last once
// the run's batch is flushed. Without the flush the old names come back, which
// shows that the mount really drops names never synced.
TEST(PowerCutMount, RenamesLastOnlyOnceTheirFolderIsSynced) {
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
    for (const bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "the batch flushed" : "the power cut before the batch's flush");
        LazyMount mount;
        if (!mount.unavailable.empty()) GTEST_SKIP() << kSkipped << mount.unavailable;
        Files files;
        for (const std::string& name : names) files.emplace_back("folder/" + name, "bytes of " + name);
        ASSERT_TRUE(StartWith(mount, files));
        const std::string folder = mount.path + "/folder/";
        {
            FolderSyncBatch batch;
            const FolderSyncScope scope(batch);
            const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(folderFd, 0);
            for (const std::string& name : names) {
                ASSERT_TRUE(MoveNameNoReplace(folderFd, folder, name, "new " + name));
            }
            ::close(folderFd);
            ASSERT_TRUE(fs::exists(folder + "new a.txt"));
            if (flush) {
                ASSERT_TRUE(batch.Flush());
            }
        }
        ASSERT_TRUE(CutAndRemount(mount));
        for (const std::string& name : names) {
            const std::optional<std::string> bytes = "bytes of " + name;
            EXPECT_EQ(Bytes(folder + "new " + name), flush ? bytes : std::nullopt) << name;
            EXPECT_EQ(Bytes(folder + name), flush ? std::nullopt : bytes) << name;
        }
    }
}

// A split that removes its sources, run as the window runs it: once the run has
// ended, every piece is on the mount whole and the sources are gone.
TEST(PowerCutMount, ASplitRemovingItsSourcesLeavesEveryPieceWhole) {
    LazyMount mount;
    if (!mount.unavailable.empty()) GTEST_SKIP() << kSkipped << mount.unavailable;
    const std::string big = Large(100000);
    ASSERT_TRUE(StartWith(mount, {{"big.bin", big}, {"small.txt", "0123456789"}}));
    TempDir cache;
    UndoSpool spool(cache / "spool");
    RowStore store;
    for (const char* name : {"big.bin", "small.txt"}) store.AppendRow(mount.path, name, {}, 0);
    RunControl control;
    control.TryBegin(TaskKind::Execute);
    RunContext run(RunMode::Execute, kTaskSplit, RunSettings{}, control, &spool);
    SplitParams params;
    params.splitType = SplitType::PieceCount;
    params.position = 3;
    params.deleteSource = true;
    RunRows rows(store, store.RowIds());
    RunBatchTask(
        run, rows, [&](RunContext& r, RunRows& rr, const TaskParameters&) { RunFileSplitTask(r, rr, params); },
        TaskParameters{});
    ASSERT_EQ(store.GetCellText(0, ListColumn::Preview), kSplitDone);
    ASSERT_EQ(store.GetCellText(1, ListColumn::Preview), kSplitDone);

    ASSERT_TRUE(CutAndRemount(mount));
    std::string bigPieces;
    std::string smallPieces;
    for (int piece = 1; piece <= 3; ++piece) {
        const auto bigPiece = Bytes(mount.path + "/big/big_" + std::to_string(piece) + ".bin");
        const auto smallPiece = Bytes(mount.path + "/small/small_" + std::to_string(piece) + ".txt");
        ASSERT_TRUE(bigPiece && smallPiece) << "piece " << piece;
        EXPECT_FALSE(bigPiece->empty());
        bigPieces += *bigPiece;
        smallPieces += *smallPiece;
    }
    EXPECT_TRUE(bigPieces == big);
    EXPECT_EQ(smallPieces, "0123456789");
    EXPECT_FALSE(fs::exists(mount.path + "/big.bin"));
    EXPECT_FALSE(fs::exists(mount.path + "/small.txt"));
}

}  // namespace
}  // namespace varnel::testing
