#include "filetasks/path_task.h"

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "content_run.h"
#include "filetasks/file_task_numbers.h"
#include "filetasks/shortcut_file.h"
#include "filetasks/starter_script.h"
#include "runs/recorded_transfer.h"
#include "runs/rename_step.h"
#include "support/dispatched_run.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"
#include "utilities/path_routines.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The run's settings as the program loads them: #目录路径 is the row's own folder.
RunSettings LoadedSettings() {
    RunSettings settings;
    settings.meta.directoryPath.level = 1;
    return settings;
}

// A tree with one file and one folder, a copy of it aside, and the run over its rows.
struct PathRun {
    explicit PathRun(RunMode mode = RunMode::Execute) {
        fs::create_directories(work + "/d/sub");
        dir.Write("work/d/a.txt", "alpha");
        dir.Write("work/d/sub/inner.txt", "inner");
        testing::CopyTreeAside(work, dir / "before");
        run.emplace(dir, mode, LoadedSettings());
    }
    void Run(const PathTaskParams& params, std::vector<std::string> rowsOf = {"a.txt"}, PosixApi& os = SystemPosix()) {
        for (const std::string& name : rowsOf) run->AddRow(work + "/d", name);
        RunRows rows = run->Rows();
        RunPathTask(*run->run, rows, params, &created, os);
    }
    void UndoAndCompare() {
        EXPECT_TRUE(run->Undo().failedPaths.empty());
        testing::ExpectSameTree(dir / "before", work);
    }

    testing::TempDir dir;
    const std::string work = dir / "work";
    std::optional<testing::ContentRun> run;
    std::vector<std::string> created;
};

// The four kinds of work with the default template: each makes what it should in
// /…/d/a/, marks the row, lists what it made, and undo leaves the tree as it was.
TEST(PathTask, EveryModeWithTheDefaultTemplate) {
    struct Case {
        PathMode mode;
        const char* made;  // below work/d/a/
        bool listed;
    };
    const Case cases[] = {
        {PathMode::Copy, "a.txt", false},        {PathMode::Move, "a.txt", false},
        {PathMode::Shortcut, "a.txt.lnk", true}, {PathMode::StarterScript, "a.txt.sh", true},
        {PathMode::FoldersOnly, "", true},
    };
    for (const Case& c : cases) {
        PathRun t;
        PathTaskParams params;
        params.mode = c.mode;
        params.relativePath = false;
        t.Run(params);
        const std::string source = t.work + "/d/a.txt";
        const std::string made = t.work + "/d/a" + (*c.made ? std::string("/") + c.made : "");
        SCOPED_TRACE(made);
        EXPECT_EQ(t.run->Status(0), kStatusDone);
        EXPECT_TRUE(fs::exists(made));
        EXPECT_EQ(fs::exists(source), c.mode != PathMode::Move);
        EXPECT_TRUE(t.run->run->FailedPaths().empty());
        EXPECT_EQ(t.created, c.listed ? std::vector<std::string>{made} : std::vector<std::string>{});
        // The new folder is recorded as made by this run.
        const UndoRecord& record = t.run->run->Record();
        ASSERT_EQ(record.Entries<TransferEntry>().createdFolders.size(), 1u);
        EXPECT_EQ(record.Entries<TransferEntry>().createdFolders[0].path, t.work + "/d/a");
        EXPECT_EQ(record.Entries<TransferEntry>().copyFlag, c.mode != PathMode::Move);
        switch (c.mode) {
            case PathMode::Copy: EXPECT_EQ(t.dir.Read("work/d/a/a.txt"), "alpha"); break;
            case PathMode::Move:
                // The row follows its file, so a second run works on the new place.
                EXPECT_EQ(t.run->store.Place(0).value().folder, t.work + "/d/a/");
                break;
            case PathMode::Shortcut: {
                std::string link = made;
                ShortcutProperties properties;
                ASSERT_TRUE(ReadShortcutProperties(link, properties));
                EXPECT_EQ(properties.targetPath, source);
                EXPECT_EQ(properties.description, "a(创建:Varnel更名)");
                break;
            }
            case PathMode::StarterScript:
                EXPECT_EQ(t.dir.Read("work/d/a/a.txt.sh"),
                          std::string(kStarterScriptHeader) + FormatStarterLine(source) + "\n");
                EXPECT_EQ(ModeOf(made), 0755u);
                break;
            case PathMode::FoldersOnly: EXPECT_TRUE(fs::is_directory(made)); break;
        }
        t.UndoAndCompare();
    }
}

