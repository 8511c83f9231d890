/*
 * Tests drive a BatchTaskArea together with the TaskBox, FileListPanel and AppGlobals it works
 * with. They register tasks with panel factories and runners, then check which panel is docked,
 * which toolbar buttons are enabled, and what runs, previews, undos and saved settings leave
 * behind. The Area fixture enters the whole task tree and points the app's settings at a file of
 * each test's own. Registrations are made before BatchTaskAreaCreated. Runs and undos end
 * asynchronously, so tests wait on runFinished, undoFinished, a loader's finished signal or a Gate
 * that a runner or restore step arrives at. The last tests cover RunProgressBar's range and clock,
 * and MainWindow closing while a run is active.
 */
#include "runs/ui/batch_task_area.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "filelist/ui/file_list_panel.h"
#include "filetasks/file_task_numbers.h"
#include "frame/ui/main_window.h"
#include "naming/ui/meta_symbol_menu.h"
#include "platform/ui/qt_user_notifier.h"
#include "renames/rename_task_numbers.h"
#include "renames/ui/common_rename_panel.h"
#include "renames/ui/rename_task_registrations.h"
#include "runs/ui/run_progress_bar.h"
#include "runs/ui/task_box.h"
#include "settings/ui/notice_popup.h"
#include "support/gate.h"
#include "support/menu_texts.h"
#include "support/notice_recorder.h"
#include "support/qt_app.h"
#include "support/task_rows.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

using testing::Gate;
using testing::NoticeRecorder;
using testing::ShownText;
using testing::TempDir;

using testing::kWaitMs;

// A panel with one text box: its text is the run's parameter and its setting.
class TextPanel final : public TypedTaskPanel<std::string> {
public:
    // The edit is a child of the panel, so Qt deletes it with the panel. Connecting textChanged to
    // parametersChanged is what turns a user's edit into an auto preview request, as the first
    // test checks.
    explicit TextPanel(QWidget* parent) : TypedTaskPanel(parent), edit(new QLineEdit(this)) {
        connect(edit, &QLineEdit::textChanged, this, &TaskPanel::parametersChanged);
    }
    // One value under the key "文本", in whatever section the store has open. On load the edit's
    // current text is the fallback, so a missing key leaves the edit unchanged. The first test
    // writes 文本=来自设置 under [批量常用], and the panel reads that value back.
    void LoadOrSaveSettings(SettingsStore& store, bool save) override {
        if (save) {
            store.WriteText("文本", edit->text().toStdString());
        } else {
            edit->setText(QString::fromStdString(store.ReadText("文本", edit->text().toStdString())));
        }
    }
    // The parameter is the edit's text in every mode. Returning a value rather than nullopt means
    // the area has no parameters to refuse for this panel.
    std::optional<std::string> MakeParams(RunMode) override { return edit->text().toStdString(); }

    QLineEdit* edit;
};

// The area with the list and task box it works with, on a settings file of its own.
struct Area {
    // Members are built in declaration order (app, filters, list, box, area), so list gets a
    // constructed app and filters, and area gets a constructed list and box.
    explicit Area(const std::string& settingsFile) : list(app, filters), area(app, list, box) {
        testing::TestApplication();
        // The whole task box, as the window's registrations make it.
        for (const auto rows : {RenameTaskRows(), FileTaskRows(), Id3TaskRows()}) {
            // Each of the three row sets must enter without error, or the captions the tests
            // choose by could be missing from the box.
            EXPECT_TRUE(area.EnterTasks(rows).has_value());
        }
        // A settings file per test keeps saved choices apart. SettingsRoundTrip reopens the same
        // file with a new Area to read them back.
        app.gSettings->SetFile(settingsFile);
        // The folder picker and the number dialog are replaced by lambdas that capture this. They
        // read pickedFolder and typedLimit at each call, so a test can change the answer between
        // calls.
        area.SetServices({[this] { return pickedFolder; }, [this](InputDialogParams) { return typedLimit; }});
    }
    // The ASSERT reports the caption path joined by '>' when no item matches. Setting the current
    // item is what the area reacts to by switching task and panel.
    void Choose(const QStringList& captions) {
        QTreeWidgetItem* item = box.FindItem(captions);
        ASSERT_NE(item, nullptr) << captions.join('>').toStdString();
        box.setCurrentItem(item);
    }
    // The enabled state of the toolbar action with that button number.
    bool Enabled(int button) const { return area.ToolbarButton(button)->isEnabled(); }
    // Runners that do nothing, for tasks that only need to be available.
    void RunnersFor(std::initializer_list<int> tasks) {
        // An empty panel factory gives a task a runner but no panel of its own. The area then
        // shows a page it makes itself, as the first test sees for the split task.
        for (int task : tasks)
            area.RegisterTask<std::string>(task, {}, [](RunContext&, RunRows&, const std::string&) {});
    }

    // Each test's own globals, so runs, undo history and list rows do not leak between tests.
    AppGlobals app;
    FilterBar filters;
    FileListPanel list;
    TaskBox box;
    BatchTaskArea area;
    // What the picker service returns. An empty string stands for a cancelled pick, which leaves
    // transfer off.
    std::string pickedFolder;
    // What the number dialog service returns: a flag for accepted and the typed text. For example,
    // {true, "7"} sets a limit of 7, and {false, ""} is a cancel that changes nothing.
    InputDialogResult typedLimit;
};

