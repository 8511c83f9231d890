#include "filelist/list_load.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos_attributes.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "utilities/attribute_names.h"
#include "utilities/error.h"
#include "utilities/ole_date.h"

namespace varnel {
namespace {

using testing::TempDir;

std::vector<std::string> Names(const RowStore& store) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < store.RowCount(); ++i) names.push_back(store.Place(i).value().name);
    return names;
}

struct LoadFixture : ::testing::Test {
    void SetUp() override {
        std::filesystem::create_directories(dir / "a/F");
        dir.Write("a/a.txt", "1");
        dir.Write("a/b.txt", "22");
        dir.Write("a/c.rar", "333");
        dir.Write("a/F/inner.txt", "4444");
        ASSERT_TRUE(control.TryBegin(TaskKind::ListLoad));
    }
    TempDir dir;
    RowStore store;
    RunControl control;
};

TEST_F(LoadFixture, WalkFillsTheShownColumnsOnly) {
    ListLoadSettings settings;
    settings.columns = ColumnBit(ListColumn::Size) | ColumnBit(ListColumn::Modified);
    settings.walk.depth = 2;
    ListLoad load(store, settings, control);
    ASSERT_TRUE(load.TraverseFolders({dir / "a"}));
    EXPECT_EQ(Names(store), (std::vector<std::string>{"a.txt", "b.txt", "c.rar", "F", "inner.txt"}));
    const RowFacts b = *store.Facts(1);
    EXPECT_EQ(b.size, 2);
    EXPECT_FALSE(std::isnan(b.modified));
    EXPECT_TRUE(store.Facts(3)->isFolder);
    EXPECT_EQ(store.Place(4).value().folder, dir / "a/F/");
    EXPECT_EQ(store.Filled(0), settings.columns);
    EXPECT_EQ(load.RowsAdded(), 5u);
}

TEST_F(LoadFixture, FiltersApplyToWalksButNotToBypassedPaths) {
    ListLoadSettings settings;
    settings.nameFilter = {true, 1, "*.txt", false, false, false};
    settings.walk.depth = -1;
    ListLoad load(store, settings, control);
    ASSERT_TRUE(load.TraverseFolders({dir / "a"}));
    EXPECT_EQ(Names(store), (std::vector<std::string>{"a.txt", "b.txt", "inner.txt"}));
    ASSERT_TRUE(load.LoadPaths({dir / "a/c.rar"}, true));
    EXPECT_EQ(store.Place(3).value().name, "c.rar");
}

TEST_F(LoadFixture, ExtendedFiltersReadWhatTheyTest) {
    ListLoadSettings settings;
    settings.extended.active = true;
    settings.extended.sizeEnabled = true;
    settings.extended.sizeComparison = 3;  // greater than
    settings.extended.sizeValueText = "2";
    ListLoad load(store, settings, control);
    ASSERT_TRUE(load.TraverseFolders({dir / "a"}));
    EXPECT_EQ(Names(store), (std::vector<std::string>{"c.rar"}));  // F is a folder of size 0
}

TEST_F(LoadFixture, DropInWalkModeListsFilesInReverseThenFolders) {
    ListLoad load(store, {}, control);
    ASSERT_TRUE(load.LoadDroppedPaths({dir / "a/a.txt", dir / "a/b.txt", dir / "a/F"}));
    EXPECT_EQ(Names(store), (std::vector<std::string>{"b.txt", "a.txt", "inner.txt"}));
}