// The script runs under sh and opens the path through whatever xdg-open is on PATH;
// run from any folder of the same file system, a mount-relative script opens the
// same file, and a name starting with "-" is never handed over as an option.
TEST(PathTask, StarterScriptOpensThePathThroughXdgOpen) {
    for (const bool relative : {false, true}) {
        PathRun t;
        const std::string stub = t.dir / "stub";
        fs::create_directory(stub);
        t.dir.Write("stub/xdg-open", "#!/bin/sh\n[ -e \"$1\" ] || exit 3\nprintf '%s' \"$1\" > \"$OPENED\"\n");
        ::chmod((stub + "/xdg-open").c_str(), 0755);
        fs::rename(t.work + "/d/a.txt", t.work + "/d/-n it's a.txt");  // an option's dash, a quote
        PathTaskParams params;
        params.mode = PathMode::StarterScript;
        params.relativePath = relative;
        params.newFolder = t.work + "/scripts";
        t.Run(params, {"-n it's a.txt"});
        const std::string target = t.work + "/d/-n it's a.txt";
        const std::string script = t.work + "/scripts/-n it's a.txt.sh";
        ASSERT_EQ(t.run->Status(0), kStatusDone);
        const std::string expected = relative ? "./" + PathRelativeToMountPoint(target) : target;
        const std::string command =
            "cd '" + stub + "' && OPENED='" + (t.dir / "opened") + "' PATH='" + stub + "':\"$PATH\" sh \"$SCRIPT\"";
        ASSERT_EQ(::setenv("SCRIPT", script.c_str(), 1), 0);
        ASSERT_EQ(std::system(command.c_str()), 0) << relative;
        ::unsetenv("SCRIPT");
        EXPECT_EQ(t.dir.Read("opened"), expected);
    }
}

// A folder row copied or moved with the default template would land inside
// itself: refused in the preview and in the execute, and nothing is made.
TEST(PathTask, AFolderIntoItselfIsRefused) {
    for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
        for (const PathMode pathMode : {PathMode::Copy, PathMode::Move}) {
            PathRun t(mode);
            t.run->store.AppendRow(t.work + "/d", "sub", RowFacts{.isFolder = true}, 0);
            PathTaskParams params;
            params.mode = pathMode;
            RunRows rows = t.run->Rows();
            RunPathTask(*t.run->run, rows, params, &t.created);
            EXPECT_EQ(t.run->Status(0), std::string(kStatusFailed) + " " + kIntoItself);
            testing::ExpectSameTree(t.dir / "before", t.work);
            if (mode == RunMode::Execute) {
                EXPECT_EQ(t.run->run->FailedPaths(), std::vector<std::string>{t.work + "/d/sub"});
            }
        }
    }
    // Below the folder, with a template the list does not see through, the disk says so.
    PathRun t;
    fs::create_symlink(t.work + "/d/sub", t.work + "/d/link");
    t.run->store.AppendRow(t.work + "/d", "sub", RowFacts{.isFolder = true}, 0);
    PathTaskParams params;
    params.newFolder = t.work + "/d/link/deeper";
    RunRows rows = t.run->Rows();
    RunPathTask(*t.run->run, rows, params);
    EXPECT_EQ(t.run->Status(0), std::string(kStatusFailed) + " " + kIntoItself);
    EXPECT_FALSE(fs::exists(t.work + "/d/sub/deeper"));
}