TEST(BatchTaskArea, ChoosingTasksDocksTheirPanelsAndHidesTheOthers) {
    TempDir dir;
    dir.Write("s.ini", "[批量常用]\n文本=来自设置\n");
    Area a(dir / "s.ini");
    // Counts panel constructions. It is still 2 after all the switching below, so a task's panel
    // is made once and kept while hidden.
    int made = 0;
    TextPanel* common = nullptr;
    for (int task : {kTaskCommonRename, kTaskReplace}) {
        // The factory keeps a pointer to the common panel so that later checks can compare it with
        // CurrentPanel.
        a.area.RegisterTask<std::string>(
            task,
            [&made, &common, task](QWidget* parent) {
                ++made;
                auto* panel = new TextPanel(parent);
                if (task == kTaskCommonRename) common = panel;
                return panel;
            },
            [](RunContext&, RunRows&, const std::string&) {});
    }
    a.RunnersFor({kTaskSplit, kTaskPathTransfer});
    a.area.BatchTaskAreaCreated();
    EXPECT_EQ(a.app.gCurrentTask, kTaskCommonRename);  // the first item when none was current
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(a.area.CurrentPanel(), common);
    EXPECT_TRUE(a.area.isAncestorOf(common));
    EXPECT_FALSE(common->isHidden());
    // Filling the panel from its section asked for no preview; a user's change does.
    EXPECT_EQ(common->edit->text(), "来自设置");
    EXPECT_FALSE(a.area.Dispatcher().IsRunning());
    EXPECT_FALSE(a.app.gPanelLoading);
    // The spy is made before the edit changes, so it catches the end of the auto preview that
    // setText starts. Waiting for it keeps that run from overlapping the task switches below.
    QSignalSpy finished(&a.area, &BatchTaskArea::runFinished);
    common->edit->setText("新");
    EXPECT_EQ(a.area.Dispatcher().RunningMode(), RunMode::AutoPreview);
    ASSERT_TRUE(finished.wait(kWaitMs));

    a.Choose({"文件改名", "替换"});
    EXPECT_EQ(a.app.gCurrentTask, kTaskReplace);
    // Switching to 替换 hides the common panel without destroying it. The same pointer is shown
    // again two lines down.
    EXPECT_TRUE(common->isHidden());
    a.Choose({"文件改名", "常用"});
    EXPECT_FALSE(common->isHidden());
    EXPECT_TRUE(a.area.LoadedPanel(kTaskReplace)->isHidden());
    EXPECT_EQ(made, 2);

    // A group shows the task it carries; a task with a runner but no panel shows an empty page.
    a.Choose({"综合任务"});
    EXPECT_EQ(a.app.gCurrentTask, kTaskSplit);
    EXPECT_EQ(a.area.CurrentPanel()->objectName(), "SplitPanel");
    // The group 综合任务 carries kTaskSplit. With only a runner and a page, preview, name scope and
    // transfer are off, but execute stays on.
    EXPECT_FALSE(a.Enabled(kPreviewButton) || a.Enabled(kNameScopeButton) || a.Enabled(kTransferButton));
    EXPECT_TRUE(a.Enabled(kExecuteButton));
    a.Choose({"综合任务", "路径"});
    EXPECT_TRUE(a.Enabled(kPreviewButton));
    EXPECT_FALSE(a.Enabled(kNameScopeButton) || a.Enabled(kTransferButton));
    a.Choose({"文件改名"});
    EXPECT_EQ(a.area.CurrentPanel(), common);
    EXPECT_TRUE(a.Enabled(kPreviewButton) && a.Enabled(kNameScopeButton) && a.Enabled(kTransferButton));

    // A panel may change its flags while shown.
    common->SetFlags("真");
    EXPECT_FALSE(a.Enabled(kPreviewButton));
    EXPECT_EQ(made, 2);
}

TEST(BatchTaskArea, TasksWithoutARunnerAreDisabledAndNeverRun) {
    NoticeRecorder notices;
    TempDir dir;
    Area a(dir / "s.ini");
    // Nothing registered: every item is disabled and says why.
    for (QTreeWidgetItemIterator it(&a.box); *it != nullptr; ++it) {
        SCOPED_TRACE((*it)->text(0).toStdString());
        EXPECT_TRUE((*it)->isDisabled());
        EXPECT_EQ((*it)->toolTip(0), kTaskNotAvailableText);
    }
    // With runners for only these two tasks, the table shows how availability goes up the tree. A
    // group is enabled when it holds a task that can run. Its tooltip still says not available
    // when the task it carries cannot run, as 综合任务 does here.
    a.RunnersFor({kTaskCommonRename, kTaskFileTimes});
    struct Case {
        QStringList item;
        bool enabled;
        bool saysNotAvailable;
    };
    const Case cases[] = {
        {{"文件改名"}, true, false},
        {{"文件改名", "常用"}, true, false},
        {{"文件改名", "替换"}, false, true},
        {{"文件改名", "提取"}, false, true},
        {{"文件改名", "提取", "元素区间"}, false, true},
        // The group carries the split task, which cannot run, but holds one that can.
        {{"综合任务"}, true, true},
        {{"综合任务", "时间"}, true, false},
        {{"综合任务", "属性"}, false, true},
        {{"内容编辑"}, false, true},
        {{"更多扩展", "下载"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.join('>').toStdString());
        QTreeWidgetItem* item = a.box.FindItem(c.item);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(!item->isDisabled(), c.enabled);
        EXPECT_EQ(item->toolTip(0) == kTaskNotAvailableText, c.saysNotAvailable);
    }
    a.area.BatchTaskAreaCreated();

    // Reached anyway (the group), the task says it is not available and cannot run.
    TempDir files;
    files.Write("a.txt", "a");
    // A listed row for a real file lets the checks after the refused runs show that no preview
    // text was written and the file was left as it was.
    a.app.gListRows.AppendRow(files.Path(), "a.txt", {}, 0);
    a.Choose({"综合任务"});
    EXPECT_EQ(a.app.gCurrentTask, kTaskSplit);
    auto* page = qobject_cast<QLabel*>(a.area.CurrentPanel());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), kTaskNotAvailableText);
    EXPECT_FALSE(a.Enabled(kPreviewButton) || a.Enabled(kExecuteButton));
    QSignalSpy status(&a.area, &BatchTaskArea::statusMessage);
    QSignalSpy finished(&a.area, &BatchTaskArea::runFinished);
    // The preview, execute and auto preview requests are all turned away. Together they leave
    // exactly two notices and no runFinished or statusMessage signal.
    a.area.OnBatchToolbarButton(kPreviewButton);
    a.area.OnBatchToolbarButton(kExecuteButton);
    a.area.RequestAutoPreview();
    EXPECT_FALSE(a.area.Dispatcher().IsRunning());
    EXPECT_FALSE(a.app.gRunControl.IsActive());
    // A short wait lets any queued signal arrive before the spies are counted.
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(status.count(), 0);  // no "全部预览完成", no "执行完成"
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>(2, kTaskNotAvailableText)));
    EXPECT_TRUE(a.area.isEnabled());
    EXPECT_TRUE(a.app.gUndoHistory.empty());
    EXPECT_EQ(a.app.gListRows.GetCellText(0, ListColumn::Preview), "");
    EXPECT_EQ(files.Read("a.txt"), "a");

    // A task that can run gets both buttons back.
    a.Choose({"综合任务", "时间"});
    EXPECT_TRUE(a.Enabled(kExecuteButton));
    // A stored choice of a task that cannot run falls back to the first task.
    {
        // The blocker keeps the box from announcing the change, so the area does not switch here.
        // The item is enabled only long enough to make it current, which gives a current choice of
        // a task that cannot run.
        const QSignalBlocker quiet(&a.box);
        a.box.FindItem({"文件改名", "替换"})->setDisabled(false);
        a.box.setCurrentItem(a.box.FindItem({"文件改名", "替换"}));
        a.box.FindItem({"文件改名", "替换"})->setDisabled(true);
    }
    // SwitchBatchPanel finds the current item's task unavailable and falls back to the first task,
    // kTaskCommonRename.
    a.area.SwitchBatchPanel();
    EXPECT_EQ(a.app.gCurrentTask, kTaskCommonRename);
}

