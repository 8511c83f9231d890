/*
 * Runs the rename step against a real temporary folder and checks what it leaves behind: the
 * files, the row store's cells and places, the run's undo record and its lists of failures.
 * StepRun sets a run up as the dispatcher would. It claims the run control for the mode's task
 * kind, builds a RunContext over that control, then takes rows through AddRow and new names
 * through Apply or ApplyTyped, in that order. Its `os` pointer chooses between the real system
 * calls and a FaultyPosix that makes renameat2 fail with a chosen errno. Settings from TransferTo
 * make the same calls copy into a target folder instead of renaming.
 */
#include "runs/rename_step.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "renames/rename_task.h"
#include "support/faulty_posix.h"
#include "support/made_names.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "transfer_settings.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TransferTo;

// One run over rows of the temporary folder, as the dispatcher would set it up.
struct StepRun {
    // The control is claimed before the context that holds a reference to it is built, so the run
    // starts as active, as a dispatched run would.
    StepRun(RunMode mode, RunSettings settings = {}) {
        control.TryBegin(TaskKindOf(mode));
        run = std::make_unique<RunContext>(mode, 1, std::move(settings), control);
    }
    // Default row facts make this a file row; a folder row needs RowFacts with isFolder set, as
    // the execute test does.
    void AddRow(const std::string& folder, const std::string& name) { store.AppendRow(folder, name, {}, 0); }
    // Hands each row its new name, in row order.
    void Apply(std::vector<std::string> newNames) {
        // The run covers the row ids the store holds at this call, so rows added later are not
        // part of it.
        RunRows rows(store, store.RowIds());
        testing::ApplyMadeNames(*run, rows, newNames, *os);
        // ApplyMadeNames may clean the names in place, so `applied` holds the names as the step
        // used them; the preview test expects "b：c.txt" here for "b:c.txt".
        applied = std::move(newNames);
    }
    // Hands each row the name the user typed, expanded for the row as a rename
    // task expands its texts.
    void ApplyTyped(const std::string& typed) {
        RunRows rows(store, store.RowIds());
        // The callback gives every row the same typed text and ignores the row's index and place;
        // expanding meta-variables for each row is left to the task, as the meta-variable test
        // shows.
        RunRenameTaskWithTexts(
            *run, rows, TypedName{typed}, [](std::size_t, const RowPlace&, const TypedName& name) { return name.text; },
            *os, &TypedName::text);
    }
    struct TypedName {
        std::string text;
    };

    RunControl control;
    RowStore store;
    std::unique_ptr<RunContext> run;
    std::vector<std::string> applied;
    // Tests that inject faults swap this pointer before calling Apply; it defaults to the real
    // system calls.
    PosixApi* os = &SystemPosix();
};

TEST(RenameStep, SanitizeUsesFullWidthFormsAndDropsLineBreakPairs) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a:b?.txt", "a：b？.txt"},
        {"\\/:*?<>|\"", "＼／：＊？＜＞｜＂"},
        {"a\r\nb\r\n", "ab"},
        {"a\nb\rc", "a\nb\rc"},  // a lone CR or LF stays (the rename then fails)
        {"ab\r", "ab\r"},
        {"\r\r\nx:", "\rx："},
        {"普通.txt", "普通.txt"},
        // A NUL a made name holds does not end the look at it.
        {std::string("a\0b:c", 5), std::string("a\0b：c", 7)},
    };
    // Alone, and name after name through one scratch buffer, as a run cleans values.
    std::string scratch = "left over from a longer name";
    // Each case is cleaned twice: once alone, and once through a scratch buffer that starts with
    // leftover text, so text left from an earlier, longer name must not reach the result. Only a
    // CR directly followed by LF counts as a pair: in "\r\r\nx:" the first CR stays and the colon
    // becomes "：".
    for (Case& c : cases) {
        std::string name = c.in;
        SanitizeFileName(name);
        EXPECT_EQ(name, c.out) << c.in;
        name = c.in;
        SanitizeFileName(name, scratch);
        EXPECT_EQ(name, c.out) << c.in;
    }
}

