// The tasks on the file systems where users keep music and photos, each mounted
// for real: an exFAT card (no hard links, no modes, no owners, no extended
// attributes, letter case ignored, no no-replace flag), an NTFS drive through
// ntfs-3g, a FAT32 stick through fusefat (the same lacks, no call for modes at
// all, and a rename stamps its time on the file), a FUSE passthrough standing
// for a share (no no-replace flag), a cloud drive through `rclone mount` with
// and without its write cache (no hard links, EIO for what it cannot do), an SSH
// share through sshfs (node numbers for inode numbers, a link's times land on
// its target), a live stick's overlay without redirect_dir (a folder that came
// on the stick cannot be renamed) and with it (the folder is renamed by a
// redirect), btrfs (another device number after a remount) and xfs on a loop
// device, whose card may come back under another device node. What the peers
// (mv, cp -a, perl rename, sed -i, mid3v2) do there, the tasks do too, and undo
// gives the tree back as it was.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "filetasks/attributes_task.h"
#include "filetasks/content_replace.h"
#include "filetasks/download_task.h"
#include "filetasks/file_task_numbers.h"
#include "filetasks/file_times_task.h"
#include "filetasks/path_task.h"
#include "filetasks/split_task.h"
#include "id3/id3_fixtures.h"
#include "id3/id3_task_numbers.h"
#include "id3/tag_run.h"
#include "id3/tag_write.h"
#include "naming/common_name.h"
#include "naming/list_font_name.h"
#include "platform/dos_attributes.h"
#include "renames/char_rename_runners.h"
#include "renames/list_font_runners.h"
#include "renames/rename_task.h"
#include "renames/rename_task_numbers.h"
#include "runs/task_table.h"
#include "support/dispatched_run.h"
#include "support/file_writing_tasks.h"
#include "support/foreign_mount.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"
#include "undo/undo_spool.h"
#include "utilities/attribute_names.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::ForeignKind;

struct ForeignMounts : ::testing::TestWithParam<ForeignKind> {
    void SetUp() override {
        mount.emplace(GetParam());
        if (!mount->unavailable.empty()) {
            GTEST_SKIP() << testing::ForeignKindName(GetParam()) << " not tested: " << mount->unavailable;
        }
        card = mount->path + "/card";
        fs::create_directories(card);
        d.tasks.RegisterRunner<CommonRenameParams>(kTaskCommonRename, RunCommonRenameTask);
        d.tasks.RegisterRunner<ConvertOptions>(kTaskConvert, RunConvertTask);
        d.tasks.RegisterRunner<NameListParams>(kTaskNameList, RunNameListTask);
        d.tasks.RegisterRunner<PathTaskParams>(
            kTaskPathTransfer,
            [](RunContext& run, RunRows& rows, const PathTaskParams& p) { RunPathTask(run, rows, p); });
        d.tasks.RegisterRunner<ContentReplaceParams>(
            kTaskContentReplace,
            [](RunContext& run, RunRows& rows, const ContentReplaceParams& p) { RunContentReplaceTask(run, rows, p); });
        d.tasks.RegisterRunner<AttributesParams>(
            kTaskAttributes,
            [](RunContext& run, RunRows& rows, const AttributesParams& p) { RunAttributesTask(run, rows, p); });
        d.tasks.RegisterRunner<TagEditParams>(
            kTaskId3Write,
            [](RunContext& run, RunRows& rows, const TagEditParams& p) { RunTagWriteTask(run, rows, p); });
        d.tasks.RegisterRunner<SplitParams>(
            kTaskSplit, [](RunContext& run, RunRows& rows, const SplitParams& p) { RunFileSplitTask(run, rows, p); });
        d.tasks.RegisterRunner<FileTimesParams>(
            kTaskFileTimes,
            [](RunContext& run, RunRows& rows, const FileTimesParams& p) { RunFileTimesTask(run, rows, p); });
        d.host.settings.meta.directoryPath.level = 1;
    }