// A folder row copied or moved onto a folder of the same name merges into it: the
// file there already stays the user's and is named in the failure log with its
// reason, the rest arrives, and the row says so instead of failing; undo takes
// back only what came.
TEST(PathTask, AFolderMergedInPartSaysWhatArrivedAndWhatWasLeft) {
    for (const PathMode mode : {PathMode::Copy, PathMode::Move}) {
        SCOPED_TRACE(mode == PathMode::Copy ? "copy" : "move");
        PathRun t;
        t.dir.Write("work/d/sub/new.txt", "new");
        fs::create_directories(t.work + "/out/sub");
        t.dir.Write("work/out/sub/inner.txt", "mine");
        fs::remove_all(t.dir / "before");
        testing::CopyTreeAside(t.work, t.dir / "before");
        t.run->store.AppendRow(t.work + "/d", "sub", RowFacts{.isFolder = true}, 0);
        PathTaskParams params;
        params.mode = mode;
        params.newFolder = t.work + "/out";
        RunRows rows = t.run->Rows();
        RunPathTask(*t.run->run, rows, params);
        EXPECT_EQ(t.run->Status(0), PartialMergeStatus(1, 1, t.work + "/d/sub/inner.txt", SystemErrorReason(EEXIST)));
        EXPECT_FALSE(t.run->Status(0).starts_with(kStatusFailed));
        EXPECT_EQ(t.dir.Read("work/out/sub/new.txt"), "new");
        EXPECT_EQ(t.dir.Read("work/out/sub/inner.txt"), "mine");
        EXPECT_EQ(t.dir.Read("work/d/sub/inner.txt"), "inner");
        EXPECT_EQ(t.run->run->FailedPaths(), (std::vector<std::string>{t.work + "/d/sub/inner.txt"}));
        EXPECT_EQ(t.run->run->FailureReasons(), (std::vector<std::string>{SystemErrorReason(EEXIST)}));
        // The row stays on the folder that still holds what was left.
        EXPECT_EQ(t.run->store.Place(0).value().folder, t.work + "/d/");
        t.UndoAndCompare();
    }
}

// Shortcuts, scripts and copies never write over a path that is there; a folder
// that was there is not the run's to remove.
TEST(PathTask, NothingIsWrittenOverAndOnlyMadeFoldersAreRecorded) {
    const struct {
        PathMode mode;
        const char* existing;
    } cases[] = {
        {PathMode::Shortcut, "a.txt.lnk"},
        {PathMode::StarterScript, "a.txt.sh"},
        {PathMode::Copy, "a.txt"},
    };
    for (const auto& c : cases) {
        PathRun t;
        fs::create_directory(t.work + "/d/a");
        t.dir.Write(std::string("work/d/a/") + c.existing, "mine");
        testing::CopyTreeAside(t.work, t.dir / "had");
        PathTaskParams params;
        params.mode = c.mode;
        t.Run(params);
        EXPECT_EQ(t.run->Status(0), std::string(kStatusFailed) + " " + kTargetExists) << c.existing;
        EXPECT_EQ(t.dir.Read(std::string("work/d/a/") + c.existing), "mine");
        EXPECT_TRUE(t.created.empty());
        EXPECT_TRUE(t.run->Undo().failedPaths.empty());
        testing::ExpectSameTree(t.dir / "had", t.work);
    }
    PathRun t;
    fs::create_directory(t.work + "/d/a");
    t.dir.Write("work/d/a/keep.txt", "mine");
    PathTaskParams params;
    params.mode = PathMode::FoldersOnly;
    t.Run(params);
    EXPECT_EQ(t.run->Status(0), kStatusDone);
    EXPECT_EQ(t.created, std::vector<std::string>{t.work + "/d/a"});
    EXPECT_TRUE(t.run->run->Record().Entries<TransferEntry>().empty());
    EXPECT_TRUE(t.run->run->Record().Entries<TransferEntry>().createdFolders.empty());
}

TEST(PathTask, APreviewShowsWhatWouldBeMadeAndTouchesNothing) {
    const struct {
        PathMode mode;
        const char* shown;  // after work/d/
    } cases[] = {
        {PathMode::Copy, "a/a.txt"},         {PathMode::Move, "a/a.txt"},
        {PathMode::Shortcut, "a/a.txt.lnk"}, {PathMode::StarterScript, "a/a.txt.sh"},
        {PathMode::FoldersOnly, "a"},
    };
    for (const auto& c : cases) {
        PathRun t(RunMode::FullPreview);
        PathTaskParams params;
        params.mode = c.mode;
        t.Run(params);
        EXPECT_EQ(t.run->Status(0), t.work + "/d/" + c.shown);
        testing::ExpectSameTree(t.dir / "before", t.work);
        EXPECT_TRUE(t.created.empty());
    }
    // A template that is not an absolute path fails the row.
    PathRun t(RunMode::FullPreview);
    PathTaskParams params;
    params.newFolder = "#主名";
    t.Run(params);
    EXPECT_EQ(t.run->Status(0), std::string(kStatusFailed) + " " + kNewFolderNotAbsolute);
}