// A task chosen from the keyboard, or by a screen reader's action on its item, is
// chosen as a click chooses it: the area shows its panel, and the item stays the
// one selected. Items of tasks that cannot run are passed over.
TEST(BatchTaskArea, KeysAndScreenReaderActionsChooseATaskAsAClickDoes) {
    TempDir dir;
    Area a(dir / "s.ini");
    a.RunnersFor({kTaskCommonRename, kTaskReplace, kTaskRegexRename, kTaskSplit, kTaskFileTimes});
    a.area.BatchTaskAreaCreated();
    // Key clicks and the accessibility tree need the box shown and exposed.
    a.box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a.box));
    // Checks that the current item, the only selected item, gCurrentTask and the docked panel all
    // agree on one task.
    const auto expectChosen = [&a](const QStringList& captions, int task) {
        QTreeWidgetItem* item = a.box.FindItem(captions);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(a.box.currentItem(), item);
        EXPECT_EQ(a.box.selectedItems(), QList<QTreeWidgetItem*>{item});
        EXPECT_EQ(a.app.gCurrentTask, task);
        EXPECT_EQ(a.area.CurrentPanel(), a.area.LoadedPanel(task));
    };
    expectChosen({"文件改名"}, kTaskCommonRename);

    struct KeyCase {
        Qt::Key key;
        QStringList chosen;
        int task;
    };
    // Each Down moves to the next enabled item, so from 正则 it skips the items of tasks without
    // runners and lands on 综合任务. Space and Return on the chosen group keep it chosen.
    const KeyCase keys[] = {
        {Qt::Key_Down, {"文件改名", "常用"}, kTaskCommonRename},
        {Qt::Key_Down, {"文件改名", "替换"}, kTaskReplace},
        {Qt::Key_Down, {"文件改名", "正则"}, kTaskRegexRename},
        // The rest of 文件改名 and all of 内容编辑 cannot run.
        {Qt::Key_Down, {"综合任务"}, kTaskSplit},
        {Qt::Key_Down, {"综合任务", "时间"}, kTaskFileTimes},
        {Qt::Key_Up, {"综合任务"}, kTaskSplit},
        {Qt::Key_Space, {"综合任务"}, kTaskSplit},
        {Qt::Key_Return, {"综合任务"}, kTaskSplit},
        {Qt::Key_Up, {"文件改名", "正则"}, kTaskRegexRename},
    };
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(c.chosen.join('>').toStdString());
        QTest::keyClick(&a.box, c.key);
        expectChosen(c.chosen, c.task);
    }

    // A screen reader acts on an item through the box's accessible children.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&a.box);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(QAccessible::Name), QString::fromUtf8("批量任务"));
    // Looks among the box's accessible children for exactly one named caption; a second match
    // fails the test. It performs press when offered, and toggle otherwise.
    const auto act = [box](const QString& caption) {
        QAccessibleInterface* found = nullptr;
        for (int i = 0; i < box->childCount(); ++i) {
            QAccessibleInterface* child = box->child(i);
            if (child == nullptr || child->text(QAccessible::Name) != caption) continue;
            EXPECT_EQ(found, nullptr) << "two items read as " << caption.toStdString();
            found = child;
        }
        ASSERT_NE(found, nullptr) << caption.toStdString();
        QAccessibleActionInterface* actions = found->actionInterface();
        ASSERT_NE(actions, nullptr);
        const QStringList names = actions->actionNames();
        const QString action = names.contains(QAccessibleActionInterface::pressAction())
                                   ? QAccessibleActionInterface::pressAction()
                                   : QAccessibleActionInterface::toggleAction();
        ASSERT_TRUE(names.contains(action)) << names.join(',').toStdString();
        actions->doAction(action);
    };
    struct ActionCase {
        const char* caption;
        QStringList chosen;
        int task;
    };
    // The steps run in order, so each expected choice follows from the one before. 属性 has no
    // runner, so choosing it leaves 常用 chosen.
    const ActionCase actions[] = {
        {"时间", {"综合任务", "时间"}, kTaskFileTimes},
        // The chosen task acted on again stays chosen, as a second click leaves it.
        {"时间", {"综合任务", "时间"}, kTaskFileTimes},
        {"常用", {"文件改名", "常用"}, kTaskCommonRename},
        // A task that cannot run is not chosen.
        {"属性", {"文件改名", "常用"}, kTaskCommonRename},
        {"分割", {"综合任务", "分割"}, kTaskSplit},
    };
    for (const ActionCase& c : actions) {
        SCOPED_TRACE(c.caption);
        act(QString::fromUtf8(c.caption));
        expectChosen(c.chosen, c.task);
    }
}