// Folders of more entries than one read-ahead batch, in folders below folders: the
// rows come in walk order, as a walk that reads nothing lists them, each with its
// own file's facts and attribute word (a name starting with a dot is hidden), and
// the extended filters judge them on those facts.
TEST_F(LoadFixture, EntriesReadAheadBecomeRowsInWalkOrderWithTheirOwnFacts) {
    for (const char* sub : {"big/one", "big/one/deeper", "big/two"}) {
        std::filesystem::create_directories(dir / sub);
        for (int i = 0; i < 700; ++i) {
            const std::string name = (i % 7 == 0 ? "." : "") + std::to_string(i) + ".txt";
            dir.Write(std::string(sub) + "/" + name, std::string(static_cast<std::size_t>(i % 50), 'x'));
        }
    }
    ListLoadSettings bare;
    bare.walk.depth = -1;
    ListLoad plain(store, bare, control);
    ASSERT_TRUE(plain.TraverseFolders({dir / "big"}));
    std::vector<std::string> walked;
    for (std::size_t i = 0; i < store.RowCount(); ++i) walked.push_back(store.FullPath(i));

    struct Case {
        const char* what;
        bool sizeAtLeast10;  // the extended size filter
    };
    for (const Case c : {Case{"every entry", false}, Case{"filtered on the facts read", true}}) {
        SCOPED_TRACE(c.what);
        store.Clear();
        ListLoadSettings settings = bare;
        settings.columns = ColumnBit(ListColumn::Size) | ColumnBit(ListColumn::Attributes);
        if (c.sizeAtLeast10) {
            settings.extended.active = true;
            settings.extended.sizeEnabled = true;
            settings.extended.sizeComparison = 3;  // greater than 9 bytes (a folder is 0)
            settings.extended.sizeValueText = "9";
        }
        ListLoad load(store, settings, control);
        ASSERT_TRUE(load.TraverseFolders({dir / "big"}));
        std::vector<std::string> expected;
        for (const std::string& path : walked) {
            if (!c.sizeAtLeast10 || (!std::filesystem::is_directory(path) && std::filesystem::file_size(path) >= 10)) {
                expected.push_back(path);
            }
        }
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < store.RowCount(); ++i) {
            const std::string path = store.FullPath(i);
            rows.push_back(path);
            const RowFacts facts = *store.Facts(i);
            ASSERT_TRUE(facts.statRead && facts.attributesRead) << path;
            if (!facts.isFolder) {
                EXPECT_EQ(facts.size, static_cast<std::int64_t>(std::filesystem::file_size(path))) << path;
            }
            EXPECT_EQ((facts.attributes & kAttributeHidden) != 0, store.Place(i).value().name.starts_with('.')) << path;
        }
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(load.RowsAdded(), expected.size());
    }
}

// A stop during a walk keeps every entry met so far as a row, read as the columns
// ask (also those read on the helper threads), and walks no further.
TEST_F(LoadFixture, StopKeepsTheRowsSoFar) {
    dir.Write("a/G/after.txt", "5");
    struct StopAtF : PosixApi {
        RunControl* control = nullptr;
        int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
            if (std::string_view(path) == "F") control->RequestStop();
            return PosixApi::Openat(dirFd, path, flags, mode);
        }
    } os;
    os.control = &control;
    ListLoadSettings settings;
    settings.columns = ColumnBit(ListColumn::Size);
    settings.walk.depth = -1;
    ListLoad load(store, settings, control, os);
    EXPECT_FALSE(load.TraverseFolders({dir / "a"}));
    const std::vector<std::string> names = Names(store);
    EXPECT_NE(std::ranges::find(names, "inner.txt"), names.end());
    EXPECT_EQ(std::ranges::find(names, "after.txt"), names.end());
    for (std::size_t i = 0; i < store.RowCount(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(store.Facts(i));
        EXPECT_TRUE(store.Facts(i)->statRead);
    }
    EXPECT_EQ(store.Facts(0)->size, 1);
    // The report says the list is partial, and how many rows the load brought.
    const LoadReport report = load.TakeReport();
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.rowsAdded, store.RowCount());
}

// A load that ran to its end is no stopped one, even when it met unreadable paths.
TEST_F(LoadFixture, AWholeLoadIsNotReportedStopped) {
    ListLoad load(store, {}, control);
    EXPECT_TRUE(load.TraverseFolders({dir / "a", dir / "missing"}));
    const LoadReport report = load.TakeReport();
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.rowsAdded, store.RowCount());
}

TEST_F(LoadFixture, FileTimesOutsideTheYearRangeShowNoData) {
    // tmpfs keeps a modification time billions of years away.
    struct FarTimes : PosixApi {
        int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override {
            const int result = PosixApi::Statx(dirfd, path, flags, mask, out);
            out->stx_mtime.tv_sec = 67'767'987'000'000'000;
            out->stx_atime.tv_sec = -67'767'987'000'000'000;
            return result;
        }
    } os;
    ListLoadSettings settings;
    settings.columns = ColumnBit(ListColumn::Modified) | ColumnBit(ListColumn::Accessed);
    ListLoad load(store, settings, control, os);
    ASSERT_TRUE(load.AddPathToFileList(dir / "a/a.txt"));
    EXPECT_TRUE(std::isnan(store.Facts(0)->modified));
    EXPECT_TRUE(std::isnan(store.Facts(0)->accessed));
    EXPECT_EQ(store.GetCellText(0, static_cast<int>(ListColumn::Modified)), "无数据");
    EXPECT_EQ(store.GetCellText(0, static_cast<int>(ListColumn::Accessed)), "无数据");
}