// A new folder with a "." or ".." part, from the template or from a value a file
// brings into it (a font's name, say), would not be where the template says: the
// row fails, in a preview as in an execute run, and nothing is made or moved.
TEST(PathTask, ANewFolderThatClimbsFailsTheRow) {
    for (const char* folder :
         {"#目录路径/../x", "#目录路径/./x", "/#主名/..", "#目录路径/sub/../../..", "#目录路径/.."}) {
        SCOPED_TRACE(folder);
        for (const RunMode mode : {RunMode::FullPreview, RunMode::Execute}) {
            PathRun t(mode);
            const auto around = [&] {
                std::set<std::string> names;
                for (const auto& entry : fs::directory_iterator(t.dir.Path())) {
                    names.insert(entry.path().filename().string());
                }
                return names;
            };
            const std::set<std::string> aroundBefore = around();
            PathTaskParams params;
            params.mode = PathMode::Move;
            params.newFolder = folder;
            t.Run(params);
            EXPECT_EQ(t.run->Status(0), std::string(kStatusFailed) + " " + kNewFolderClimbs);
            testing::ExpectSameTree(t.dir / "before", t.work);
            EXPECT_EQ(around(), aroundBefore);
        }
    }
}

// Through the dispatcher: the preview changes nothing, the execute moves with
// the default template, and undo brings back every byte, mode and time.
TEST(PathTask, RoundTripThroughTheDispatcher) {
    testing::TempDir dir;
    const std::string work = dir / "work";
    fs::create_directories(work + "/d");
    dir.Write("work/d/a.txt", "alpha");
    dir.Write("work/d/b.txt", "beta");
    ::chmod((work + "/d/b.txt").c_str(), 0600);
    testing::CopyTreeAside(work, dir / "before");

    testing::DispatchedRun d;
    d.host.settings = LoadedSettings();
    d.tasks.RegisterRunner<PathTaskParams>(
        kTaskPathTransfer,
        [](RunContext& run, RunRows& rows, const PathTaskParams& params) { RunPathTask(run, rows, params); });
    d.store.AppendRow(work + "/d", "a.txt", {}, 0);
    d.store.AppendRow(work + "/d", "b.txt", {}, 0);
    PathTaskParams params;
    params.mode = PathMode::Move;

    d.Run(kTaskPathTransfer, TaskParameters::Of(params), false);
    EXPECT_EQ(testing::ColumnCells(d.store, ListColumn::Preview),
              (std::vector<std::string>{work + "/d/a/a.txt", work + "/d/b/b.txt"}));
    testing::ExpectSameTree(dir / "before", work);

    d.Run(kTaskPathTransfer, TaskParameters::Of(params), true);
    EXPECT_TRUE(d.dispatcher.LastFailures().empty());
    EXPECT_EQ(dir.Read("work/d/b/b.txt"), "beta");
    EXPECT_FALSE(fs::exists(work + "/d/a.txt"));
    ASSERT_EQ(d.history.size(), 1u);
    EXPECT_TRUE(d.UndoLast());
    testing::ExpectSameTree(dir / "before", work);
}