TEST(BatchTaskArea, ToolCommandsAreUsableOnlyWhileSomethingAnswersThem) {
    TempDir dir;
    Area a(dir / "s.ini");
    // Tool actions are found by object name, the same text as their captions.
    QAction* undoManager = a.area.findChild<QAction*>("显示撤销记录...");
    QAction* regexTester = a.area.findChild<QAction*>("正则调试器");
    QAction* listMerge = a.area.findChild<QAction*>("列表合并工具");
    ASSERT_TRUE(undoManager != nullptr && regexTester != nullptr && listMerge != nullptr);
    EXPECT_FALSE(undoManager->isEnabled() || regexTester->isEnabled() || listMerge->isEnabled() ||
                 a.Enabled(kToolsButton));

    int testerOpened = 0;
    // The tester action and the tools button are enabled only after a receiver is connected to
    // regexTesterRequested. processEvents gives the area the chance to see the change before the
    // check.
    const auto tester = QObject::connect(&a.area, &BatchTaskArea::regexTesterRequested, [&] { ++testerOpened; });
    QCoreApplication::processEvents();
    ASSERT_TRUE(regexTester->isEnabled() && a.Enabled(kToolsButton));
    EXPECT_FALSE(listMerge->isEnabled() || undoManager->isEnabled());
    // Triggering the tools button emits regexTesterRequested once.
    a.area.ToolbarButton(kToolsButton)->trigger();
    EXPECT_EQ(testerOpened, 1);
    QObject::connect(&a.area, &BatchTaskArea::undoManagerRequested, [] {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(undoManager->isEnabled());
    // Removing the only receiver turns the tester action and the tools button off again once
    // events are processed.
    QObject::disconnect(tester);
    QCoreApplication::processEvents();
    EXPECT_FALSE(regexTester->isEnabled() || a.Enabled(kToolsButton));
    // The area coming up counts again (a connection made before it).
    a.area.BatchTaskAreaCreated();
    EXPECT_TRUE(undoManager->isEnabled());
    EXPECT_FALSE(regexTester->isEnabled());
}

TEST(BatchTaskArea, SettingsRoundTrip) {
    TempDir dir;
    // The folder has to exist when transfer is chosen. TransferFolderChoicesScopeCycleAndLimits
    // shows a missing folder being refused.
    std::filesystem::create_directories(dir / "out");
    {
        Area a(dir / "s.ini");
        a.RunnersFor({kTaskCommonRename, kTaskPathTransfer});
        a.area.BatchTaskAreaCreated();
        // Each call changes one setting from its default. The second Area checks each of them
        // after reading the same file.
        a.area.SetNameScopeExtension();
        // Auto preview starts on, so this toggle turns it off, as Area b's unchecked 自动预览 shows.
        a.area.ToggleAutoPreview();
        a.typedLimit = {true, "7"};
        a.area.AskAutoPreviewLimit();
        a.pickedFolder = dir / "out";
        a.area.OnBatchToolbarButton(kTransferButton);  // no folder yet: the picker opens
        a.area.ToggleMetaSymbols();
        // Transfer mode stays the user's choice while a panel disables the button.
        a.Choose({"综合任务", "路径"});
        // TransferModeOn reports false here while the panel disables the button. Area b still
        // reads transfer as on, so the saved value is the user's choice rather than the effective
        // state.
        EXPECT_FALSE(a.area.TransferModeOn());
        a.area.SaveSettings();
        // Flush writes the file before the first Area goes out of scope and the second one reads
        // it.
        ASSERT_TRUE(a.app.gSettings->Flush().has_value());
    }
    {
        Area b(dir / "s.ini");
        b.area.BatchTaskAreaCreated();
        EXPECT_EQ(b.area.CurrentNameScope(), NameScope::Extension);
        EXPECT_EQ(b.area.ToolbarButton(kNameScopeButton)->text(), "后缀");
        EXPECT_FALSE(b.area.findChild<QAction*>("自动预览")->isChecked());
        EXPECT_EQ(b.app.gAutoPreviewLimit, 7);
        EXPECT_TRUE(b.area.findChild<QAction*>("自定义数目")->isChecked());
        EXPECT_FALSE(b.area.findChild<QAction*>("20 条")->isChecked());
        EXPECT_TRUE(b.area.TransferModeOn());
        // The stored folder carries a trailing slash.
        EXPECT_EQ(b.area.TransferFolder(), dir / "out/");
        EXPECT_EQ(ShownText(*b.area.TransferFolderItem()).toStdString(), dir / "out/");
        EXPECT_TRUE(b.area.TransferFolderItem()->isEnabled());
        EXPECT_FALSE(b.area.findChild<QAction*>("启用元符")->isChecked());
        EXPECT_FALSE(b.area.ToolbarButton(kMetaSymbolsButton)->isChecked());
        EXPECT_FALSE(b.app.gMetaSymbolsEnabled);
        const RunSettings settings = b.area.CurrentRunSettings();
        EXPECT_TRUE(settings.transferMode && !settings.metaSymbols);
        EXPECT_EQ(settings.autoPreviewLimit, 7);
    }
    // A folder deleted since means no folder and no transfer mode.
    std::filesystem::remove(dir / "out");
    Area c(dir / "s.ini");
    c.area.BatchTaskAreaCreated();
    EXPECT_FALSE(c.area.TransferModeOn());
    EXPECT_EQ(c.area.TransferFolder(), "");
    // With no folder, the item shows its placeholder text and is disabled.
    EXPECT_EQ(ShownText(*c.area.TransferFolderItem()), "转移到的目录...");
    EXPECT_FALSE(c.area.TransferFolderItem()->isEnabled());
}

TEST(BatchTaskArea, TransferFolderChoicesScopeCycleAndLimits) {
    NoticeRecorder notices;
    TempDir dir;
    Area a(dir / "s.ini");
    a.area.BatchTaskAreaCreated();
    EXPECT_EQ(a.area.CurrentNameScope(), NameScope::Main);  // the default of a missing section

    a.pickedFolder = "";  // cancelled with no folder chosen: 转移 stays off
    a.area.OnBatchToolbarButton(kTransferButton);
    EXPECT_FALSE(a.area.ToolbarButton(kTransferButton)->isChecked());
    // A path that does not exist is refused with a notice. The button stays unchecked and the item
    // keeps its placeholder.
    a.pickedFolder = dir / "missing";
    a.area.OnBatchToolbarButton(kTransferButton);
    EXPECT_FALSE(a.area.ToolbarButton(kTransferButton)->isChecked());
    EXPECT_EQ(ShownText(*a.area.TransferFolderItem()), "指定迁移目录...");
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"您选择的文件夹无效！"}));
    a.pickedFolder = "/";  // the root is a folder like any other
    a.area.OnBatchToolbarButton(kTransferButton);
    EXPECT_TRUE(a.area.TransferModeOn());
    EXPECT_EQ(ShownText(*a.area.TransferFolderItem()), "/");
    // A second press with a folder set turns transfer off and disables the folder item.
    a.area.OnBatchToolbarButton(kTransferButton);
    EXPECT_FALSE(a.area.TransferModeOn());
    EXPECT_FALSE(a.area.TransferFolderItem()->isEnabled());

    std::vector<std::string> cycle;
    // Each press moves the scope one step. The menu action named by the button's new caption is
    // the checked one.
    for (int i = 0; i < 3; ++i) {
        a.area.OnBatchToolbarButton(kNameScopeButton);
        cycle.push_back(a.area.ToolbarButton(kNameScopeButton)->text().toStdString());
        EXPECT_TRUE(a.area.findChild<QAction*>(QString::fromStdString(cycle.back()))->isChecked());
    }
    EXPECT_EQ(cycle, (std::vector<std::string>{"后缀", "全部", "前缀"}));

    // 启用元符 from the menu and from the button flip the same switch once.
    QAction* metaSwitch = a.area.findChild<QAction*>("启用元符");
    // The switch starts on, so this trigger turns the menu action, the button and
    // gMetaSymbolsEnabled off together.
    metaSwitch->trigger();
    EXPECT_FALSE(metaSwitch->isChecked() || a.area.ToolbarButton(kMetaSymbolsButton)->isChecked() ||
                 a.app.gMetaSymbolsEnabled);
    a.area.ToolbarButton(kMetaSymbolsButton)->trigger();
    EXPECT_TRUE(metaSwitch->isChecked() && a.area.ToolbarButton(kMetaSymbolsButton)->isChecked() &&
                a.app.gMetaSymbolsEnabled);
    // The button's arrow prepares the menu: with no box to insert into, it says so.
    auto* metaButton =
        qobject_cast<QToolButton*>(a.area.Toolbar()->widgetForAction(a.area.ToolbarButton(kMetaSymbolsButton)));
    ASSERT_NE(metaButton, nullptr);
    a.area.show();
    // Queued to run inside the event loop that the arrow's popup starts, it closes the popup so
    // that mouseClick can return.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    // The click lands 2 pixels from the right edge, on the arrow part of the button rather than
    // its main part.
    QTest::mouseClick(metaButton, Qt::LeftButton, {}, QPoint(metaButton->width() - 2, metaButton->height() / 2));
    EXPECT_EQ(notices.Notices().back(), MetaSymbolMenu::kNoTargetNotice);
    EXPECT_TRUE(metaSwitch->isChecked());

    // "abc" is not a number, so the limit becomes 0.
    a.typedLimit = {true, "abc"};
    a.area.AskAutoPreviewLimit();
    EXPECT_EQ(a.app.gAutoPreviewLimit, 0);
    a.typedLimit = {false, ""};
    a.area.findChild<QAction*>("20 条")->trigger();
    // 20 条 sets the limit to 20. Then 自定义数目 with a cancelled dialog leaves 20 and leaves 20 条
    // checked.
    a.area.findChild<QAction*>("自定义数目")->trigger();  // cancelled: nothing changes
    EXPECT_EQ(a.app.gAutoPreviewLimit, 20);
    EXPECT_TRUE(a.area.findChild<QAction*>("20 条")->isChecked());
    EXPECT_FALSE(a.area.findChild<QAction*>("自定义数目")->isChecked());
}