TEST_F(LoadFixture, NamesTheFilterCannotDecideOnAreLeftOutAndReported) {
    dir.Write("a/" + std::string(40, 'a') + "!", "");
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(invert);
        RowStore rows;
        ListLoadSettings settings;
        settings.nameFilter = {true, 2, "^(\\w+\\s?)*$", false, false, invert};
        ListLoad load(rows, settings, control);
        ASSERT_TRUE(load.TraverseFolders({dir / "a"}));
        for (const std::string& name : Names(rows)) EXPECT_NE(name, std::string(40, 'a') + "!");
        EXPECT_EQ(load.FilterErrorCount(), 1u);
        EXPECT_NE(FilterProblemText(load).find("1 个名称无法判断"), std::string::npos);
    }
    ListLoad clean(store, ListLoadSettings{}, control);
    EXPECT_EQ(FilterProblemText(clean), "");
}

// A path given to the load that cannot be read becomes no row; a folder a walk
// cannot read adds nothing. Both are reported with the system's reason.
TEST_F(LoadFixture, WhatCannotBeReadAddsNoRowAndIsReported) {
    using Call = testing::FaultyPosix::Call;
    const std::string a = dir / "a";
    const struct {
        const char* what;
        Call call;
        std::string failingPath;  // "" fails every call of the kind
        std::function<void(ListLoad&)> run;
        std::vector<std::string> rows;
        std::string failed;
        int error;
    } cases[] = {
        {"missing path",
         Call::None,
         "",
         [&](ListLoad& l) {
             l.LoadPaths({a + "/a.txt", a + "/gone.txt"}, true);
         },
         {"a.txt"},
         a + "/gone.txt",
         ENOENT},
        {"refused path",
         Call::Statx,
         "",
         [&](ListLoad& l) { l.LoadPaths({a + "/b.txt"}, true); },
         {},
         a + "/b.txt",
         EACCES},
        {"refused dropped file",
         Call::Statx,
         "",
         [&](ListLoad& l) { l.LoadDroppedPaths({a + "/b.txt"}); },
         {},
         a + "/b.txt",
         EACCES},
        {"refused folder", Call::Open, a + "/", [&](ListLoad& l) { l.TraverseFolders({a}); }, {}, a + "/", EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.Clear();
        testing::FaultyPosix os;
        if (c.failingPath.empty()) {
            os.Fail(c.call, EACCES);
        } else {
            os.FailOn(c.call, EACCES, c.failingPath);
        }
        ListLoad load(store, {}, control, os);
        c.run(load);
        EXPECT_EQ(Names(store), c.rows);
        ASSERT_EQ(load.Report().failures.size(), 1u);
        EXPECT_EQ(load.Report().failures[0].path, c.failed);
        EXPECT_EQ(load.Report().failures[0].error, c.error);
    }
}

// A column shown after the rows were listed: rows read with the facts it needs
// show it at once; the others are read by FillColumns, and rows gone meanwhile
// are skipped.
TEST_F(LoadFixture, ColumnsShownLateFillFromFactsOrByReading) {
    ListLoadSettings bare;  // a walk reads nothing about its entries
    ListLoad walk(store, bare, control);
    ASSERT_TRUE(walk.TraverseFolders({dir / "a"}));  // a.txt b.txt c.rar F
    ListLoadSettings withTimes;
    withTimes.columns = ColumnBit(ListColumn::Modified);
    ListLoad paths(store, withTimes, control);
    ASSERT_TRUE(paths.LoadPaths({dir / "a/F/inner.txt"}, true));
    EXPECT_EQ(store.Filled(0), 0);

    const ColumnMask size = ColumnBit(ListColumn::Size);
    const std::vector<RowStore::RowId> lacking = store.ShowColumnsForLoadedRows(size);
    EXPECT_EQ(lacking, store.RowIds(0, 4));
    EXPECT_EQ(store.Filled(4) & size, size);  // the size came with the times
    EXPECT_EQ(store.Facts(4)->size, 4);
    EXPECT_EQ(store.Filled(0) & size, 0);

    store.DeleteRow(1);  // b.txt goes before it is read
    ListLoad fill(store, {}, control);
    ASSERT_TRUE(fill.FillColumns(lacking, size));
    EXPECT_EQ(Names(store), (std::vector<std::string>{"a.txt", "c.rar", "F", "inner.txt"}));
    const std::int64_t sizes[] = {1, 3, 0, 4};
    for (std::size_t row = 0; row < 4; ++row) {
        EXPECT_EQ(store.Filled(row) & size, size) << row;
        EXPECT_EQ(store.Facts(row)->size, sizes[row]) << row;
    }
    // Read once: showing it again needs nothing more.
    EXPECT_TRUE(store.ShowColumnsForLoadedRows(size | ColumnBit(ListColumn::Accessed)).empty());
}

// The attribute column of a walk is read relative to the folder the walk holds: the
// same words as the whole path gives for every kind of entry (stored bits, a dot
// name, a read-only mode, a folder, links followed, a broken link with none), and
// not one whole path looked up for them.
TEST_F(LoadFixture, WalkReadsAttributesAsTheWholePathGivesThem) {
    const std::string folder = dir / "attributes";
    std::filesystem::create_directories(folder + "/sub");
    dir.Write("attributes/plain.txt", "p");
    dir.Write("attributes/.dot.txt", "d");
    dir.Write("attributes/ro.txt", "r");
    dir.Write("attributes/stored.txt", "s");
    ASSERT_EQ(::chmod((folder + "/ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(::symlink("ro.txt", (folder + "/link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (folder + "/broken.txt").c_str()), 0);
    // Hidden and system kept in the extended attribute, where the file system holds one.
    const bool stored = ::setxattr((folder + "/stored.txt").c_str(), "user.DOSATTRIB", "0x6", 3, 0) == 0;

    struct PathRecorder : PosixApi {
        std::vector<std::string> wholePaths;
        // The mount table's poll (other tests mount and unmount meanwhile) is no
        // lookup of a listed file.
        void Note(const char* path) {
            if (!std::string_view(path).starts_with("/proc/")) wholePaths.emplace_back(path);
        }
        ssize_t Getxattr(const char* path, const char* name, void* value, size_t size) override {
            Note(path);
            return PosixApi::Getxattr(path, name, value, size);
        }
        int Stat(const char* path, struct stat* out) override {
            Note(path);
            return PosixApi::Stat(path, out);
        }
    } recorder;
    ListLoadSettings settings;
    settings.columns = ColumnBit(ListColumn::Attributes);
    ListLoad load(store, settings, control, recorder);
    ASSERT_TRUE(load.TraverseFolders({folder}));
    EXPECT_TRUE(recorder.wholePaths.empty()) << recorder.wholePaths.front();
    ASSERT_EQ(store.RowCount(), 7u);
    for (std::size_t row = 0; row < store.RowCount(); ++row) {
        const std::string path = store.FullPath(row);
        SCOPED_TRACE(path);
        const auto expected = GetAttributesOfFile(path);
        EXPECT_EQ(store.Facts(row)->attributes, expected.value_or(0));
        if (store.Place(row).value().name == "broken.txt") {
            EXPECT_FALSE(expected);
        }
        if (store.Place(row).value().name == "stored.txt" && stored) {
            EXPECT_EQ(store.Facts(row)->attributes, kAttributeHidden | kAttributeSystem);
        }
    }
}

TEST(LoadStatus, ZeroRowsShowNoTimePerRow) {
    EXPECT_EQ(LoadStatusText(1500, 0), "载入完毕，总耗 1.5 秒");
    EXPECT_EQ(LoadStatusText(1000, 100), "载入完毕，总耗 1 秒 单耗 10 毫秒");
}

// A stopped load never says it is done: it says it stopped and how many rows it
// loaded, after what it could not load; the time per row is of the whole list.
TEST(LoadStatus, AStoppedLoadSaysItStoppedAndHowManyRowsItLoaded) {
    EXPECT_EQ(LoadStatusText(1000, 100, {}, 40), "载入已停止，已载入 40 行，总耗 1 秒 单耗 10 毫秒");
    EXPECT_EQ(LoadStatusText(1500, 0, {}, 0), "载入已停止，已载入 0 行，总耗 1.5 秒");
    const std::string reason = SystemErrorReason(ENOENT);
    EXPECT_EQ(LoadStatusText(1500, 0, {{"/x/gone", ENOENT}}, 0),
              "无法载入 /x/gone：" + reason + "；载入已停止，已载入 0 行，总耗 1.5 秒");
}

TEST(LoadStatus, FailuresComeFirstAndTheNoticeNamesThem) {
    const std::vector<LoadFailure> one = {{"/x/gone", ENOENT}};
    const std::string reason = SystemErrorReason(ENOENT);
    EXPECT_EQ(LoadStatusText(1500, 0, one), "无法载入 /x/gone：" + reason + "；载入完毕，总耗 1.5 秒");
    std::vector<LoadFailure> many;
    for (int i = 0; i < 12; ++i) many.push_back({"/p" + std::to_string(i), EACCES});
    EXPECT_EQ(LoadStatusText(1500, 0, many),
              "有 12 项无法载入，首项 /p0：" + SystemErrorReason(EACCES) + "；载入完毕，总耗 1.5 秒");
    const std::string notice = LoadFailureNotice(many, 10);
    EXPECT_EQ(notice.find("以下 12 项无法载入："), 0u);
    EXPECT_NE(notice.find("/p9："), std::string::npos);
    EXPECT_EQ(notice.find("/p10"), std::string::npos);
    EXPECT_NE(notice.find("另有 2 项"), std::string::npos);
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// Every way into the list records what each row's folder is (once per folder) and
// whether the row's path itself is a link: a walk with no column to read, a walk
// that reads, a list of paths. The same folder text read as another folder (one
// put at its path between two loads) is another folder of the list.
TEST_F(LoadFixture, RowsKnowTheirFolderAndWhetherTheyAreLinks) {
    ASSERT_EQ(::symlink((dir / "a/a.txt").c_str(), (dir / "a/to-a").c_str()), 0);
    struct stat folder {};
    ASSERT_EQ(::stat((dir / "a").c_str(), &folder), 0);
    const auto check = [&](const char* how) {
        SCOPED_TRACE(how);
        ASSERT_GE(store.RowCount(), 2u);
        for (std::size_t i = 0; i < store.RowCount(); ++i) {
            const RowPlace place = *store.Place(i);
            if (place.folder != dir / "a/") continue;
            EXPECT_TRUE(place.listedFolder.known) << place.name;
            EXPECT_EQ(place.listedFolder.inode, folder.st_ino);
            EXPECT_EQ(place.listedFolder.device, folder.st_dev);
            EXPECT_EQ(place.link, place.name == "to-a" ? ListedLink::Yes : ListedLink::No) << place.name;
        }
    };
    for (const ColumnMask columns : {ColumnMask(0), ColumnMask(ColumnBit(ListColumn::Size))}) {
        store.Clear();
        ListLoadSettings settings;
        settings.columns = columns;
        ListLoad load(store, settings, control);
        ASSERT_TRUE(load.TraverseFolders({dir / "a"}));
        check(columns == 0 ? "walk" : "walk reading sizes");
    }
    store.Clear();
    ListLoad paths(store, {}, control);
    ASSERT_TRUE(paths.LoadPaths({dir / "a/b.txt", dir / "a/to-a"}, true));
    check("paths");

    // The folder replaced by another between two loads: two folders of one text.
    std::filesystem::rename(dir / "a", dir / "a-old");
    std::filesystem::create_directories(dir / "a");
    dir.Write("a/b.txt", "new");
    ListLoad again(store, {}, control);
    ASSERT_TRUE(again.LoadPaths({dir / "a/b.txt"}, true));
    ASSERT_EQ(store.RowCount(), 3u);
    EXPECT_EQ(store.Place(0)->listedFolder.inode, folder.st_ino);
    EXPECT_NE(store.Place(2)->listedFolder.inode, folder.st_ino);
    EXPECT_EQ(store.Place(2)->folder, store.Place(0)->folder);
}

}  // namespace
}  // namespace varnel
