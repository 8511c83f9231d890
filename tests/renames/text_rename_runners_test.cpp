/*
 * Tests the text rename runners against real files in a temporary folder. Each RoundTrip fixture
 * creates five files with set contents, modes and times, copies the tree aside with cp -a, takes a
 * snapshot, and registers the replace, regex, delete and insert runners. PreviewExecuteUndo does
 * one full round trip: it loads the rows and runs a preview, which must leave the snapshot
 * unchanged, then executes and checks names and folders. It then replays the undo record taken
 * from history and compares the tree with both the snapshot and the copy. The other tests drive
 * whole-path moves and copies, their refusals, folder rows that carry the rows below them, system
 * calls failed through FaultyPosix, and bad or runaway expressions.
 */
#include "renames/text_rename_runners.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "naming/delete_insert_name.h"
#include "naming/replace_name.h"
#include "renames/rename_task_numbers.h"
#include "runs/rename_step.h"
#include "runs/run_dispatcher.h"
#include "support/dispatched_run.h"
#include "support/faulty_posix.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Every file's bytes, mode, size and modification time, and every folder's mode.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // Keys are paths relative to root, so a tree with the same shape in another place gives the
    // same map. Each value starts with the mode, which compares file type and permission bits
    // together.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        // lstat does not follow a link, so a link and its target would show as different entries.
        EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0);
        std::string facts = std::to_string(info.st_mode);
        // A folder contributes only its mode, because POSIX updates a folder's modification time
        // whenever entries are added to it or removed from it, and a run and its undo both do
        // that.
        if (!S_ISDIR(info.st_mode)) {
            std::ifstream in(entry.path(), std::ios::binary);
            // Nanoseconds are included, so undo must bring back each file's modification time
            // exactly, including the 123456789 ns set by the fixture.
            facts += " " + std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                     std::to_string(info.st_mtim.tv_nsec) + " " + std::string(std::istreambuf_iterator<char>(in), {});
        }
        files[fs::relative(entry.path(), root).string()] = facts;
    }
    return files;
}

// The fixture takes store, dispatcher, host, history and tasks from DispatchedRun, as the tests
// below use them.
struct RoundTrip : ::testing::Test, testing::DispatchedRun {
    // The dispatcher's run, not the test's own.
    using testing::DispatchedRun::Run;

    RoundTrip() {
        fs::create_directories(work + "/old/inner");
        // One name is non-ASCII, and two files sit below old/. The file old/inner/y.dat is never
        // given a row, so it only moves when its folder does.
        const char* names[] = {"AaAa.txt", "A-B.mp3", "中文名字.txt", "old/x.dat", "old/inner/y.dat"};
        int i = 0;
        for (const char* name : names) {
            const std::string path = work + "/" + name;
            // Each file holds its own name as content. The chmod that follows gives even indexes
            // 0640 and odd ones 0604, so two files that swap places also swap modes in the
            // snapshot.
            std::ofstream(path, std::ios::binary) << "content of " << name;
            ::chmod(path.c_str(), i % 2 == 0 ? 0640 : 0604);
            // times[0] is the access time and times[1] the modification time, as utimensat
            // expects. For example, i = 4 gives a modification time of 2000028.123456789. Snapshot
            // records only the modification time.
            const timespec times[2] = {{1'000'000 + i, 0}, {2'000'000 + i * 7, 123456789}};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
            ++i;
        }
        // cp -a keeps modes and times, so the diff -r at the end of each round trip compares
        // against the tree as it was before any run. The copy lives under dir, outside work, so
        // Snapshot(work) never sees it.
        EXPECT_EQ(std::system(("cp -a '" + work + "' '" + dir / "before" + "'").c_str()), 0);
        before = Snapshot(work);
        tasks.RegisterRunner<ReplaceParams>(kTaskReplace, RunReplaceTask);
        tasks.RegisterRunner<RegexReplaceParams>(kTaskRegexRename, RunRegexReplaceTask);
        tasks.RegisterRunner<DeleteParams>(kTaskDelete, RunDeleteTextTask);
        tasks.RegisterRunner<InsertParams>(kTaskInsert, RunInsertTextTask);
    }

