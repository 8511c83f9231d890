/*
 * Checks the undo manager window against a real batch task area whose renames live in a temporary
 * folder. The fixture builds the app globals, file list, task box and area, and KeepRenames writes
 * files and appends records to app.gUndoHistory. Each test opens a window and drives its record
 * list, detail table and named buttons. Where an undo runs, the test waits for undoFinished. It
 * then checks the files on disk, the history, gSelectedUndoIndex, the toolbar undo button and the
 * notices and confirm boxes that were recorded.
 */
#include "runs/ui/undo_manager_window.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "filelist/ui/file_list_panel.h"
#include "filelist/ui/filter_bar.h"
#include "runs/ui/batch_task_area.h"
#include "runs/ui/task_box.h"
#include "support/notice_recorder.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

using testing::NoticeRecorder;
using testing::TempDir;

using testing::kWaitMs;

// The batch task area over a folder of files, with records of renames done in it.
struct UndoManagerTest : ::testing::Test {
    // Members are built in declaration order, so app, filters and box exist before list and area
    // take references to them. Settings go to s.ini inside the temporary folder, so whatever the
    // area stores stays there.
    UndoManagerTest() : list(app, filters), area(app, list, box) {
        testing::TestApplication();
        app.gSettings->SetFile(dir / "s.ini");
        area.BatchTaskAreaCreated();
    }
    // A kept record: each (name now, name before) with the file written under its
    // present name.
    void KeepRenames(std::vector<std::pair<std::string, std::string>> renames) {
        // Each call adds exactly one record, and every pair goes into that new last record.
        app.gUndoHistory.push_back({});
        for (const auto& [now, before] : renames) {
            // The file under its present name holds its former name as content. After an undo,
            // dir.Read("b0") returning "b0" shows the old name came back with the right file.
            dir.Write(now, before);
            // The folder is stored with a trailing slash. If the identity can't be read, an empty
            // PathIdentity is stored instead.
            app.gUndoHistory.back().Entries<RenameEntry>().push_back(
                {now, before, dir.Path() + "/", false, ReadPathIdentity(dir / now).value_or(PathIdentity{})});
        }
        // Without this refresh the toolbar undo button wouldn't reflect the new record, and the
        // test that expects it enabled after one KeepRenames would fail.
        area.UpdateUndoButton();
    }
    std::unique_ptr<UndoManagerWindow> Open() {
        auto window = std::make_unique<UndoManagerWindow>(app, area);
        window->RecordList().setFocus();
        return window;
    }
    // The three columns are the record's number counted from 1, its kind label and its entry
    // count, for example {"2", "文件改名", "2"} for a two-rename record.
    static QStringList Row(const QTreeWidget& records, int row) {
        const QTreeWidgetItem* item = records.topLevelItem(row);
        return {item->text(0), item->text(1), item->text(2)};
    }
    static int CurrentRow(const QTreeWidget& records) { return records.indexOfTopLevelItem(records.currentItem()); }
    template <typename Widget>
    static Widget* Control(const UndoManagerWindow& window, const char* name) {
        // Looks a control up by object name and returns null when none matches, so each name
        // passed here must be one the window gives its buttons.
        return window.findChild<Widget*>(QString::fromUtf8(name));
    }
    // The count is checked first because the undo may already have finished and emitted the
    // signal. Waiting after that would run to kWaitMs and report failure.
    bool WaitForUndo(QSignalSpy& undone) { return undone.count() > 0 || undone.wait(kWaitMs); }

    // Records notices and confirm boxes; its answer field decides how the next confirm box is
    // answered.
    NoticeRecorder notices;
    TempDir dir;
    AppGlobals app;
    FilterBar filters;
    FileListPanel list;
    TaskBox box;
    BatchTaskArea area;
};