// Each menu the toolbar's buttons open, and each submenu below it, offers every
// item by a letter of its own, also once the transfer folder's name holds an "&".
TEST(BatchTaskArea, EveryToolbarMenuOffersEachItemByALetterOfItsOwn) {
    TempDir dir;
    // The "&" in the folder name would mark a mnemonic if it went into menu text unescaped.
    const std::string folder = dir / "A&B 目录";
    std::filesystem::create_directories(folder);
    Area a(dir / "s.ini");
    a.area.BatchTaskAreaCreated();
    a.pickedFolder = folder;
    a.area.OnBatchToolbarButton(kTransferButton);
    ASSERT_TRUE(a.area.TransferModeOn());

    struct MenuCase {
        int button;
        const char* menu;
        std::size_t menus;  // the menu and its submenus
    };
    // The counts include submenus. For example, 元符 opens one menu with eight submenus below it,
    // nine in all.
    const MenuCase cases[] = {
        {kPreviewButton, "预览", 2},  {kUndoButton, "撤销", 1},        {kNameScopeButton, "修改", 1},
        {kTransferButton, "转移", 1}, {kMetaSymbolsButton, "元符", 9}, {kToolsButton, "工具", 1},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.menu);
        auto* tool = qobject_cast<QToolButton*>(a.area.Toolbar()->widgetForAction(a.area.ToolbarButton(c.button)));
        ASSERT_TRUE(tool != nullptr && tool->menu() != nullptr);
        EXPECT_EQ(tool->menu()->objectName(), c.menu);
        const std::vector<QMenu*> menus = testing::MenuAndSubmenus(*tool->menu());
        EXPECT_EQ(menus.size(), c.menus);
        for (QMenu* menu : menus) testing::ExpectMnemonicsOneOfAKind(*menu);
    }
    // The folder shows as it is named, and its item keeps the letter it has without one.
    QAction* item = a.area.TransferFolderItem();
    EXPECT_EQ(ShownText(*item).toStdString(), folder + "/");
    // The item's mnemonic is Alt+D. The folder's own "&" is shown literally and does not give the
    // item a second letter.
    EXPECT_EQ(QKeySequence::mnemonic(item->text()), QKeySequence(Qt::ALT | Qt::Key_D));
}