    // Clearing the store first means every round trip starts from the same rows, numbered 0 to 3,
    // plus 4 when there is a folder row. The rows hold the original names because the previous
    // undo restored them.
    void LoadRows() {
        store.Clear();
        store.AppendRow(work + "/", "AaAa.txt", {}, 0);
        store.AppendRow(work + "/", "A-B.mp3", {}, 0);
        store.AppendRow(work + "/", "中文名字.txt", {}, 0);
        store.AppendRow(work + "/old/", "x.dat", {}, 0);
        // The folder row is row 4. It is added only when a test sets withFolderRow before calling
        // PreviewExecuteUndo.
        if (withFolderRow) store.AppendRow(work + "/old/", "inner", RowFacts{.isFolder = true}, 0);
    }

    std::vector<std::string> Column(ListColumn column) { return testing::ColumnCells(store, column); }

    // Preview changes nothing on disk; execute gives these names (or, with
    // folders, these folders); undo brings back every byte, name, mode and time.
    void PreviewExecuteUndo(int task, const TaskParameters& parameters, const std::vector<std::string>& previews,
                            const std::vector<std::string>& names, const std::vector<std::string>& folders = {}) {
        LoadRows();
        // The third argument chooses between preview (false) and execute (true).
        Run(task, parameters, false);
        EXPECT_EQ(Column(ListColumn::Preview), previews);
        EXPECT_EQ(Snapshot(work), before);
        Run(task, parameters, true);
        EXPECT_EQ(Column(ListColumn::Name), names);
        if (!folders.empty()) {
            EXPECT_EQ(Column(ListColumn::Folder), folders);
        }
        EXPECT_TRUE(dispatcher.LastFailures().empty());
        // After execute, each row's folder cell joined with its name cell must name something that
        // exists on disk.
        for (std::size_t row = 0; row < names.size(); ++row) {
            EXPECT_TRUE(
                fs::exists(store.GetCellText(row, ListColumn::Folder) + store.GetCellText(row, ListColumn::Name)))
                << names[row];
        }
        // ASSERT_TRUE returns from this helper only, so a missing record ends this round trip
        // without a replay.
        auto record = TakeUndoRecord(history);
        ASSERT_TRUE(record.has_value());
        // Only the rows that moved are recorded; unchanged paths are not.
        if (!folders.empty()) {
            // The rows that moved are counted by looking for "/new/" in their expected folder. In
            // the whole-path test, two of the five folders contain it, so the record must hold two
            // TransferEntry entries.
            const auto moved = std::count_if(folders.begin(), folders.end(),
                                             [](const std::string& f) { return f.find("/new/") != std::string::npos; });
            EXPECT_EQ(record->Entries<TransferEntry>().size(), static_cast<std::size_t>(moved));
        }
        // The undo replay is given hooks for every kind of undo entry, so an entry of any kind is
        // undone.
        EXPECT_TRUE(ReplayUndoRecord(*record, EveryUndoKindHooks()).failedPaths.empty());
        EXPECT_EQ(Snapshot(work), before);
        // diff -r exits with 0 only when both trees have the same files and contents. This also
        // covers files that Snapshot reads without rows.
        EXPECT_EQ(std::system(("diff -r '" + dir / "before" + "' '" + work + "'").c_str()), 0);
    }

    bool withFolderRow = false;
    testing::NoticeRecorder notices;
    testing::TempDir dir;
    // work is built from dir, so it must stay declared after dir. Members are initialized in the
    // order they are declared.
    const std::string work = dir / "work";
    std::map<std::string, std::string> before;
};

// The expected names show that this replace ignores case and that count limits it to the first two
// matches in each name. AaAa.txt becomes bbAa.txt, and x.dat, whose only match is in its
// extension, becomes x.dbt.
TEST_F(RoundTrip, Replace) {
    ReplaceParams p;
    p.findText = "a";
    p.replacement = "b";
    p.count = 2;
    PreviewExecuteUndo(2, TaskParameters::Of(p), {"bbAa.txt", "b-B.mp3", "中文名字.txt", "x.dbt"},
                       {"bbAa.txt", "b-B.mp3", "中文名字.txt", "x.dbt"});
}