    // The list holds these names of `folder`, in this order.
    void List(const std::string& folder, const std::vector<std::string>& names) {
        d.store.Clear();
        for (const std::string& name : names) {
            RowFacts facts;
            facts.isFolder = fs::is_directory(folder + "/" + name);
            d.store.AppendRow(folder + "/", name, facts, 0);
        }
    }
    // A file written some time ago: through FUSE, the status of a file just written
    // shows the kernel's time until the file system's own replaces it.
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        const timespec times[2] = {{1600000000, 500000000}, {1600000000, 500000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    // `count` pictures on the card named `prefix` and a number from 1000, "picture i"
    // in each, and a copy of the card aside as local/before; their names.
    std::vector<std::string> Pictures(const std::string& prefix, int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(prefix + std::to_string(1000 + i) + ".jpg");
            Write(card + "/" + names.back(), "picture " + std::to_string(i));
        }
        CopyAside(card, local / "before");
        return names;
    }
    bool OnRclone() const {
        return GetParam() == ForeignKind::RcloneUncached || GetParam() == ForeignKind::RcloneWriteCache;
    }
    // A copy of a tree aside, with what ExpectSameTree compares. `cp -a` gives up
    // on rclone, which answers EIO when asked for a file's extended attributes
    // (and so its ACL), and tar finds its files changed as it reads them; there
    // the names, bytes, modes and times are copied one by one.
    void CopyAside(const std::string& from, const std::string& to) {
        if (!OnRclone()) return testing::CopyTreeAside(from, to);
        fs::create_directories(to);
        std::vector<std::pair<std::string, struct stat>> made;
        for (const auto& entry : fs::recursive_directory_iterator(from)) {
            const std::string copy = to + "/" + fs::relative(entry.path(), from).string();
            struct stat info {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0) << entry.path();
            if (S_ISDIR(info.st_mode)) {
                fs::create_directory(copy);
            } else if (S_ISLNK(info.st_mode)) {
                fs::copy_symlink(entry.path(), copy);
            } else {
                fs::copy_file(entry.path(), copy);
            }
            made.emplace_back(copy, info);
        }
        // Deepest first, so that no folder's times move after they are set.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            const auto& [copy, info] = *it;
            if (!S_ISLNK(info.st_mode)) {
                ASSERT_EQ(::chmod(copy.c_str(), info.st_mode & 07777), 0) << copy;
            }
            const timespec times[2] = {info.st_atim, info.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << copy;
        }
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names the folder holds, as its listing spells them.
    static std::set<std::string> Names(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    void Execute(int task, TaskParameters parameters) { d.Run(task, std::move(parameters), true); }
    // Undoes the newest run: each path undo left alone, with why.
    std::vector<std::string> Undo() {
        auto record = TakeUndoRecord(d.history);
        if (!record) return {"nothing to undo"};
        const UndoOutcome outcome = ReplayUndoRecord(*record, EveryUndoKindHooks());
        std::vector<std::string> left;
        for (std::size_t i = 0; i < outcome.failedPaths.size(); ++i) {
            left.push_back(outcome.failedPaths[i] + ": " + outcome.failureReasons[i]);
        }
        return left;
    }
    std::vector<std::string> Column(ListColumn column) { return testing::ColumnCells(d.store, column); }
    std::vector<std::string> Failures() { return d.LastFailures(); }

    // The window's run world, with the undo spool content tasks keep old bytes in.
    // The spool is built after the world, which only takes its address before.
    struct SpooledRun : testing::DispatchedRun {
        SpooledRun() : testing::DispatchedRun(&spool) {}
        testing::TempDir spoolFolder;
        UndoSpool spool{spoolFolder / "spool"};
        const std::vector<std::string>& LastFailures() const { return dispatcher.LastFailures(); }
    };

    testing::TempDir local;  // the user's own disk
    std::optional<testing::ForeignMount> mount;
    std::string card;
    SpooledRun d;
};

TEST_P(ForeignMounts, CounterRenameOfFiftyFilesAndItsUndo) {
    const std::vector<std::string> names = Pictures("IMG_", 50);
    List(card, names);
    CommonRenameParams params;
    params.newMainName = "photo";
    Execute(kTaskCommonRename, TaskParameters::Of(params));
    EXPECT_EQ(Failures(), std::vector<std::string>{});
    EXPECT_EQ(Read(card + "/photo001.jpg"), "picture 0");
    const std::set<std::string> renamed = Names(card);
    EXPECT_EQ(renamed.size(), 50u);
    EXPECT_TRUE(std::ranges::all_of(renamed, [](const std::string& name) { return name.starts_with("photo"); }));
    EXPECT_EQ(Undo(), std::vector<std::string>{});
    testing::ExpectSameTree(local / "before", card);
}

// A run large enough to rename its files a group at a time: letter case alone
// (the same name where case is ignored) and a counter, each undone.
TEST_P(ForeignMounts, LargeRunsRenameInGroupsAndTheirUndo) {
    if (GetParam() == ForeignKind::Fat) {
        GTEST_SKIP() << "fat not tested: fusefat itself stops answering past about 200 files in one folder";
    }
    // These rename by the calls of a kind the large runs are tested on; a run of
    // 600 through a server takes seconds.
    if (GetParam() == ForeignKind::Btrfs || GetParam() == ForeignKind::Overlay ||
        GetParam() == ForeignKind::OverlayRedirect || GetParam() == ForeignKind::Xfs) {
        GTEST_SKIP() << testing::ForeignKindName(GetParam())
                     << " not tested: the kernel's no-replace rename, as on the local disks the large runs are "
                        "tested on";
    }
    if (GetParam() == ForeignKind::Sshfs) {
        GTEST_SKIP() << "sshfs not tested: a link and an unlink, as on the bindfs share";
    }
    if (GetParam() == ForeignKind::RcloneWriteCache) {
        GTEST_SKIP() << "rclone_cache_writes not tested: rclone renames as without its write cache";
    }
    const std::vector<std::string> names = Pictures("img_", 600);
    ConvertOptions upper;
    upper.letters = LetterConversion::Upper;
    CommonRenameParams counter;
    counter.newMainName = "photo";
    const std::pair<int, TaskParameters> runs[] = {{kTaskConvert, TaskParameters::Of(upper)},
                                                   {kTaskCommonRename, TaskParameters::Of(counter)}};
    for (const auto& [task, parameters] : runs) {
        SCOPED_TRACE(task);
        List(card, names);
        Execute(task, parameters);
        EXPECT_EQ(Failures(), std::vector<std::string>{});
        const std::set<std::string> renamed = Names(card);
        EXPECT_EQ(renamed.size(), names.size());
        EXPECT_TRUE(std::ranges::none_of(renamed, [](const std::string& name) { return name.starts_with("img_"); }));
        EXPECT_EQ(Undo(), std::vector<std::string>{});
        testing::ExpectSameTree(local / "before", card);
    }
}

// The kernel forgets what it knew of the card's files (memory pressure), or the
// card is taken out and put back: a FUSE file system then gives each file
// another inode number. Undo still knows every file the run renamed or copied by
// what lasts there, and puts every one back.
TEST_P(ForeignMounts, UndoAfterTheKernelForgetsAndAfterARemount) {
    if (::access("/proc/sys/vm/drop_caches", W_OK) != 0) GTEST_SKIP() << "the kernel's caches cannot be dropped here";
    // fusefat takes a good part of a second for each file past the first few
    // dozen; every call to sshfs and rclone goes to a server.
    const bool slow = GetParam() == ForeignKind::Fat || GetParam() == ForeignKind::Sshfs || OnRclone();
    const int count = slow ? 60 : 200;
    const std::vector<std::string> names = Pictures("IMG_", count);
    // On a live stick, pictures that came with it.
    if (mount->ShipAsLowerLayer()) {
        fs::remove_all(local / "before");
        CopyAside(card, local / "before");
    }
    for (const bool remount : {false, true}) {
        SCOPED_TRACE(remount ? "remounted" : "caches dropped");
        const auto forget = [&] {
            ::sync();
            if (remount) {
                ASSERT_TRUE(mount->Remount());
            } else {
                std::ofstream("/proc/sys/vm/drop_caches") << "2\n";
            }
        };
        List(card, names);
        CommonRenameParams params;
        params.newMainName = "photo";
        Execute(kTaskCommonRename, TaskParameters::Of(params));
        EXPECT_EQ(Failures(), std::vector<std::string>{});
        forget();
        EXPECT_EQ(Undo(), std::vector<std::string>{});
        testing::ExpectSameTree(local / "before", card);

        // Copies onto the card go only while they hold their source's bytes.
        const std::string copies = mount->path + "/copies";
        fs::create_directories(copies);
        List(card, {names[0], names[1]});
        PathTaskParams copy;
        copy.mode = PathMode::Copy;
        copy.newFolder = copies;
        Execute(kTaskPathTransfer, TaskParameters::Of(copy));
        EXPECT_EQ(Failures(), std::vector<std::string>{});
        forget();
        EXPECT_EQ(Undo(), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_empty(copies));
        fs::remove(copies);

        // A split that removes its source: the pieces go and the source comes back.
        List(card, {names[0]});
        SplitParams split;
        split.position = 3;
        split.deleteSource = true;
        Execute(kTaskSplit, TaskParameters::Of(split));
        EXPECT_EQ(Column(ListColumn::Preview), std::vector<std::string>{kSplitDone});
        forget();
        EXPECT_EQ(Undo(), std::vector<std::string>{});
        testing::ExpectSameTree(local / "before", card);
    }
}

// A card taken out and plugged in again may come back under another device
// node (sdb1, then sdc1): undo still knows its file system, by the UUID udev
// names it by, and puts back what one run wrote into files and another renamed.
TEST_P(ForeignMounts, UndoAfterTheCardComesBackUnderAnotherDevice) {
    if (!mount->OnLoopDevice()) {
        GTEST_SKIP() << testing::ForeignKindName(GetParam()) << " not tested: on no loop device of its own";
    }
    const std::vector<std::string> names = Pictures("IMG_", 20);
    List(card, {names[0], names[1]});
    ContentReplaceParams replace;
    replace.findText = "picture";
    replace.replaceText = "photo";
    Execute(kTaskContentReplace, TaskParameters::Of(replace));
    EXPECT_EQ(Failures(), std::vector<std::string>{});
    EXPECT_EQ(Read(card + "/" + names[1]), "photo 1");
    // The others: a rename of the files written would be a change after the
    // content run, which its undo leaves to the user.
    List(card, std::vector<std::string>(names.begin() + 2, names.end()));
    CommonRenameParams rename;
    rename.newMainName = "photo";
    Execute(kTaskCommonRename, TaskParameters::Of(rename));
    EXPECT_EQ(Failures(), std::vector<std::string>{});
    ::sync();
    ASSERT_TRUE(mount->Replug());
    EXPECT_EQ(Undo(), std::vector<std::string>{});
    EXPECT_EQ(Undo(), std::vector<std::string>{});
    testing::ExpectSameTree(local / "before", card);
}

// A folder renamed in its own folder with what it holds, and undone. On a live
// stick the folder came with the stick (the overlay's lower layer, where the
// kernel refuses its rename with EXDEV): it is copied, then removed, as `mv`
// does it, and undo brings it back.
TEST_P(ForeignMounts, FolderRenameOfWhatCameWithTheMediumAndItsUndo) {
    if (GetParam() == ForeignKind::Fat) {
        GTEST_SKIP() << "fat not tested: fusefat itself loses what a folder holds when the folder is renamed (`mv` "
                        "empties it the same way, and it stays empty after a remount)";
    }
    fs::create_directories(card + "/Album/inner");
    Write(card + "/Album/one.txt", "one");
    Write(card + "/Album/inner/two.txt", "two");
    Write(card + "/loose.txt", "loose");
    // rclone with its write cache fails the reads of a folder's files renamed
    // while they wait to be written back (EIO; `mv` meets the same): the folder
    // is renamed once they are written.
    ASSERT_TRUE(mount->Settle());
    const bool shipped = mount->ShipAsLowerLayer();
    ASSERT_EQ(shipped, GetParam() == ForeignKind::Overlay || GetParam() == ForeignKind::OverlayRedirect);
    CopyAside(card, local / "before");
    List(card, {"Album", "loose.txt"});
    NameListParams rename;
    rename.names = "Photos\nkept.txt";
    Execute(kTaskNameList, TaskParameters::Of(rename));
    EXPECT_EQ(Failures(), std::vector<std::string>{}) << ::testing::PrintToString(Column(ListColumn::Preview));
    EXPECT_EQ(Names(card), (std::set<std::string>{"Photos", "kept.txt"}));
    testing::ExpectSameTree(local / "before/Album", card + "/Photos");
    EXPECT_EQ(Read(card + "/kept.txt"), "loose");
    EXPECT_EQ(Undo(), std::vector<std::string>{});
    testing::ExpectSameTree(local / "before", card);
}

// Letter case alone, a swap and a chain. A swap fails safely, as everywhere;
// a chain whose names come free in its order goes through.
TEST_P(ForeignMounts, CaseOnlyRenamesSwapsAndChains) {
    Write(card + "/Mixed.txt", "mixed");
    Write(card + "/second.txt", "second");
    CopyAside(card, local / "before");
    List(card, {"Mixed.txt", "second.txt"});
    ConvertOptions upper;
    upper.letters = LetterConversion::Upper;
    Execute(kTaskConvert, TaskParameters::Of(upper));
    EXPECT_EQ(Failures(), std::vector<std::string>{}) << ::testing::PrintToString(Column(ListColumn::Preview));
    EXPECT_EQ(Names(card), (std::set<std::string>{"MIXED.TXT", "SECOND.TXT"}));
    EXPECT_EQ(Read(card + "/MIXED.TXT"), "mixed");
    EXPECT_EQ(Undo(), std::vector<std::string>{});
    testing::ExpectSameTree(local / "before", card);

    // a ↔ b: both names are taken, so neither row changes anything.
    Write(card + "/a.txt", "a");
    Write(card + "/b.txt", "b");
    List(card, {"a.txt", "b.txt"});
    NameListParams swap;
    swap.names = "b.txt\na.txt";
    Execute(kTaskNameList, TaskParameters::Of(swap));
    EXPECT_EQ(Failures().size(), 2u);
    EXPECT_EQ(Read(card + "/a.txt"), "a");
    EXPECT_EQ(Read(card + "/b.txt"), "b");

    // b → c, then a → b (and a case change on the way back).
    List(card, {"b.txt", "a.txt"});
    NameListParams chain;
    chain.names = "c.txt\nB.txt";
    Execute(kTaskNameList, TaskParameters::Of(chain));
    EXPECT_EQ(Failures(), std::vector<std::string>{});
    EXPECT_EQ(Read(card + "/c.txt"), "b");
    EXPECT_EQ(Read(card + "/B.txt"), "a");
    EXPECT_EQ(Names(card), (std::set<std::string>{"B.txt", "Mixed.txt", "c.txt", "second.txt"}));
    EXPECT_EQ(Undo(), std::vector<std::string>{});
    EXPECT_EQ(Names(card), (std::set<std::string>{"a.txt", "b.txt", "Mixed.txt", "second.txt"}));
    EXPECT_EQ(Read(card + "/a.txt"), "a");
}

// Files and a folder holding two names of one file go from the user's disk onto
// the mount and back, copied and moved; each undo gives the trees back. (A file
// moved across file systems arrives as a new file, so after the undo of the move
// back, the move onto the mount is undone by its own run, tried on a fresh move.)
TEST_P(ForeignMounts, MovesAndCopiesOntoTheMountAndBack) {
    const std::string home = local / "home";
    fs::create_directories(home + "/album/inner");
    Write(home + "/song.mp3", "song");
    Write(home + "/album/one.txt", "one");
    Write(home + "/album/inner/two.txt", "two");
    ASSERT_EQ(::link((home + "/album/one.txt").c_str(), (home + "/album/inner/same.txt").c_str()), 0);
    ::chmod((home + "/song.mp3").c_str(), 0640);
    CopyAside(home, local / "home-before");
    CopyAside(card, local / "card-before");
    const auto sendOnto = [&](PathMode mode) {
        PathTaskParams onto;
        onto.mode = mode;
        onto.newFolder = card + "/in";
        List(home, {"song.mp3", "album"});
        Execute(kTaskPathTransfer, TaskParameters::Of(onto));
        EXPECT_EQ(Failures(), std::vector<std::string>{});
        EXPECT_EQ(Read(card + "/in/song.mp3"), "song");
        EXPECT_EQ(Read(card + "/in/album/inner/same.txt"), "one");
        EXPECT_EQ(Read(card + "/in/album/inner/two.txt"), "two");
        EXPECT_EQ(fs::exists(home + "/song.mp3"), mode == PathMode::Copy);
    };
    const auto sendBack = [&](PathMode mode) {
        PathTaskParams back;
        back.mode = mode;
        back.newFolder = local / "back";
        List(card + "/in", {"song.mp3", "album"});
        Execute(kTaskPathTransfer, TaskParameters::Of(back));
        EXPECT_EQ(Failures(), std::vector<std::string>{});
        EXPECT_EQ(Read(local / "back/album/inner/same.txt"), "one");
        EXPECT_EQ(fs::exists(card + "/in/song.mp3"), mode == PathMode::Copy);
    };

    {
        SCOPED_TRACE("copy");
        sendOnto(PathMode::Copy);
        sendBack(PathMode::Copy);
        EXPECT_EQ(Undo(), std::vector<std::string>{});
        EXPECT_EQ(Undo(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(local / "back"));
        testing::ExpectSameTree(local / "home-before", home);
        testing::ExpectSameTree(local / "card-before", card);
    }
    {
        SCOPED_TRACE("move");
        sendOnto(PathMode::Move);
        EXPECT_EQ(Undo(), std::vector<std::string>{});
        // What the mount could not hold (modes, fine times) comes back with the
        // files, and two names of one file are one file again, also where the
        // mount showed them as two (sshfs).
        testing::ExpectSameTree(local / "home-before", home);
        struct stat one {};
        struct stat same {};
        ASSERT_EQ(::lstat((home + "/album/one.txt").c_str(), &one), 0);
        ASSERT_EQ(::lstat((home + "/album/inner/same.txt").c_str(), &same), 0);
        EXPECT_EQ(one.st_ino, same.st_ino);
        EXPECT_EQ(one.st_nlink, 2u);
        testing::ExpectSameTree(local / "card-before", card);
        sendOnto(PathMode::Move);
        sendBack(PathMode::Move);
        EXPECT_EQ(Undo(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(local / "back"));
        EXPECT_EQ(Read(card + "/in/song.mp3"), "song");
        EXPECT_EQ(Read(card + "/in/album/inner/same.txt"), "one");
        EXPECT_EQ(Read(card + "/in/album/inner/two.txt"), "two");
    }
}

// On rclone with its write cache, the file another program wrote is let be
// written back first (rclone shows it with its cache file's times until then, so
// a task that reads it sees it change under it, as sed -i does); the times it
// stamps on the run's own write after that are told by the bytes.
TEST_P(ForeignMounts, ContentReplaceAndTheReadOnlyMark) {
    Write(card + "/notes.txt", "colour\r\ncolour\r\n");
    ASSERT_TRUE(mount->Settle());
    CopyAside(card, local / "before");
    List(card, {"notes.txt"});
    ContentReplaceParams replace;
    replace.findText = "colour";
    replace.replaceText = "color";
    Execute(kTaskContentReplace, TaskParameters::Of(replace));
    EXPECT_EQ(Failures(), std::vector<std::string>{}) << Column(ListColumn::Preview).front();
    EXPECT_EQ(Read(card + "/notes.txt"), "color\r\ncolor\r\n");
    ASSERT_TRUE(mount->Settle());
    EXPECT_EQ(Undo(), std::vector<std::string>{});
    ASSERT_TRUE(mount->Settle());
    testing::ExpectSameTree(local / "before", card);

    // The read-only mark holds where the file system keeps modes; where it takes
    // the change and keeps nothing, the row says so and claims nothing to undo.
    AttributesParams readOnly;
    readOnly.attributes = kAttributeReadOnly;
    const std::size_t kept = d.history.size();
    Execute(kTaskAttributes, TaskParameters::Of(readOnly));
    struct stat info {};
    ASSERT_EQ(::stat((card + "/notes.txt").c_str(), &info), 0);
    const bool held = (info.st_mode & S_IWUSR) == 0;
    if (held) {
        EXPECT_EQ(Failures(), std::vector<std::string>{});
        EXPECT_EQ(Column(ListColumn::Preview), std::vector<std::string>{"√"});
        EXPECT_EQ(Undo(), std::vector<std::string>{});
    } else {
        EXPECT_EQ(Column(ListColumn::Preview), std::vector<std::string>{std::string("× ") + kAttributeNotHeld});
        EXPECT_EQ(d.history.size(), kept);
    }
    testing::ExpectSameTree(local / "before", card);
}

// A tag written into an MP3 on the mount keeps the audio, and the times task
// sets what the file system can hold; each undo gives the file back.
// Both tag versions, so that the ID3v1 block is written into the file the ID3v2
// write left (on rclone without its write cache, by the rename road: no write
// into an existing file is taken there). On rclone with its write cache, every
// open of a file that waits to be written back moves its modification time:
// the second write, and the undo, tell the run's own earlier write by its bytes.
TEST_P(ForeignMounts, TagWriteAndTimes) {
    const std::string audio = testing::MpegFrames(8);
    Write(card + "/song.mp3", testing::TagV2(3, 0, testing::FrameV23("TIT2", std::string("\0Old", 4))) + audio +
                                  testing::Id3v1Block("old", 1, 17));
    ASSERT_TRUE(mount->Settle());
    CopyAside(card, local / "before");
    List(card, {"song.mp3"});
    TagEditParams tags;
    tags.title = "New title";
    tags.writeV1 = true;
    tags.writeV2 = true;
    Execute(kTaskId3Write, TaskParameters::Of(tags));
    EXPECT_EQ(Failures(), std::vector<std::string>{}) << ::testing::PrintToString(Column(ListColumn::Preview));
    const std::string written = Read(card + "/song.mp3");
    EXPECT_NE(written.find("New title"), std::string::npos);
    ASSERT_GE(written.size(), 128u);
    EXPECT_TRUE(written.substr(written.size() - 128, 12) == "TAGNew title");
    EXPECT_TRUE(written.substr(0, written.size() - 128).ends_with(audio));
    ASSERT_TRUE(mount->Settle());
    EXPECT_EQ(Undo(), std::vector<std::string>{});
    ASSERT_TRUE(mount->Settle());
    testing::ExpectSameTree(local / "before", card);

    FileTimesParams times;
    TimeGroupParams& modified = times.groups[static_cast<std::size_t>(TimeGroup::Modified)];
    modified.setTime = true;
    modified.units = {2001, 2, 3, 4, 5, 6};
    Execute(kTaskFileTimes, TaskParameters::Of(times));
    EXPECT_EQ(Failures(), std::vector<std::string>{}) << ::testing::PrintToString(Column(ListColumn::Preview));
    struct stat info {};
    ASSERT_EQ(::stat((card + "/song.mp3").c_str(), &info), 0);
    EXPECT_LT(info.st_mtime, 1000000000 + 24 * 3600 * 400);  // early in 2001, not the file's own
    EXPECT_EQ(Undo(), std::vector<std::string>{});
    testing::ExpectSameTree(local / "before", card);
}

// Downloads onto the card beside a file another program left there: each whole
// file under its address's name, " (n)" in address order where a name is taken,
// nothing half-written left over; undo removes what the run saved and no more.
TEST_P(ForeignMounts, DownloadsNamedInTurnAndTheirUndo) {
    testing::HttpTestServer& server = testing::SharedHttpTestServer();
    ASSERT_TRUE(server.Running());
    d.tasks.RegisterRunner<DownloadParams>(kTaskDownload, [](RunContext& run, RunRows& rows, const DownloadParams& p) {
        RunDownloadTask(run, rows, p, nullptr);
    });
    Write(card + "/a.txt", "another program's");
    CopyAside(card, local / "before");
    DownloadParams p;
    p.counterMode = false;
    p.folder = card + "/";
    // Sizes tell which address each file came from.
    std::vector<std::pair<std::string, std::size_t>> expected;
    int taken = 0;
    for (int i = 0; i < 12; ++i) {
        const std::size_t size = 2000 + static_cast<std::size_t>(i);
        const std::string name = i % 3 == 2 ? "b" + std::to_string(i) : "a.txt";
        if (i > 0) p.fixedAddresses += "\r\n";
        p.fixedAddresses += server.Url("/sized/" + std::to_string(size) + "/" + name);
        expected.emplace_back(name == "a.txt" ? "a (" + std::to_string(++taken) + ").txt" : name, size);
    }
    Execute(kTaskDownload, TaskParameters::Of(p));
    EXPECT_EQ(Failures(), std::vector<std::string>{});
    std::set<std::string> names{"a.txt"};
    for (const auto& [name, size] : expected) {
        names.insert(name);
        EXPECT_EQ(Read(card + "/" + name).size(), size) << name;
    }
    EXPECT_EQ(Names(card), names);
    EXPECT_EQ(Read(card + "/a.txt"), "another program's");
    EXPECT_EQ(Undo(), std::vector<std::string>{});
    testing::ExpectSameTree(local / "before", card);
}

// Two names of one file in one folder, copied from the user's disk onto the
// mount as the folder: both keep the source's times as exactly as the mount holds
// them (a share of whole seconds truncates, as `cp -a` does, never rounds up),
// and the undo removes both names and the folders the copy made. Times with and
// without a fraction of a second, and the name the copy meets first (in name
// order) being the file's first name or its second. Several times in a row: a share that stamps
// times after close does so when it likes.
TEST_P(ForeignMounts, CopyOfTwoNamesOfOneFileInOneFolderAndItsUndo) {
    struct Case {
        const char* made;    // the name the file was made under
        const char* linked;  // its second name
        long nanoseconds;
    };
    const Case cases[] = {
        {"01 intro.mp3", "intro again.mp3", 0},         {"01 intro.mp3", "intro again.mp3", 1},
        {"01 intro.mp3", "intro again.mp3", 499999999}, {"01 intro.mp3", "intro again.mp3", 500000000},
        {"01 intro.mp3", "intro again.mp3", 999999999}, {"intro again.mp3", "00 intro.mp3", 999999999},
        {"intro again.mp3", "00 intro.mp3", 500000000},
    };
    const std::string home = local / "home";
    CopyAside(card, local / "card-before");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.made) + " made first, " + std::to_string(c.nanoseconds) + " ns");
        fs::remove_all(home);
        fs::remove_all(local / "home-before");
        fs::create_directories(home + "/album");
        Write(home + "/album/" + c.made, testing::MpegFrames(40));
        ASSERT_EQ(::link((home + "/album/" + c.made).c_str(), (home + "/album/" + c.linked).c_str()), 0);
        const timespec times[2] = {{1400000000, c.nanoseconds}, {1400000000, c.nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (home + "/album/" + c.made).c_str(), times, 0), 0);
        CopyAside(home, local / "home-before");
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            PathTaskParams onto;
            onto.mode = PathMode::Copy;
            onto.newFolder = card + "/in";
            List(home, {"album"});
            Execute(kTaskPathTransfer, TaskParameters::Of(onto));
            EXPECT_EQ(Failures(), std::vector<std::string>{});
            ASSERT_TRUE(mount->Settle());
            for (const char* name : {c.made, c.linked}) {
                struct stat copied {};
                ASSERT_EQ(::stat((card + "/in/album/" + name).c_str(), &copied), 0) << name;
                EXPECT_EQ(copied.st_mtim.tv_sec, times[1].tv_sec) << name;
                EXPECT_LE(copied.st_mtim.tv_nsec, c.nanoseconds) << name;
                EXPECT_EQ(Read(card + "/in/album/" + name), Read(home + "/album/" + c.made)) << name;
            }
            EXPECT_EQ(Undo(), std::vector<std::string>{});
            ASSERT_TRUE(mount->Settle());
            EXPECT_FALSE(fs::exists(card + "/in"));
            testing::ExpectSameTree(local / "card-before", card);
            testing::ExpectSameTree(local / "home-before", home);
        }
    }
}

// The four tasks that write into files, one after another on the files of one
// folder, each undone, several times in a row: on rclone with its write cache the
// upload of an earlier write stamps its times on a file whenever it ends, also
// between a task's look at the file and its write. No row fails for that, and
// each undo gives back every byte and mode.
TEST_P(ForeignMounts, WritesIntoFilesOfOneFolderInTurnAndTheirUndo) {
    Write(card + "/doc.txt", "colour\r\ncolour\r\n");
    Write(card + "/tune.mp3", testing::FileWritingSong());
    ASSERT_TRUE(mount->Settle());
    CopyAside(card, local / "before");
    for (int round = 0; round < 3; ++round) {
        for (const testing::FileWritingCase& c : testing::FileWritingCases("New title")) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            List(card, c.names);
            const std::size_t kept = d.history.size();
            Execute(c.task, c.parameters);
            const std::vector<std::string> status = Column(ListColumn::Preview);
            // Where the file system keeps no modes, the read-only mark is said not held.
            const bool notHeld =
                c.task == kTaskAttributes &&
                status == std::vector<std::string>(c.names.size(), std::string("× ") + kAttributeNotHeld);
            if (!notHeld) {
                EXPECT_EQ(status, std::vector<std::string>(c.names.size(), "√"));
                // Undone once written back, as rclone's own times land on what
                // is written back after the undo put the old ones back; the next
                // task then finds the undo's write on its way.
                ASSERT_TRUE(mount->Settle());
                EXPECT_EQ(Undo(), std::vector<std::string>{});
            } else {
                EXPECT_EQ(d.history.size(), kept);
            }
            for (const char* name : {"doc.txt", "tune.mp3"}) {
                EXPECT_TRUE(Read(local / "before/" + name) == Read(card + "/" + name)) << name;
                struct stat was {};
                struct stat is {};
                ASSERT_EQ(::stat((local / "before/" + name).c_str(), &was), 0);
                ASSERT_EQ(::stat((card + "/" + name).c_str(), &is), 0);
                EXPECT_EQ(was.st_mode, is.st_mode) << name;
            }
        }
    }
    ASSERT_TRUE(mount->Settle());
    // rclone shows a file that waits to be written back with its cache file's
    // time, which the times task then finds and its undo gives back: there the
    // bytes and modes above are what is compared.
    if (GetParam() != ForeignKind::RcloneWriteCache) testing::ExpectSameTree(local / "before", card);
}

INSTANTIATE_TEST_SUITE_P(Mounts, ForeignMounts,
                         ::testing::Values(ForeignKind::ExFat, ForeignKind::Ntfs, ForeignKind::Fat,
                                           ForeignKind::FusePassthrough, ForeignKind::RcloneUncached,
                                           ForeignKind::RcloneWriteCache, ForeignKind::Sshfs, ForeignKind::Overlay,
                                           ForeignKind::OverlayRedirect, ForeignKind::Btrfs, ForeignKind::Xfs),
                         [](const auto& info) { return std::string(testing::ForeignKindName(info.param)); });

}  // namespace
}  // namespace varnel