TEST(BatchTaskArea, FailedRowsComeBackThroughTheNoticeLink) {
    NoticeRecorder notices;
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.Write(name, "x");
    Area a(dir / "s.ini");
    RunProgressBar bar(a.app.gRunControl);
    a.area.SetProgressBar(&bar);
    // The runner puts one rename entry into the record for row 0 only and logs every row's path as
    // a failure. The run therefore leaves one record to undo and three failed paths.
    a.area.RegisterTask<std::string>(kTaskCommonRename, {}, [](RunContext& run, RunRows& rows, const std::string&) {
        ForEachRunRow(run, rows, [&](std::size_t index) {
            if (index == 0) run.Record().Entries<RenameEntry>().push_back({"新", "a.txt", "/"});
            run.LogFailure(rows.Place(index).value().Path());
        });
    });
    a.area.BatchTaskAreaCreated();
    QSignalSpy loaded(&a.list.Runner(), &ListLoadRunner::finished);
    ASSERT_TRUE(a.list.LoadPathsIntoList({dir / "a.txt", dir / "b.txt", dir / "c.txt"}, true));
    ASSERT_TRUE(loaded.wait(kWaitMs));

    QSignalSpy finished(&a.area, &BatchTaskArea::runFinished);
    a.area.OnBatchToolbarButton(kExecuteButton);
    // While the run is active, the area is disabled and the bar is shown with its maximum at the
    // row count, 3.
    EXPECT_FALSE(a.area.isEnabled());
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.maximum(), 3);
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_TRUE(a.area.isEnabled());
    EXPECT_TRUE(bar.isHidden());
    EXPECT_TRUE(a.Enabled(kUndoButton));  // 撤销: the history holds the run's record
    EXPECT_EQ(a.app.gUndoHistory.size(), 1u);

    ASSERT_TRUE(QTest::qWaitFor([] { return CurrentNoticePopup() != nullptr; }, kWaitMs));
    NoticePopup* popup = CurrentNoticePopup();
    EXPECT_EQ(popup->windowTitle(), "失败啦");
    const std::string paths = (dir / "a.txt") + "\n" + (dir / "b.txt") + "\n" + (dir / "c.txt");
    EXPECT_TRUE(popup->ShownText().contains(QString::fromStdString(paths))) << popup->ShownText().toStdString();
    // The list changes meanwhile; the link loads the failed paths that still exist.
    std::filesystem::remove(dir / "b.txt");
    a.list.Model().ClearRows();
    // Link 1 is the one that reloads the failed paths. b.txt has been deleted, so only a.txt and
    // c.txt load.
    popup->ActivateLink(1);
    ASSERT_TRUE(loaded.wait(kWaitMs));
    ASSERT_EQ(a.list.Model().rowCount(), 2);
    EXPECT_EQ(a.app.gListRows.FullPath(0), dir / "a.txt");
    EXPECT_EQ(a.app.gListRows.FullPath(1), dir / "c.txt");
    while (NoticePopup* left = CurrentNoticePopup()) left->Finish();
}

// The common panel's new main name, numbered from 1 without zeros.
void NameWith(BatchTaskArea& area, const char* newMain) {
    // Zero digits 0 with new main "x" numbers two files as x1.txt and x2.txt.
    auto* panel = qobject_cast<CommonRenamePanel*>(area.CurrentPanel());
    ASSERT_NE(panel, nullptr);
    panel->findChild<QLineEdit*>("编辑框零位数")->setText("0");
    panel->findChild<QLineEdit*>("编辑框新主名")->setText(QString::fromUtf8(newMain));
}

std::vector<std::string> ListedNames(RowStore& rows) {
    std::vector<std::string> names;
    // Place(i) is taken to hold a value for every row below RowCount.
    for (std::size_t i = 0; i < rows.RowCount(); ++i) names.push_back(rows.Place(i).value().name);
    return names;
}