// The test assumes the first preset changes A-B into A - B on the main name and leaves the other
// names alone.
TEST_F(RoundTrip, RegexPresetOnTheMainName) {
    RegexReplaceParams p;
    p.expression = LoadRegexPresets()[0].pattern;
    p.replacement = LoadRegexPresets()[0].replacement;
    host.settings.nameScope = NameScope::Main;
    // The compile count is read before both runs, so at most one compile may happen across the
    // preview and the execute.
    const int compiled = RenameRegexCache().CompileCount();
    PreviewExecuteUndo(3, TaskParameters::Of(p), {"AaAa.txt", "A - B.mp3", "中文名字.txt", "x.dat"},
                       {"AaAa.txt", "A - B.mp3", "中文名字.txt", "x.dat"});
    // Compiled once for both runs and all their rows.
    EXPECT_LE(RenameRegexCache().CompileCount(), compiled + 1);
}

// The second PreviewExecuteUndo reloads the rows, so it starts from the names that the first undo
// restored.
TEST_F(RoundTrip, DeleteAndInsertWithAMetaVariable) {
    DeleteParams d;
    // Keeping two characters of the main name counts characters, not bytes. 中文名字 becomes 中文, and
    // x, which is shorter than two characters, stays as it is.
    d.keyOrPosition = "2";
    d.deleteLeft = false;
    host.settings.nameScope = NameScope::Main;
    PreviewExecuteUndo(4, TaskParameters::Of(d), {"Aa.txt", "A-.mp3", "中文.txt", "x.dat"},
                       {"Aa.txt", "A-.mp3", "中文.txt", "x.dat"});
    // Inserting at position 1 puts the text at the start. With the whole-name scope, each row's
    // own extension is put in, so A-B.mp3 becomes mp3_A-B.mp3.
    InsertParams i;
    i.position = 1;
    i.byBytes = false;
    i.text = "#扩展名_";  // expanded per row by the rename step
    host.settings.nameScope = NameScope::Whole;
    PreviewExecuteUndo(7, TaskParameters::Of(i), {"txt_AaAa.txt", "mp3_A-B.mp3", "txt_中文名字.txt", "dat_x.dat"},
                       {"txt_AaAa.txt", "mp3_A-B.mp3", "txt_中文名字.txt", "dat_x.dat"});
}

TEST_F(RoundTrip, WholePathMovesAndCopiesIntoNewFolders) {
    withFolderRow = true;
    // Four round trips in all: move and copy, each with the plain replace task (2) and the regex
    // task (3).
    for (bool copy : {false, true}) {
        for (int task : {2, 3}) {
            TaskParameters parameters;
            if (task == 2) {
                ReplaceParams p;
                // Only the rows for old/x.dat and old/inner contain "/old/", so only those two
                // move, and their previews show full paths.
                p.findText = "/old/";
                p.replacement = "/new/deep/";
                p.wholePath = true;
                p.copy = copy;
                p.scope = NamePart::WholeName;  // the runner takes the whole path
                parameters = TaskParameters::Of(p);
            } else {
                RegexReplaceParams p;
                p.expression = "/old/";
                p.replacement = "/new/deep/";
                p.wholePath = true;
                p.copy = copy;
                parameters = TaskParameters::Of(p);
            }
            // Rows whose path does not change stay as they are, with no undo entry.
            PreviewExecuteUndo(task, parameters,
                               {work + "/AaAa.txt", work + "/A-B.mp3", work + "/中文名字.txt", work + "/new/deep/x.dat",
                                work + "/new/deep/inner"},
                               {"AaAa.txt", "A-B.mp3", "中文名字.txt", "x.dat", "inner"},
                               {work + "/", work + "/", work + "/", work + "/new/deep/", work + "/new/deep/"});
            // y.dat has no row but lies inside the moved or copied inner folder, and after undo it
            // must be back in its old place.
            EXPECT_TRUE(fs::exists(work + "/old/inner/y.dat"));
            // Undo also removes the folders the run created, including the intermediate "deep".
            EXPECT_FALSE(fs::exists(work + "/new")) << "created folders are removed";
        }
    }
}