TEST_F(UndoManagerTest, ListsTheRecordsAndRestoresAnyOfThem) {
    KeepRenames({{"a1", "a0"}});
    KeepRenames({{"b1", "b0"}, {"c1", "c0"}});
    app.gUndoHistory.push_back({});
    app.gUndoHistory.back().Entries<AttributeEntry>().push_back({dir / "a1", 0x20});
    auto window = Open();
    QTreeWidget& records = window->RecordList();
    ASSERT_EQ(records.topLevelItemCount(), 3);
    EXPECT_EQ(Row(records, 0), (QStringList{"1", "文件改名", "1"}));
    EXPECT_EQ(Row(records, 1), (QStringList{"2", "文件改名", "2"}));
    EXPECT_EQ(Row(records, 2), (QStringList{"3", "文件属性", "1"}));
    EXPECT_EQ(CurrentRow(records), 0);  // the first use opens on the first record
    // The detail list shows the entries of the current record, which is one rename here.
    EXPECT_EQ(window->DetailList().model()->rowCount(), 1);

    // Restoring record 2 undoes that run only; the former record 3 becomes current.
    records.setCurrentItem(records.topLevelItem(1));
    // Making record 2 current reloads the details with its two entries. Column 1 of the second row
    // is the former name c0.
    EXPECT_EQ(window->DetailList().model()->rowCount(), 2);
    EXPECT_EQ(window->DetailList().model()->index(1, 1).data().toString(), QStringLiteral("c0"));
    QSignalSpy undone(&area, &BatchTaskArea::undoFinished);
    Control<QPushButton>(*window, "还原")->click();
    ASSERT_TRUE(WaitForUndo(undone));
    // The renamed files are back under their old names, and each one's content still matches its
    // name.
    EXPECT_EQ(dir.Read("b0"), "b0");
    EXPECT_EQ(dir.Read("c0"), "c0");
    EXPECT_EQ(dir.Read("a1"), "a0");  // record 1 untouched
    // The restored record is gone, and the attribute record moves up to number 2 and becomes
    // current. Its index is also kept in gSelectedUndoIndex.
    ASSERT_EQ(records.topLevelItemCount(), 2);
    EXPECT_EQ(Row(records, 0), (QStringList{"1", "文件改名", "1"}));
    EXPECT_EQ(Row(records, 1), (QStringList{"2", "文件属性", "1"}));
    EXPECT_EQ(CurrentRow(records), 1);
    EXPECT_EQ(app.gSelectedUndoIndex, 1);
    // For an attribute entry, column 1 of the details holds the file's full path rather than a
    // bare name.
    EXPECT_EQ(window->DetailList().model()->index(0, 1).data().toString(), QString::fromStdString(dir / "a1"));
}

TEST_F(UndoManagerTest, RestoringTheOnlyRecordEmptiesTheListAndDisablesUndo) {
    KeepRenames({{"x1", "x0"}});
    EXPECT_TRUE(area.ToolbarButton(kUndoButton)->isEnabled());
    auto window = Open();
    QSignalSpy undone(&area, &BatchTaskArea::undoFinished);
    // Called directly rather than through the button, but it waits for the same undoFinished
    // signal.
    window->RestoreSelectedUndoRecord();
    ASSERT_TRUE(WaitForUndo(undone));
    EXPECT_EQ(dir.Read("x0"), "x0");
    EXPECT_EQ(window->RecordList().topLevelItemCount(), 0);
    EXPECT_EQ(app.gSelectedUndoIndex, -1);
    EXPECT_FALSE(area.ToolbarButton(kUndoButton)->isEnabled());
    EXPECT_FALSE(window->DetailList().isEnabled());
    for (const char* name : {"还原", "删除", "清空", "上移", "下移"}) {
        EXPECT_FALSE(Control<QPushButton>(*window, name)->isEnabled()) << name;
    }
    // With no record left, both calls return without posting a notice, which the empty notice list
    // confirms.
    window->RestoreSelectedUndoRecord();  // nothing selected: nothing happens
    window->MoveUndoRecord(true);
    EXPECT_TRUE(notices.Notices().empty());
}

// The buttons that act on a record work only while there is one; the window says
// what it is.
TEST_F(UndoManagerTest, RecordButtonsFollowWhetherTheHistoryHoldsARecord) {
    const char* const names[] = {"还原", "删除", "清空", "上移", "下移"};
    auto empty = Open();
    EXPECT_EQ(empty->windowTitle(), QString::fromUtf8(kUndoManagerTitle));
    for (const char* name : names) EXPECT_FALSE(Control<QPushButton>(*empty, name)->isEnabled()) << name;
    // The first window is destroyed before the history changes, so the second window is built from
    // a history holding one record.
    empty.reset();
    KeepRenames({{"y1", "y0"}});
    auto window = Open();
    for (const char* name : names) EXPECT_TRUE(Control<QPushButton>(*window, name)->isEnabled()) << name;
}