TEST(BatchTaskArea, UndoFromTheToolbarRestoresTheNewestRunFirst) {
    NoticeRecorder notices;
    TempDir dir;
    dir.Write("a.txt", "a");
    dir.Write("b.txt", "b");
    Area a(dir / "s.ini");
    RegisterRenameTasks(a.area);
    a.area.BatchTaskAreaCreated();
    // Auto preview is turned off, so the edits in NameWith start no preview, and each runFinished
    // below comes from the execute.
    a.area.ToggleAutoPreview();
    bool ctrl = false;
    // The modifier source decides how undone files reach the list. Without Ctrl they replace the
    // list; with Ctrl they are added to it.
    a.list.SetModifierSource([&ctrl] { return ctrl ? Qt::ControlModifier : Qt::NoModifier; });
    QSignalSpy loaded(&a.list.Runner(), &ListLoadRunner::finished);
    ASSERT_TRUE(a.list.LoadPathsIntoList({dir / "a.txt", dir / "b.txt"}, true));
    ASSERT_TRUE(loaded.wait(kWaitMs));

    QSignalSpy finished(&a.area, &BatchTaskArea::runFinished);
    // The first execute renames a.txt and b.txt to x1.txt and x2.txt. The second renames those to
    // y1.txt and y2.txt, giving two records.
    for (const char* newMain : {"x", "y"}) {
        NameWith(a.area, newMain);
        a.area.OnBatchToolbarButton(kExecuteButton);
        ASSERT_TRUE(finished.wait(kWaitMs));
    }
    ASSERT_EQ(a.app.gUndoHistory.size(), 2u);
    EXPECT_EQ(dir.Read("y2.txt"), "b");

    QSignalSpy undone(&a.area, &BatchTaskArea::undoFinished);
    QSignalSpy status(&a.area, &BatchTaskArea::statusMessage);
    // The toolbar's undo takes the newest record first, so y1 and y2 go back to x1 and x2.
    a.area.ToolbarButton(kUndoButton)->trigger();
    ASSERT_TRUE(undone.wait(kWaitMs));
    EXPECT_EQ(dir.Read("x1.txt"), "a");
    EXPECT_EQ(dir.Read("x2.txt"), "b");
    // The list shows only the restored files.
    EXPECT_EQ(ListedNames(a.app.gListRows), (std::vector<std::string>{"x1.txt", "x2.txt"}));
    EXPECT_EQ(a.list.Model().rowCount(), 2);
    EXPECT_EQ(status.first().first().toString(), "撤销开始，请稍候... ...");
    EXPECT_EQ(status.last().first().toString(), "撤销更改完成，还原 2 项");
    EXPECT_TRUE(a.Enabled(kUndoButton));
    EXPECT_EQ(a.app.gCurrentUndoRecord.Entries<RenameEntry>().size(), 2u);

    ctrl = true;  // the restored files join the listed ones
    a.area.ToolbarButton(kUndoButton)->trigger();
    ASSERT_TRUE(undone.wait(kWaitMs));
    // With Ctrl held, a.txt and b.txt are appended after the rows already listed.
    EXPECT_EQ(ListedNames(a.app.gListRows), (std::vector<std::string>{"x1.txt", "x2.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(dir.Read("a.txt"), "a");
    EXPECT_EQ(dir.Read("b.txt"), "b");
    EXPECT_TRUE(a.app.gUndoHistory.empty());
    EXPECT_FALSE(a.Enabled(kUndoButton));
    // With the history empty, UndoBatchRun returns false, and no notice is raised.
    EXPECT_FALSE(a.area.UndoBatchRun());
    EXPECT_TRUE(notices.Notices().empty());
}

// A kept record of renames in `folder`: each entry (now, before).
void KeepRenames(AppGlobals& app, const std::string& folder, std::vector<std::pair<const char*, const char*>> renames) {
    // Each call adds one record. An entry holds the name now, the name before and the folder with
    // a slash. The identity is read from the current file, or is a default PathIdentity when no
    // such file exists, as for "vanished" below.
    app.gUndoHistory.push_back({});
    for (const auto& [now, before] : renames) {
        // As the rename step records it: the renamed file's identity, where there is one.
        app.gUndoHistory.back().Entries<RenameEntry>().push_back(
            {now, before, folder + "/", false, ReadPathIdentity(folder + "/" + now).value_or(PathIdentity{})});
    }
}

TEST(BatchTaskArea, UndoIsRefusedWhileAnotherTaskRunsOrForAMissingRecord) {
    NoticeRecorder notices;
    TempDir dir;
    dir.Write("b", "b");
    Area a(dir / "s.ini");
    a.area.BatchTaskAreaCreated();
    KeepRenames(a.app, dir.Path(), {{"b", "a"}});
    // A list load holds the run control, so the undo is refused with the busy notice.
    ASSERT_TRUE(a.app.gRunControl.TryBegin(TaskKind::ListLoad));
    EXPECT_FALSE(a.area.UndoBatchRun());
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{kTaskBusyNotice}));
    a.app.gRunControl.End();
    // With one record kept, 2 and -1 name no record. Both are refused, and the record and the file
    // stay as they were.
    EXPECT_FALSE(a.area.UndoBatchRun(2));
    EXPECT_FALSE(a.area.UndoBatchRun(-1));
    EXPECT_EQ(a.app.gUndoHistory.size(), 1u);
    EXPECT_TRUE(dir.Read("b") == "b");
}

TEST(BatchTaskArea, WhatCouldNotBeUndoneIsShownWithItsPaths) {
    NoticeRecorder notices;
    TempDir dir;
    dir.Write("kept", "k");
    Area a(dir / "s.ini");
    a.area.BatchTaskAreaCreated();
    KeepRenames(a.app, dir.Path(), {{"kept", "was"}, {"vanished", "old"}});
    QSignalSpy undone(&a.area, &BatchTaskArea::undoFinished);
    QSignalSpy status(&a.area, &BatchTaskArea::statusMessage);
    // Of the two entries, "kept" exists and goes back to "was". "vanished" does not exist, so it
    // is counted as not undone and its path is listed in the popup.
    ASSERT_TRUE(a.area.UndoBatchRun(1));
    ASSERT_TRUE(undone.wait(kWaitMs));
    EXPECT_EQ(dir.Read("was"), "k");
    EXPECT_EQ(status.last().first().toString(), "撤销结束，还原 1 项，1 项未能撤销");
    ASSERT_TRUE(QTest::qWaitFor([] { return CurrentNoticePopup() != nullptr; }, kWaitMs));
    NoticePopup* popup = CurrentNoticePopup();
    EXPECT_EQ(popup->windowTitle(), QString::fromUtf8(kUndoFailureTitle));
    EXPECT_TRUE(popup->ShownText().contains(QString::fromStdString(dir / "vanished")));
    while (NoticePopup* left = CurrentNoticePopup()) left->Finish();
}

// A kind of entry whose undo holds at the gate before entry `holdAt` (counted as
// they are undone, last first), so that a test sees the undo while it runs.
inline constexpr UndoKindInfo kHeldUndoKind{"测试", 0, 0, 0};
// The entry type of the held kind. kKind ties it to kHeldUndoKind, and path is the file each entry
// names.
struct HeldEntry {
    static constexpr UndoKind kKind = &kHeldUndoKind;
    std::string path;
};

TEST(BatchTaskArea, UndoShowsItsProgressAndTheRowsAsTheyComeBack) {
    NoticeRecorder notices;
    TempDir dir;
    constexpr int kEntries = 200;
    constexpr int kHoldAt = 120;
    Area a(dir / "s.ini");
    RunProgressBar bar(a.app.gRunControl);
    a.area.SetProgressBar(&bar);
    a.area.BatchTaskAreaCreated();
    Gate gate;
    UndoFamily<HeldEntry> held;
    int undone = 0;
    // restore counts its calls and arrives at the gate on call kHoldAt + 1. Exactly kHoldAt
    // entries, 120 of 200, are done when the test looks.
    held.restore = [&](const HeldEntry&, UndoSteps&) -> std::expected<void, Error> {
        if (++undone == kHoldAt + 1) gate.Arrive();
        return {};
    };
    // Registering the family is what lets the undo find a restore step for HeldEntry entries.
    a.app.gUndoFamilies.Register(std::move(held));
    a.app.gUndoHistory.push_back({});
    for (int i = 0; i < kEntries; ++i) {
        const std::string name = "f" + std::to_string(i);
        dir.Write(name, "x");
        a.app.gUndoHistory.back().Entries<HeldEntry>().push_back({dir / name});
    }

    QSignalSpy status(&a.area, &BatchTaskArea::statusMessage);
    QSignalSpy finished(&a.area, &BatchTaskArea::undoFinished);
    ASSERT_TRUE(a.area.UndoBatchRun());
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.maximum(), kEntries);
    gate.WaitArrived();
    // Held after kHoldAt entries: the status line, the bar and the list say so.
    const QString told = QString::fromStdString(UndoProgressText(kHoldAt, kEntries));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !status.isEmpty() && status.last().first().toString() == told; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() == kHoldAt; }, kWaitMs));
    // Rows come back to the list as entries are undone, so 120 are listed while the undo is held.
    EXPECT_EQ(a.list.Model().rowCount(), kHoldAt);
    gate.Open();
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(status.first().first().toString(), "撤销开始，请稍候... ...");
    EXPECT_EQ(status.last().first().toString(), "撤销更改完成，还原 200 项");
    // Every row back, in the record's order.
    ASSERT_EQ(a.list.Model().rowCount(), kEntries);
    for (int i = 0; i < kEntries; ++i) ASSERT_EQ(a.app.gListRows.Place(i).value().name, "f" + std::to_string(i)) << i;
    EXPECT_TRUE(notices.Notices().empty());
}