TEST_F(RoundTrip, WholePathRefusals) {
    LoadRows();
    // Row 4 names the existing old folder without folder facts, so a rename of it into old/sub
    // targets a path inside itself.
    store.AppendRow(work + "/", "old", {}, 0);
    std::ofstream(work + "/taken.txt") << "taken";
    // The snapshot is taken again so that it includes taken.txt.
    before = Snapshot(work);
    RegexReplaceParams p;
    p.wholePath = true;
    // An existing target, a relative path, a path ending in "/", a folder into itself.
    struct Case {
        const char* expression;
        const char* replacement;
        std::size_t row;
        const char* reason;
    };
    // Row 0 would land on taken.txt. Row 1's replacement swallows the folder and leaves a bare
    // name. Row 2's empty replacement leaves the path ending in "/". Row 4 would move old into
    // old/sub.
    const Case cases[] = {
        {"AaAa\\.txt$", "taken.txt", 0, kTargetExists},
        {"^.*/A-B\\.mp3$", "A-B.mp3", 1, kNotAWholePath},
        {"中文名字\\.txt$", "", 2, kNotAWholePath},
        {"/old$", "/old/sub", 4, kIntoItself},
    };
    for (const Case& c : cases) {
        p.expression = c.expression;
        p.replacement = c.replacement;
        Run(3, TaskParameters::Of(p), false);
        // A path that is no absolute path to a name shows as failed; the others show
        // the path, and fail only when executed.
        const bool malformed = c.row == 1 || c.row == 2;
        EXPECT_EQ(store.GetCellText(c.row, ListColumn::Preview).starts_with(kStatusFailed), malformed) << c.expression;
        Run(3, TaskParameters::Of(p), true);
        EXPECT_EQ(store.GetCellText(c.row, ListColumn::Preview), std::string(kStatusFailed) + " " + c.reason);
        // Each case fails exactly one row, and it is reported by its full path from before the
        // run.
        ASSERT_EQ(dispatcher.LastFailures().size(), 1u) << c.expression;
        EXPECT_EQ(dispatcher.LastFailures()[0],
                  store.GetCellText(c.row, ListColumn::Folder) + store.GetCellText(c.row, ListColumn::Name));
        EXPECT_EQ(Snapshot(work), before) << c.expression;
    }
    // No refused run left an undo record.
    EXPECT_TRUE(history.empty());
    // A path is used as the replacement made it: meta-variables stay as they are.
    p.expression = "x\\.dat$";
    p.replacement = "#扩展名";
    Run(3, TaskParameters::Of(p), false);
    EXPECT_EQ(store.GetCellText(3, ListColumn::Preview), work + "/old/#扩展名");
}

// A folder row moved by its whole path takes the rows listed in and below it
// along: they name their files where they are now, so the run leaves them alone.
TEST_F(RoundTrip, AFolderMovedByItsWholePathTakesTheRowsBelowItAlong) {
    // Row 0 is the folder old. Rows 1 and 2 name files in it and in its inner folder, and those
    // paths also contain "/old".
    store.Clear();
    store.AppendRow(work + "/", "old", RowFacts{.isFolder = true}, 0);
    store.AppendRow(work + "/old/", "x.dat", {}, 0);
    store.AppendRow(work + "/old/inner/", "y.dat", {}, 0);
    ReplaceParams p;
    p.findText = "/old";
    p.replacement = "/moved";
    p.wholePath = true;
    p.scope = NamePart::WholeName;
    // The run goes through kTaskReplace, not a literal task number.
    Run(kTaskReplace, TaskParameters::Of(p), true);
    EXPECT_TRUE(dispatcher.LastFailures().empty());
    // The folder row keeps work/ as its folder. The two rows below get their folders rewritten to
    // the new location without a move of their own.
    EXPECT_EQ(Column(ListColumn::Folder),
              (std::vector<std::string>{work + "/", work + "/moved/", work + "/moved/inner/"}));
    for (std::size_t row = 0; row < store.RowCount(); ++row) {
        EXPECT_TRUE(fs::exists(store.FullPath(row))) << row;
    }
    auto record = TakeUndoRecord(history);
    ASSERT_TRUE(record.has_value());
    // Only the folder's move is recorded, so replaying it alone must bring back the whole tree,
    // which is compared with the fixture's snapshot.
    EXPECT_EQ(record->Entries<TransferEntry>().size(), 1u);
    EXPECT_TRUE(ReplayUndoRecord(*record, EveryUndoKindHooks()).failedPaths.empty());
    EXPECT_EQ(Snapshot(work), before);
}