TEST(RenameStep, RenameTable) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // present before, each with its name as content
        std::vector<std::string> rows;
        std::vector<std::string> newNames;
        std::vector<std::string> after;  // the folder's names afterwards
        std::size_t renamed;             // entries recorded
        std::size_t failed;
    };
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    // In "swap", each target still exists at its turn, so both rows fail. In "chain", b becomes c
    // first, which frees b for a. "Case only" counts as a rename. Equal and empty names record
    // nothing and fail nothing. A name of 255 bytes passes and one of 256 fails, since Linux caps
    // a name at 255 bytes.
    const Case cases[] = {
        {"equal", {"a.txt"}, {"a.txt"}, {"a.txt"}, {"a.txt"}, 0, 0},
        {"empty", {"a.txt"}, {"a.txt"}, {""}, {"a.txt"}, 0, 0},
        {"case only", {"a.txt"}, {"a.txt"}, {"A.txt"}, {"A.txt"}, 1, 0},
        {"existing target", {"a.txt", "b.txt"}, {"a.txt"}, {"b.txt"}, {"a.txt", "b.txt"}, 0, 1},
        {"swap", {"a", "b"}, {"a", "b"}, {"b", "a"}, {"a", "b"}, 0, 2},
        {"chain", {"a", "b"}, {"b", "a"}, {"c", "b"}, {"b", "c"}, 2, 0},
        {"dot dot", {"a"}, {"a"}, {".."}, {"a"}, 0, 1},
        {"255 bytes", {"a"}, {"a"}, {longest}, {longest}, 1, 0},
        {"256 bytes", {"a"}, {"a"}, {tooLong}, {"a"}, 0, 1},
        {"newline", {"a"}, {"a"}, {"x\ny"}, {"a"}, 0, 1},
        {"CR LF pair", {"a"}, {"a"}, {"x\r\ny"}, {"xy"}, 1, 0},
        {"colon and question mark", {"a"}, {"a"}, {"b:c?"}, {"b：c？"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string& file : c.files) dir.Write(file, file);
        StepRun step(RunMode::Execute);
        for (const std::string& row : c.rows) step.AddRow(dir.Path(), row);
        step.Apply(c.newNames);
        std::vector<std::string> names;
        // Names are sorted because directory_iterator gives no order.
        for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.after);
        // A row that changed nothing left every file with its own content.
        if (c.renamed == 0) {
            // Reading each file's own name back as its content shows that no file was overwritten
            // or moved onto another.
            for (const std::string& file : c.files) EXPECT_EQ(dir.Read(file), file);
        }
        EXPECT_EQ(step.run->Record().Entries<RenameEntry>().size(), c.renamed);
        EXPECT_EQ(step.run->FailedPaths().size(), c.failed);
        if (c.failed > 0) {
            // rfind at position 0 tests a prefix: the failed path must be the folder joined with a
            // slash.
            EXPECT_EQ(step.run->FailedPaths().front().rfind(dir.Path() + "/", 0), 0u);
        }
    }
}

