/*
 * Tests the commands that act on list rows: editing a page's title, moving, copying or deleting
 * the selected rows, and making new folders. The fixture builds a file panel over the shared
 * globals and a filter bar, then the commands with services that record statuses, folder prompts,
 * questions and the title shown for editing, and return chosenFolder, answer and typedText in
 * place of dialogs. Rows are added straight to gListRows, with their files in the temporary folder
 * that also stands in for the tree's current folder. Title edits act on the view's current row,
 * the other commands on its selection, and most tests end by checking gRunControl is no longer
 * active, so the command has let go of it on every path taken.
 */
#include "listcommands/ui/row_action_commands.h"

#include <QItemSelectionModel>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "filelist/ui/filter_bar.h"
#include "jobs/user_notifier.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "utilities/error.h"

namespace varnel {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

struct RowCommandsFixture : ::testing::Test {
    // Members are built in declaration order: panel after globals and filterBar, commands after
    // panel; the lambdas from Services() reach dir only when called, so dir being declared later
    // does no harm.
    RowCommandsFixture() : panel(globals, filterBar), commands(globals, panel, Services()) {}

    RowActionCommands::Services Services() {
        RowActionCommands::Services s;
        // The number passed with a status is ignored here; only the text is kept.
        s.status = [this](std::optional<std::int64_t>, const std::string& message) { statuses.push_back(message); };
        s.pickFolder = [this](const std::string& prompt, const std::string&) {
            prompts.push_back(prompt);
            return chosenFolder;
        };
        // Every question is answered with answer, kAnswerOk unless a test changes it; the flags
        // argument is ignored.
        s.ask = [this](const std::string& text, unsigned) {
            questions.push_back(text);
            return answer;
        };
        s.treeFolder = [this] { return dir.Path(); };
        // The initial text is the page's present title; what is typed back is typedText.
        s.inputText = [this](const std::string&, const std::string&, const std::string& initial) {
            shownTitles.push_back(initial);
            return typedText;
        };
        return s;
    }

    void AddRows(const std::vector<std::string>& names) {
        for (const std::string& name : names) globals.gListRows.AppendRow(dir.Path(), name, {}, 0);
        // The model learns of rows appended to gListRows only through this call.
        panel.Model().SyncRowCount();
    }
    void Select(const std::vector<int>& rows) {
        for (int row : rows) {
            // Rows flag selects the whole row, as a click in the list would.
            panel.View().selectionModel()->select(panel.Model().index(row, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    std::vector<std::string> Names() {
        // Read from gListRows, not the model, so it shows exactly which rows a command took off.
        std::vector<std::string> names;
        for (std::size_t row = 0; row < globals.gListRows.RowCount(); ++row)
            names.push_back(globals.gListRows.Place(row).value().name);
        return names;
    }

    ListGlobals globals;
    FilterBar filterBar;
    FileListPanel panel;
    RowActionCommands commands;
    TempDir dir;
    std::vector<std::string> statuses, prompts, questions;
    std::string chosenFolder;
    int answer = kAnswerOk;
    std::vector<std::string> shownTitles;  // what the text input showed
    std::optional<std::string> typedText;  // what it gave back
};

// The guard of every wait: generous, for a loaded machine under the sanitizers.
using testing::kPatienceMs;

// 修改网页标题 reads the page on a worker: the present title is asked about once it
// comes, and the new one written on a worker too. A pipe no one writes, a link to
// an endless device and a folder are refused unread with what they are, nothing
// is asked and nothing on disk changes; a page of 300 MB (sparse) is refused as
// too large to rewrite, and stays as it was.
TEST_F(RowCommandsFixture, PageTitlesAreReadAndWrittenOnAWorker) {
    dir.Write("a.htm", "<html><head><title>旧标题</title></head><body>x</body></html>");
    ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir / "zero.htm");
    fs::create_directory(dir / "folder.htm");
    dir.Write("huge.htm", "<html><head><title>大</title></head>");
    fs::resize_file(dir / "huge.htm", std::uintmax_t{300} << 20);
    AddRows({"a.htm", "pipe.htm", "zero.htm", "folder.htm", "huge.htm"});
    // EditWebPageTitle works on the current row, so tests set the current index rather than a
    // selection.
    const auto choose = [this](int row) { panel.View().setCurrentIndex(panel.Model().index(row, 0)); };

    typedText = "新标题";
    choose(0);
    commands.EditWebPageTitle();
    EXPECT_TRUE(shownTitles.empty());  // the title is not read on this thread
    // A success reports by status and a refusal by question, so the wait ends on either.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !statuses.empty() || !questions.empty(); }, kPatienceMs));
    EXPECT_EQ(shownTitles, std::vector<std::string>{"旧标题"});
    EXPECT_EQ(statuses, std::vector<std::string>{"修改网页标题成功！"});
    EXPECT_TRUE(questions.empty());
    // Only the text between the title tags changed; the rest of the page is byte for byte the
    // same.
    EXPECT_EQ(dir.Read("a.htm"), "<html><head><title>新标题</title></head><body>x</body></html>");
    EXPECT_FALSE(globals.gRunControl.IsActive());

    // Taken after the successful edit, so the refused rows below must leave the folder exactly as
    // this.
    const auto before = testing::TreeState(dir.Path());
    const struct {
        int row;
        const char* reason;
    } refused[] = {{1, "是命名管道，不是普通文件"}, {2, "是设备，不是普通文件"}, {3, "是文件夹"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.row);
        questions.clear();
        shownTitles.clear();
        choose(r.row);
        commands.EditWebPageTitle();
        EXPECT_TRUE(questions.empty());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !questions.empty(); }, kPatienceMs));
        EXPECT_EQ(questions, std::vector<std::string>{std::string("修改网页标题失败！") + r.reason});
        EXPECT_TRUE(shownTitles.empty());
        EXPECT_FALSE(globals.gRunControl.IsActive());
    }
    questions.clear();
    choose(4);
    commands.EditWebPageTitle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !questions.empty(); }, kPatienceMs));
    // The head of the huge page is read and its title offered, yet the rewrite is refused
    // afterwards.
    EXPECT_EQ(shownTitles, std::vector<std::string>{"大"});
    EXPECT_TRUE(questions[0].starts_with("修改网页标题失败！")) << questions[0];
    EXPECT_FALSE(globals.gRunControl.IsActive());
    EXPECT_EQ(testing::TreeState(dir.Path()), before);
}