// A move or copy that fails leaves the source where it was; undo removes the
// folders made for it.
TEST_F(RoundTrip, FailedMoveOrCopyKeepsTheSource) {
    // The move case fails at renameat2 and the copy case fails at write, both with EACCES.
    const std::pair<bool, testing::FaultyPosix::Call> cases[] = {
        {false, testing::FaultyPosix::Call::Renameat2},
        {true, testing::FaultyPosix::Call::Write},
    };
    for (const auto& [copy, call] : cases) {
        LoadRows();
        testing::FaultyPosix os;
        os.Fail(call, EACCES);
        // TryBegin must succeed before a RunContext is made. End at the bottom of the loop lets
        // the next case begin again.
        RunControl runControl;
        ASSERT_TRUE(runControl.TryBegin(TaskKind::Execute));
        RunContext run(RunMode::Execute, kTaskReplace, {}, runControl);
        RunRows rows(store, store.RowIds());
        // PathChangeStep is driven directly with the faulty system calls instead of going through
        // the dispatcher.
        PathChangeStep step(run, rows, copy, os);
        // The failing change returns false and reports the source path. Row 3's folder cell keeps
        // work/old/.
        EXPECT_FALSE(step.ChangeRowPath(3, work + "/old/x.dat", false, work + "/new/deep/x.dat"));
        EXPECT_EQ(run.FailedPaths(), (std::vector<std::string>{work + "/old/x.dat"}));
        EXPECT_EQ(store.GetCellText(3, ListColumn::Folder), work + "/old/");
        UndoRecord record = run.TakeRecord();
        // No transfer is recorded, but the record still notes whether this was a copy.
        EXPECT_TRUE(record.Entries<TransferEntry>().empty());
        EXPECT_EQ(record.Entries<TransferEntry>().copyFlag, copy);
        // Replaying the record with no transfers must still remove new/deep, which was made for
        // the target.
        EXPECT_TRUE(ReplayUndoRecord(record, EveryUndoKindHooks()).failedPaths.empty());
        EXPECT_FALSE(fs::exists(work + "/new"));
        EXPECT_EQ(Snapshot(work), before);
        runControl.End();
    }
}

TEST_F(RoundTrip, BadExpressionsChangeNothingAndRunawayMatchesFailTheirRow) {
    LoadRows();
    // Row 4 is forty 'a' characters followed by '!'.
    store.AppendRow(work + "/", std::string(40, 'a') + "!", {}, 0);
    RegexReplaceParams p;
    p.replacement = "z";
    // An empty expression and one that does not compile make the execute run do nothing: no file
    // changes and no row failures.
    for (const char* expression : {"", "(unclosed"}) {
        p.expression = expression;
        Run(3, TaskParameters::Of(p), true);
        EXPECT_EQ(Snapshot(work), before);
        EXPECT_TRUE(dispatcher.LastFailures().empty());
    }
    // On row 4, (a+)+$ backtracks through every split of the forty 'a's because '!' stops $ from
    // matching, so that row fails. In the other rows, only ".txt" can match.
    p.expression = "(a+)+$|\\.txt";
    Run(3, TaskParameters::Of(p), false);
    // The preview says why, as the execute run does.
    EXPECT_TRUE(
        store.GetCellText(4, ListColumn::Preview).starts_with(std::string(kStatusFailed) + " 正则表达式匹配失败"))
        << store.GetCellText(4, ListColumn::Preview);
    // Row 0 loses its ".txt" to "z". (a+)+$ finds nothing there because the name ends in 't'.
    EXPECT_EQ(store.GetCellText(0, ListColumn::Preview), "AaAaz");
    Run(3, TaskParameters::Of(p), true);
    // Execute fails only row 4, and still renames row 0.
    EXPECT_EQ(dispatcher.LastFailures(), (std::vector<std::string>{work + "/" + std::string(40, 'a') + "!"}));
    EXPECT_EQ(store.GetCellText(0, ListColumn::Name), "AaAaz");
}

}  // namespace
}  // namespace varnel