TEST(RenameStep, AFailedRowCarriesWhatTheSystemRefused) {
    struct Case {
        const char* what;
        int injected;  // 0: the real file system decides
        std::vector<std::string> newNames;
        std::vector<std::string> reasons;
    } cases[] = {
        {"permission", EACCES, {"b.txt"}, {"权限不足"}},
        {"target exists", EEXIST, {"b.txt"}, {"目标已存在"}},
        {"read-only file system", EROFS, {"b.txt"}, {"只读文件系统"}},
        {"real existing target", 0, {"other.txt"}, {"目标已存在"}},
        {"name no file can have", 0, {".."}, {"名称不能是“.”或“..”"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("a.txt", "a");
        dir.Write("other.txt", "other");
        testing::FaultyPosix faulty;
        // The fault is set up in every case but used only when injected is nonzero. With 0, the
        // real file system refuses, as for an existing "other.txt" or "..".
        faulty.Fail(testing::FaultyPosix::Call::Renameat2, c.injected);
        StepRun step(RunMode::Execute);
        if (c.injected != 0) step.os = &faulty;
        step.AddRow(dir.Path(), "a.txt");
        step.Apply(c.newNames);
        EXPECT_EQ(dir.Read("a.txt"), "a");
        EXPECT_EQ(dir.Read("other.txt"), "other");
        EXPECT_EQ(step.run->FailedPaths(), (std::vector<std::string>{dir / "a.txt"}));
        EXPECT_EQ(step.run->FailureReasons(), c.reasons);
        // The row says why it failed, and keeps its name.
        EXPECT_EQ(step.store.GetCellText(0, ListColumn::Preview), std::string(kStatusFailed) + " " + c.reasons[0]);
        EXPECT_EQ(step.store.Place(0).value().name, "a.txt");
    }
}

TEST(RenameStep, ExecuteUpdatesTheRowAndRecordsWhatHappened) {
    TempDir dir;
    dir.Write("x.txt", "content");
    StepRun step(RunMode::Execute);
    step.AddRow(dir.Path(), "x.txt");
    step.Apply({"y.txt"});
    EXPECT_EQ(dir.Read("y.txt"), "content");
    EXPECT_EQ(step.store.Place(0).value().name, "y.txt");
    ASSERT_EQ(step.run->Record().Entries<RenameEntry>().size(), 1u);
    const RenameEntry& entry = step.run->Record().Entries<RenameEntry>()[0];
    EXPECT_EQ(entry.newName, "y.txt");
    EXPECT_EQ(entry.oldName, "x.txt");
    // The recorded folder ends with a slash, while the row was added from dir.Path() without one.
    EXPECT_EQ(entry.folder, dir.Path() + "/");
    EXPECT_FALSE(entry.isFolder);

    // A folder row is recorded as a folder, so that undo lists it again as one.
    fs::create_directory(dir / "sub");
    StepRun folder(RunMode::Execute);
    RowFacts facts;
    facts.isFolder = true;
    folder.store.AppendRow(dir.Path(), "sub", facts, 0);
    folder.Apply({"renamed"});
    ASSERT_EQ(folder.run->Record().Entries<RenameEntry>().size(), 1u);
    EXPECT_TRUE(folder.run->Record().Entries<RenameEntry>()[0].isFolder);
    EXPECT_TRUE(fs::is_directory(dir / "renamed"));
}

// A row the user takes out of the list while its new name is made is left alone,
// renamed or transferred: its name is never taken for a path of the program's
// working folder.
TEST(RenameStep, ARowThatLeftTheListIsNotRenamedAnywhere) {
    // The working folder holds a file with the same name as the listed row. A step that resolved
    // the bare name against the working folder would change working/a.txt, which the checks below
    // rule out.
    for (const bool transfer : {false, true}) {
        SCOPED_TRACE(transfer ? "transfer" : "rename");
        TempDir dir;
        for (const char* folder : {"listed", "working", "to"}) fs::create_directories(dir / folder);
        dir.Write("listed/a.txt", "listed");
        dir.Write("working/a.txt", "working");
        const fs::path before = fs::current_path();
        fs::current_path(dir / "working");
        StepRun step(RunMode::Execute, transfer ? TransferTo(dir / "to/") : RunSettings{});
        step.AddRow(dir / "listed", "a.txt");
        // Id 1 names the single appended row here, as the assert on the place shows.
        RunRows rows(step.store, {1});
        // The row's place as the task read it before making the new name.
        const std::optional<RowPlace> place = rows.Place(0);
        ASSERT_TRUE(place);
        // The row is deleted after its place was read, so the step gets a place for a row that is
        // no longer listed.
        step.store.DeleteRow(0);
        {
            // The inner scope ends the step before the working folder is restored and the files
            // are checked.
            RenameStep rename(*step.run, rows);
            std::string newName = "b.txt";
            rename.ApplyMadeNameToRow(0, *place, newName);
            if (transfer) {
                EXPECT_FALSE(rename.TransferRowFile(0, "c.txt"));
            }
        }
        // The working folder is restored before any check can fail, so that later tests do not run
        // in a deleted temporary folder.
        fs::current_path(before);
        EXPECT_EQ(dir.Read("listed/a.txt"), "listed");
        EXPECT_EQ(dir.Read("working/a.txt"), "working");
        for (const char* folder : {"listed", "working", "to"}) {
            EXPECT_EQ(std::distance(fs::directory_iterator(dir / folder), fs::directory_iterator{}),
                      std::string_view(folder) == "to" ? 0 : 1)
                << folder;
        }
        EXPECT_TRUE(step.run->Record().Entries<RenameEntry>().empty());
        EXPECT_TRUE(step.run->Record().Entries<TransferEntry>().empty());
    }
}

TEST(RenameStep, PreviewShowsNamesAndChangesNothing) {
    TempDir dir;
    dir.Write("a.txt", "a");
    RunSettings settings;
    StepRun step(RunMode::FullPreview, settings);
    for (const char* row : {"a.txt", "a.txt", "a.txt", "a.txt"}) step.AddRow(dir.Path(), row);
    // Four rows of the same file: a name that needs cleaning, an equal name, an empty name and one
    // with a lone LF.
    step.Apply({"b:c.txt", "a.txt", "", "x\ny"});
    EXPECT_EQ(step.store.GetCellText(0, ListColumn::Preview), "b：c.txt");
    EXPECT_EQ(step.store.GetCellText(1, ListColumn::Preview), "a.txt");  // also when equal
    EXPECT_EQ(step.store.GetCellText(2, ListColumn::Preview), "");
    // In a preview, a failing name shows its reason in the cell, but the run lists no failed paths
    // (checked below) and records no change.
    EXPECT_EQ(step.store.GetCellText(3, ListColumn::Preview), std::string(kStatusFailed) + " 名称含有控制字符");
    EXPECT_EQ(step.applied[0], "b：c.txt");  // the caller's name is the cleaned one
    EXPECT_TRUE(fs::exists(dir / "a.txt"));
    EXPECT_FALSE(fs::exists(dir / "b：c.txt"));
    EXPECT_TRUE(step.run->FailedPaths().empty());
    EXPECT_FALSE(HoldsChange(step.run->Record()));
}

// Only the texts the user typed are templates, expanded on the row's path; the
// step takes a made name as it is, so a name that keeps part of an old name
// holding "#" keeps it.
TEST(RenameStep, MetaVariablesExpandInTypedTextsOnTheRowsPathOnly) {
    TempDir dir;
    dir.Write("photo.jpg", "p");
    fs::create_directory(dir / "sub");
    StepRun typed(RunMode::Execute);
    typed.AddRow(dir.Path(), "photo.jpg");
    // Expanded on the row's path, "#主名-#递进.#扩展名" gives "photo-1.jpg": the stem, the counter for
    // the first row (1), and the extension.
    typed.ApplyTyped("#主名-#递进.#扩展名");
    EXPECT_TRUE(fs::exists(dir / "photo-1.jpg"));
    // A content digest of a folder cannot be computed: that row fails, untouched.
    StepRun digest(RunMode::Execute);
    digest.AddRow(dir.Path(), "sub");
    // A content digest of a folder cannot be computed, so the row fails and "sub" keeps its name.
    digest.ApplyTyped("#内容MD5");
    EXPECT_TRUE(fs::exists(dir / "sub"));
    EXPECT_EQ(digest.run->FailedPaths(), (std::vector<std::string>{dir / "sub"}));

    RunSettings off;
    // With meta symbols off, typed text is taken literally, so "#主名" appears unchanged in the
    // preview.
    off.metaSymbols = false;
    StepRun literal(RunMode::FullPreview, off);
    literal.AddRow(dir.Path(), "photo-1.jpg");
    literal.ApplyTyped("#主名");
    EXPECT_EQ(literal.store.GetCellText(0, ListColumn::Preview), "#主名");

    // Meta-variables on: a made name is still taken as it is.
    StepRun made(RunMode::Execute);
    made.AddRow(dir.Path(), "photo-1.jpg");
    // A made name is never expanded, even with meta symbols on, so a file literally named "#主名" is
    // created.
    made.Apply({"#主名"});
    EXPECT_TRUE(fs::exists(dir / "#主名"));
    EXPECT_TRUE(made.run->FailedPaths().empty());
}

TEST(RenameStep, TransferPreviewShowsTheTarget) {
    TempDir dir;
    dir.Write("x.txt", "x");
    StepRun step(RunMode::FullPreview, TransferTo("/out/"));
    step.AddRow(dir.Path(), "x.txt");
    step.Apply({"x.txt"});
    // The preview shows the transfer folder joined with the new name, and nothing is written
    // there.
    EXPECT_EQ(step.store.GetCellText(0, ListColumn::Preview), "转移至：/out/x.txt");
    EXPECT_FALSE(fs::exists("/out/x.txt"));
}

TEST(RenameStep, TransferCopiesIntoNewFoldersAndPointsTheRowAtTheCopy) {
    TempDir dir;
    dir.Write("x.txt", "x");
    const std::string out = dir / "out/deep/";
    StepRun step(RunMode::Execute, TransferTo(out));
    step.AddRow(dir.Path(), "x.txt");
    step.Apply({"y.txt"});
    EXPECT_EQ(dir.Read("x.txt"), "x");  // the source stays
    EXPECT_EQ(dir.Read("out/deep/y.txt"), "x");
    EXPECT_EQ(step.store.Place(0).value().folder, out);
    EXPECT_EQ(step.store.Place(0).value().name, "y.txt");
    const UndoRecord& record = step.run->Record();
    // Both missing levels are created and recorded outermost first, each with a known identity;
    // copyFlag marks the transfer as a copy.
    ASSERT_EQ(record.Entries<TransferEntry>().createdFolders.size(), 2u);
    EXPECT_EQ(record.Entries<TransferEntry>().createdFolders[0].path, dir / "out");
    EXPECT_EQ(record.Entries<TransferEntry>().createdFolders[1].path, dir / "out/deep");
    EXPECT_TRUE(record.Entries<TransferEntry>().createdFolders[0].identity.known);
    ASSERT_EQ(record.Entries<TransferEntry>().size(), 1u);
    EXPECT_EQ(record.Entries<TransferEntry>()[0].newPath, out + "y.txt");
    EXPECT_EQ(record.Entries<TransferEntry>()[0].originalPath, dir / "x.txt");
    EXPECT_TRUE(record.Entries<TransferEntry>().copyFlag);
}

TEST(RenameStep, TransferRefusals) {
    TempDir dir;
    dir.Write("x.txt", "mine");
    fs::create_directories(dir / "out");
    dir.Write("out/x.txt", "theirs");
    fs::create_directories(dir / "tree/inner");
    dir.Write("tree/inner/f", "f");
    struct Case {
        const char* what;
        std::string folder;
        std::string row;
        std::string transferFolder;
        std::string newName;
    } cases[] = {
        {"existing target", dir.Path(), "x.txt", dir / "out/", "x.txt"},
        {"folder into its own subtree", dir.Path(), "tree", dir / "tree/inner/", "copy"},
        {"same folder and name", dir.Path(), "x.txt", dir.Path() + "/", "x.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StepRun step(RunMode::Execute, TransferTo(c.transferFolder));
        step.AddRow(c.folder, c.row);
        step.Apply({c.newName});
        EXPECT_EQ(step.run->FailedPaths(), (std::vector<std::string>{c.folder + "/" + c.row}));
        EXPECT_TRUE(step.run->Record().Entries<TransferEntry>().empty());
        // The row keeps pointing at its source, with the folder now ending in a slash.
        EXPECT_EQ(step.store.Place(0).value().folder, c.folder + "/");  // the row still points at its source
    }
    // Checked after every case: no file was overwritten, and no partial copy was left inside the
    // tree.
    EXPECT_EQ(dir.Read("x.txt"), "mine");
    EXPECT_EQ(dir.Read("out/x.txt"), "theirs");
    EXPECT_FALSE(fs::exists(dir / "tree/inner/copy"));
    EXPECT_EQ(dir.Read("tree/inner/f"), "f");
}

TEST(RenameStep, FolderTransferListsTheFilesItWrote) {
    TempDir dir;
    fs::create_directories(dir / "tree/sub");
    dir.Write("tree/a", "a");
    dir.Write("tree/sub/b", "b");
    StepRun step(RunMode::Execute, TransferTo(dir / "out/"));
    step.AddRow(dir.Path(), "tree");
    step.Apply({"tree"});
    const UndoRecord& record = step.run->Record();
    ASSERT_EQ(record.Entries<TransferEntry>().size(), 1u);
    std::vector<std::string> files;
    for (const CreatedPath& file : record.Entries<TransferEntry>()[0].createdFiles) files.push_back(file.path);
    // createdFiles lists every file the folder copy wrote, at any depth; it is sorted because the
    // copy order is not fixed. createdFolders keeps creation order: the target root first, then
    // the copied tree and its subfolder.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{dir / "out/tree/a", dir / "out/tree/sub/b"}));
    std::vector<std::string> folders;
    for (const CreatedPath& folder : record.Entries<TransferEntry>().createdFolders) folders.push_back(folder.path);
    EXPECT_EQ(folders, (std::vector<std::string>{dir / "out", dir / "out/tree", dir / "out/tree/sub"}));
}

}  // namespace
}  // namespace varnel