// A page the write refuses says the system's reason under the usual text, and stays
// as it was: one marked read-only, one that is gone by the time the title is written.
TEST_F(RowCommandsFixture, ARefusedPageTitleSaysWhy) {
    // The trailing CR LF is part of what must survive unchanged.
    const std::string page = "<html><head><title>旧</title></head></html>\r\n";
    dir.Write("locked.htm", page);
    ::chmod((dir / "locked.htm").c_str(), 0444);
    AddRows({"locked.htm"});
    panel.View().setCurrentIndex(panel.Model().index(0, 0));
    typedText = "新";
    commands.EditWebPageTitle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !questions.empty(); }, kPatienceMs));
    // The reason goes on its own line after "原因：", below the usual failure text.
    EXPECT_EQ(questions, std::vector<std::string>{
                             "修改网页标题失败！请确保这是一个网页文件，并且该文件未被锁定！\n原因：文件只读"});
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(dir.Read("locked.htm"), page);
    EXPECT_FALSE(globals.gRunControl.IsActive());
}

TEST_F(RowCommandsFixture, MoveTakesOffOnlyTheRowsThatMoved) {
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) dir.Write(name, name);
    fs::create_directory(dir / "to");
    // The target already has 2.txt, so that move fails and its row stays while 1.txt and 3.txt
    // leave the list.
    dir.Write("to/2.txt", "there already");
    AddRows({"1.txt", "2.txt", "3.txt"});
    Select({0, 1, 2});
    chosenFolder = dir / "to";
    commands.RunSelectedRowsAction(RowAction::Move);
    EXPECT_EQ(prompts, (std::vector<std::string>{"将被选定的 3 个文件和文件夹移动到"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"2.txt"}));
    EXPECT_EQ(dir.Read("to/2.txt"), "there already");
    // The folder is remembered with a trailing slash.
    EXPECT_EQ(globals.gLastTargetFolder, dir / "to/");
    ASSERT_FALSE(statuses.empty());
    EXPECT_TRUE(statuses.back().starts_with("执行完毕，1 个失败")) << statuses.back();
    EXPECT_FALSE(globals.gRunControl.IsActive());
}

TEST_F(RowCommandsFixture, NothingSelectedOrCancelledChangesNothing) {
    dir.Write("a.txt", "a");
    AddRows({"a.txt"});
    commands.RunSelectedRowsAction(RowAction::Delete);
    // With nothing selected the command only reports, and asks nothing.
    EXPECT_EQ(statuses, (std::vector<std::string>{"请先选定再操作，OK？"}));
    EXPECT_TRUE(questions.empty());

    Select({0});
    // The Delete confirmation is cancelled; the Copy below is cancelled by an empty folder choice.
    answer = kAnswerCancel;
    commands.RunSelectedRowsAction(RowAction::Delete);
    EXPECT_EQ(questions.size(), 1u);
    chosenFolder = "";
    commands.RunSelectedRowsAction(RowAction::Copy);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt"}));
    EXPECT_TRUE(fs::exists(dir / "a.txt"));
    EXPECT_FALSE(globals.gRunControl.IsActive());
}

TEST_F(RowCommandsFixture, DeletingAFolderAsksWithItsFileCount) {
    fs::create_directories(dir / "F/sub");
    dir.Write("F/a", "1");
    dir.Write("F/sub/b", "2");
    AddRows({"F"});
    Select({0});
    answer = kAnswerOk;
    commands.RunSelectedRowsAction(RowAction::Delete);
    // The first question is the usual confirmation; the second counts files in the folder and its
    // subfolders: F/a and F/sub/b make 2, the folder sub is not counted.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1], "文件夹 F 中还有 2 个文件，确定要连同它们一起彻底删除吗？");
    EXPECT_FALSE(fs::exists(dir / "F"));
    EXPECT_TRUE(Names().empty());
}

TEST_F(RowCommandsFixture, NewFoldersGetNumberedNames) {
    // Each new folder goes in treeFolder, the temporary folder; a name already used gets the next
    // number in brackets.
    for (int i = 0; i < 3; ++i) commands.CreateFolderInCurrentDir();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Varnel文件夹", "Varnel文件夹 (1)", "Varnel文件夹 (2)"}));
    EXPECT_TRUE(fs::is_directory(dir / "Varnel文件夹 (2)"));
}

// A folder that cannot be made says why, and adds no row.
TEST_F(RowCommandsFixture, ANewFolderThatCannotBeMadeSaysWhy) {
    // With the folder gone, making the new one fails with ENOENT, and SystemErrorReason gives its
    // text.
    fs::remove_all(dir.Path());
    commands.CreateFolderInCurrentDir();
    EXPECT_EQ(questions, std::vector<std::string>{"创建目录失败！\n原因：" + SystemErrorReason(ENOENT)});
    EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace varnel