// A move onto another file system whose last step fails keeps the copy it made
// beside its source, which stays: the row says so and why, the copy is in the
// run's record, and undo (the medium back) removes it, leaving every name, size,
// mode and time as before the run. A copy changed since the run is left alone,
// with the reason.
TEST(PathTask, AMoveThatHadToKeepItsCopyIsUndoneByRemovingTheCopy) {
    using Call = testing::FaultyPosix::Call;
    struct Case {
        const char* what;
        const char* row;  // below work/d
        Call call;
        int error;
        const char* failAt;  // below work: the folder synced, or the source unlinked
        const char* copy;    // below work: the copy kept
        std::string kept;    // the row's reason
    };
    const auto notDurable = [](int error) {
        return "已复制，但副本未能确认写入磁盘（" + SystemErrorReason(error) + "），源文件保留";
    };
    const auto notRemoved = [](int error) {
        return "已复制，但无法删除源文件（" + SystemErrorReason(error) + "），源文件保留";
    };
    const Case cases[] = {
        {"a file, its copy's folder not synced", "a.txt", Call::Fsync, EIO, "other/dst", "other/dst/a.txt",
         notDurable(EIO)},
        {"a file, its copy's folder out of room", "a.txt", Call::Fsync, ENOSPC, "other/dst", "other/dst/a.txt",
         notDurable(ENOSPC)},
        {"a file, its source not removed", "a.txt", Call::Unlink, EIO, "d/a.txt", "other/dst/a.txt", notRemoved(EIO)},
        {"a file on a stick turned read-only", "a.txt", Call::Unlink, EROFS, "d/a.txt", "other/dst/a.txt",
         notRemoved(EROFS)},
        {"a folder, its copy's folder not synced", "sub", Call::Fsync, EIO, "other/dst/sub", "other/dst/sub/inner.txt",
         notDurable(EIO)},
        {"a folder, a source not removed", "sub", Call::Unlink, EACCES, "d/sub/inner.txt", "other/dst/sub/inner.txt",
         notRemoved(EACCES)},
    };
    for (const Case& c : cases) {
        for (const bool changedSince : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (changedSince ? ", the copy changed since" : ""));
            PathRun t;
            const std::string source = t.work + "/d/" + c.row;
            const std::string copy = t.work + "/" + c.copy;
            testing::FaultyPosix os;
            os.OtherFileSystem(t.work + "/other");
            os.FailOn(c.call, c.error, t.work + "/" + c.failAt);
            PathTaskParams params;
            params.mode = PathMode::Move;
            params.newFolder = t.work + "/other/dst";
            t.Run(params, {c.row}, os);

            EXPECT_EQ(t.run->Status(0), FailedStatus(c.kept));
            EXPECT_EQ(t.run->store.Place(0).value().folder, t.work + "/d/") << "the row stays with its source";
            EXPECT_TRUE(fs::exists(source));
            const std::string bytes = t.dir.Read("work/" + std::string(c.copy));
            EXPECT_EQ(t.dir.Read("before/d/" + std::string(c.copy).substr(std::string("other/dst/").size())), bytes);
            const TransferList& transfers = t.run->run->Record().Entries<TransferEntry>();
            ASSERT_FALSE(transfers.empty());
            EXPECT_EQ(transfers[transfers.size() - 1].newPath, copy);
            EXPECT_TRUE(transfers[transfers.size() - 1].sourceKept);

            if (!changedSince) {
                t.UndoAndCompare();
                EXPECT_FALSE(fs::exists(t.work + "/other"));
                continue;
            }
            std::ofstream(copy, std::ios::app) << " and more";
            // The copy first; the folders holding it stay too.
            const UndoOutcome undone = t.run->Undo();
            ASSERT_FALSE(undone.failedPaths.empty());
            EXPECT_EQ(undone.failedPaths.front(), copy);
            EXPECT_EQ(undone.failureReasons.front(), kUndoChangedReason);
            EXPECT_EQ(t.dir.Read("work/" + std::string(c.copy)), bytes + " and more");
            EXPECT_TRUE(fs::exists(source));
        }
    }
}

// A share whose server is killed while a row is copied onto it: that row and
// every row after it say the share is gone (never that a name is taken), the
// temporary the copy could not remove there is removed by the undo once the
// share is back, and the tree is as before the run.
TEST(PathTask, AShareKilledDuringACopyOntoItIsNamedAndUndoneWhole) {
    // The server dies at the copy's first write.
    struct KilledDuringTheCopy : testing::FaultyPosix {
        std::string share;
        ssize_t Write(int fd, const void* buffer, size_t size) override {
            ShareGone(share);
            return FaultyPosix::Write(fd, buffer, size);
        }
    };
    for (const PathMode mode : {PathMode::Copy, PathMode::Move}) {
        SCOPED_TRACE(static_cast<int>(mode));
        PathRun t;
        KilledDuringTheCopy os;
        os.share = t.work + "/share";
        fs::create_directories(os.share);
        testing::CopyTreeAside(t.work, t.dir / "before-run");
        os.OtherFileSystem(os.share);
        PathTaskParams params;
        params.mode = mode;
        params.newFolder = os.share + "/dst";
        t.Run(params, {"a.txt", "sub"}, os);

        for (std::size_t row = 0; row < 2; ++row) {
            EXPECT_EQ(t.run->Status(row), FailedStatus(SystemErrorReason(ENOTCONN))) << row;
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(os.share + "/dst")) left.push_back(entry.path());
        ASSERT_EQ(left.size(), 1u) << "the temporary the copy could not remove";
        EXPECT_TRUE(GetFileNameOfPath(left.front()).ends_with(".part"));
        // The share mounted again: undo takes the temporary with the folder.
        EXPECT_TRUE(t.run->Undo().failedPaths.empty());
        testing::ExpectSameTree(t.dir / "before-run", t.work);
    }
}

}  // namespace
}  // namespace varnel