TEST(RunProgressBar, FollowsTheRunsRowWithAValidRangeForEmptyRuns) {
    testing::TestApplication();
    RunControl control;
    RunProgressBar bar(control);
    EXPECT_EQ(bar.objectName(), "进度条");
    // An empty run gets the range 1..1, not 0..0.
    bar.Start(0);
    EXPECT_EQ(bar.minimum(), 1);
    EXPECT_EQ(bar.maximum(), 1);
    bar.Start(30);
    // While started, the clock polls every 100 ms.
    EXPECT_EQ(bar.Clock().interval(), 100);
    EXPECT_TRUE(bar.Clock().isActive());
    // The bar takes its value from the control's currentRow on each update.
    control.currentRow = 12;
    bar.UpdateRunProgressBar();
    EXPECT_EQ(bar.value(), 12);
    bar.Stop();
    EXPECT_TRUE(bar.isHidden());
    EXPECT_FALSE(bar.Clock().isActive());
}

TEST(MainWindow, ClosingDuringAPausedExecuteKeepsItsResultWithoutWaitingForever) {
    testing::TestApplication();
    TempDir dir;
    dir.Write("a.txt", "x");
    QtUserNotifier notifier;
    AppGlobals app;
    MainWindow window(app, notifier);
    Gate gate;
    // The runner records each row it reaches and then arrives at the gate, so the test can pause
    // the run after the first row.
    window.BatchArea().RegisterTask<std::string>(
        kTaskCommonRename, {}, [&gate](RunContext& run, RunRows& rows, const std::string&) {
            ForEachRunRow(run, rows, [&](std::size_t index) {
                run.Record().Entries<RenameEntry>().push_back({"新", rows.Place(index)->name, "/"});
                gate.Arrive();
            });
        });
    window.BatchArea().BatchTaskAreaCreated();
    app.gListRows.AppendRow(dir.Path(), "a.txt", {}, 0);
    app.gListRows.AppendRow(dir.Path(), "b.txt", {}, 0);
    window.BatchArea().OnBatchToolbarButton(kExecuteButton);
    gate.WaitArrived();
    app.gRunControl.SetPaused(true);
    gate.Open();
    // ExitOnSignal has to return with the run paused. The checks after it show the run ended and
    // the record kept, with the first row's entry only.
    window.ExitOnSignal();
    EXPECT_FALSE(app.gRunControl.IsActive());
    EXPECT_FALSE(window.BatchArea().Dispatcher().IsRunning());
    ASSERT_EQ(app.gUndoHistory.size(), 1u);
    EXPECT_EQ(app.gUndoHistory[0].Entries<RenameEntry>().size(), 1u);
}

TEST(MainWindow, ClosingAsksOnlyWhileFilesMayChange) {
    testing::TestApplication();
    NoticeRecorder recorder;
    // Any question box is answered with cancel.
    recorder.answer = kAnswerCancel;
    QtUserNotifier notifier;
    AppGlobals app;
    MainWindow window(app, notifier);
    Gate gate;
    window.BatchArea().RegisterTask<std::string>(kTaskCommonRename, {},
                                                 [&gate](RunContext& run, RunRows&, const std::string&) {
                                                     if (run.IsExecute()) gate.Arrive();
                                                     while (!run.IsExecute() && !run.ShouldStopRun()) {
                                                     }
                                                 });
    window.BatchArea().BatchTaskAreaCreated();
    QSignalSpy finished(&window.BatchArea(), &BatchTaskArea::runFinished);

    window.BatchArea().OnBatchToolbarButton(kExecuteButton);
    gate.WaitArrived();
    window.ExitFromMenu();  // asked, and cancelled: the run goes on
    EXPECT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_TRUE(window.BatchArea().Dispatcher().IsRunning());
    gate.Open();
    ASSERT_TRUE(finished.wait(kWaitMs));

    // A full preview that would run on forever is stopped without a question.
    window.BatchArea().OnBatchToolbarButton(kPreviewButton);
    ASSERT_EQ(window.BatchArea().Dispatcher().RunningMode(), RunMode::FullPreview);
    window.ExitFromMenu();
    EXPECT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_FALSE(app.gRunControl.IsActive());
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// The replace, expression, delete and insert tasks dock their panels; whole-path mode
// takes the name part and transfer buttons away while it is on, also when loaded.
TEST(BatchTaskArea, TextRenameTasksDockTheirPanelsAndWholePathTakesTheScopeButtons) {
    NoticeRecorder notices;
    TempDir dir;
    // The file turns whole-path on in the 正则 task's section before the panels are loaded.
    dir.Write("s.ini", "[批量正则]\n作用于路径=真\n");
    Area a(dir / "s.ini");
    RegisterRenameTasks(a.area);
    a.area.BatchTaskAreaCreated();
    const std::pair<const char*, const char*> tasks[] = {
        {"替换", "ReplacePanel"}, {"正则", "RegexRenamePanel"}, {"删除", "DeletePanel"}, {"插入", "InsertPanel"}};
    for (const auto& [caption, panel] : tasks) {
        a.Choose({"文件改名", QString::fromUtf8(caption)});
        EXPECT_EQ(a.area.CurrentPanel()->objectName().toStdString(), panel);
        // Only 正则 starts with whole-path on, from the settings file, so only its panel takes the
        // two buttons away.
        const bool wholePath = std::string_view(caption) == "正则";
        EXPECT_EQ(a.Enabled(kNameScopeButton), !wholePath) << caption;
        EXPECT_EQ(a.Enabled(kTransferButton), !wholePath) << caption;
    }
    a.Choose({"文件改名", "替换"});
    auto* wholePath = a.area.CurrentPanel()->findChild<QAbstractButton*>(QString::fromUtf8("选择框替换路径"));
    ASSERT_NE(wholePath, nullptr);
    // Clicking the replace panel's whole-path box turns the mode on; the second click turns it off
    // and the buttons come back.
    wholePath->click();
    EXPECT_FALSE(a.Enabled(kNameScopeButton) || a.Enabled(kTransferButton));
    wholePath->click();
    EXPECT_TRUE(a.Enabled(kNameScopeButton) && a.Enabled(kTransferButton));
}

}  // namespace
}  // namespace varnel