TEST_F(UndoManagerTest, MovesStopAtTheEndsAndTheDetailsFollowTheRecord) {
    KeepRenames({{"a1", "a0"}});
    KeepRenames({{"b1", "b0"}, {"c1", "c0"}});
    auto window = Open();
    QTreeWidget& records = window->RecordList();
    // Moving up from the first record changes nothing and only posts a notice.
    window->MoveUndoRecord(true);
    EXPECT_EQ(notices.Notices().back(), "这是第一个撤销记录，不能上移啦！");
    window->MoveUndoRecord(false);
    // Moving down swaps the first two records. The counts now read 2 then 1, the moved record
    // stays current at row 1, and gUndoHistory itself is reordered.
    EXPECT_EQ(Row(records, 0), (QStringList{"1", "文件改名", "2"}));
    EXPECT_EQ(Row(records, 1), (QStringList{"2", "文件改名", "1"}));
    EXPECT_EQ(CurrentRow(records), 1);
    EXPECT_EQ(app.gUndoHistory[1].Entries<RenameEntry>().size(), 1u);
    EXPECT_EQ(window->DetailList().model()->rowCount(), 1);
    window->MoveUndoRecord(false);
    EXPECT_EQ(notices.Notices().back(), "这是最后一个撤销记录，不能下移啦！");

    // Without 自动显示 the details stay empty and disabled.
    Control<QCheckBox>(*window, "自动显示")->setChecked(false);
    records.setCurrentItem(records.topLevelItem(0));
    EXPECT_EQ(window->DetailList().model()->rowCount(), 0);
    EXPECT_FALSE(window->DetailList().isEnabled());
    EXPECT_FALSE(Control<QPushButton>(*window, "删选")->isEnabled());
}

TEST_F(UndoManagerTest, DeletedEntriesAreNotUndone) {
    KeepRenames({{"n0", "o0"}, {"n1", "o1"}, {"n2", "o2"}, {"n3", "o3"}, {"n4", "o4"}});
    auto window = Open();
    QTableView& details = window->DetailList();
    // With no detail rows selected, this only posts a notice and deletes nothing.
    window->DeleteSelectedUndoEntries();
    EXPECT_EQ(notices.Notices().back(), "请先选定要删除的子列表再执行本动作！");
    details.selectionModel()->select(details.model()->index(1, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    details.selectionModel()->select(details.model()->index(3, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A cancelled confirm box leaves all five entries in place.
    notices.answer = kAnswerCancel;
    window->DeleteSelectedUndoEntries();
    EXPECT_EQ(app.gUndoHistory[0].Entries<RenameEntry>().size(), 5u);
    notices.answer = kAnswerOk;
    window->DeleteSelectedUndoEntries();
    EXPECT_EQ(notices.Boxes().back(), "您确定要删除选定的子列表吗？");
    // Rows 1 and 3 (n1 and n3) are removed, so the record's count drops from 5 to 3.
    EXPECT_EQ(Row(window->RecordList(), 0), (QStringList{"1", "文件改名", "3"}));
    ASSERT_EQ(details.model()->rowCount(), 3);
    EXPECT_EQ(details.model()->index(2, 0).data().toInt(), 3);  // numbered afresh
    EXPECT_EQ(details.model()->index(2, 1).data().toString(), QStringLiteral("o4"));

    QSignalSpy undone(&area, &BatchTaskArea::undoFinished);
    window->RestoreSelectedUndoRecord();
    ASSERT_TRUE(WaitForUndo(undone));
    // Only the entries that were kept are undone, so o0, o2 and o4 return while n1 and n3 keep
    // their new names.
    for (const char* name : {"o0", "o2", "o4", "n1", "n3"}) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

TEST_F(UndoManagerTest, DeleteAndClearAskFirst) {
    KeepRenames({{"a1", "a0"}});
    KeepRenames({{"b1", "b0"}});
    // With only two records, the stored index 7 is brought down to the last row, 1.
    app.gSelectedUndoIndex = 7;  // left over from a longer history: clamped
    auto window = Open();
    EXPECT_EQ(CurrentRow(window->RecordList()), 1);
    notices.answer = kAnswerCancel;
    // Both actions ask first, and with Cancel neither removes a record.
    window->DeleteSelectedUndoRecord();
    window->ClearUndoHistory();
    EXPECT_EQ(app.gUndoHistory.size(), 2u);
    notices.answer = kAnswerOk;
    window->DeleteSelectedUndoRecord();
    ASSERT_EQ(app.gUndoHistory.size(), 1u);
    // Deleting the current record (b1) leaves only the a1 record, which becomes current at row 0.
    EXPECT_EQ(app.gUndoHistory[0].Entries<RenameEntry>()[0].newName, "a1");
    EXPECT_EQ(CurrentRow(window->RecordList()), 0);
    window->ClearUndoHistory();
    EXPECT_EQ(notices.Boxes().back(), "您确定要清空全部的撤销记录吗？此举很危险，请三思而后行。");
    EXPECT_TRUE(app.gUndoHistory.empty());
    EXPECT_EQ(window->RecordList().topLevelItemCount(), 0);
    EXPECT_FALSE(area.ToolbarButton(kUndoButton)->isEnabled());
    EXPECT_EQ(dir.Read("a1"), "a0");  // deleting records touches no file
}

}  // namespace
}  // namespace varnel
