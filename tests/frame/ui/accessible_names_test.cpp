// What a screen reader reads in every task panel and window of the program: each
// control the user can reach has a name, taken from the label the user sees.
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "filelist/ui/extended_filter_window.h"
#include "frame/ui/about_window.h"
#include "frame/ui/content_viewer_window.h"
#include "frame/ui/find_in_list_dialog.h"
#include "frame/ui/main_window.h"
#include "frame/ui/sort_options_dialog.h"
#include "frame/ui/time_format_dialog.h"
#include "jobs/ui/control_panel.h"
#include "listcommands/ui/list_export_dialog.h"
#include "naming/ui/meta_settings_window.h"
#include "platform/ui/qt_user_notifier.h"
#include "renames/rename_task_numbers.h"
#include "runs/task_table.h"
#include "runs/ui/batch_task_area.h"
#include "runs/ui/task_box.h"
#include "runs/ui/undo_manager_window.h"
#include "settings/ui/notice_popup.h"
#include "settings/ui/text_input_dialog.h"
#include "support/notice_recorder.h"
#include "support/qt_app.h"
#include "support/scoped_env.h"
#include "support/task_rows.h"
#include "support/temp_dir.h"
#include "tools/ui/formula_dialog.h"
#include "tools/ui/list_merge_window.h"
#include "tools/ui/print_settings_window.h"
#include "tools/ui/regex_tester_window.h"

namespace varnel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

QString NameOf(QWidget* control) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible == nullptr ? QString() : accessible->text(QAccessible::Name);
}

// The box a user types into in an editable combo box, read apart from it.
bool IsComboEdit(const QWidget* widget) {
    const auto* combo = qobject_cast<const QComboBox*>(widget->parentWidget());
    return combo != nullptr && combo->lineEdit() == widget;
}

// A control the user fills in or chooses from, or reads in a scrolling area (text
// boxes, lists, tables, trees, pictures). A spin box's own line box is not one (it
// is read as the spin box), nor a view's header or scroll bar.
bool IsField(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget) != nullptr)
        return qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()) == nullptr;
    if (qobject_cast<const QScrollBar*>(widget) != nullptr || qobject_cast<const QHeaderView*>(widget) != nullptr)
        return false;
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(widget) != nullptr;
}

// Where a control sits, for a failure message: its class and the object names of
// it and its parents up to its window.
std::string Describe(const QWidget* control) {
    std::string text = control->metaObject()->className();
    for (const QWidget* at = control; at != nullptr; at = at->parentWidget()) {
        text += " <" + at->objectName().toStdString() + ">";
        if (at->isWindow()) break;
    }
    return text;
}

// The controls a user reaches in `root`'s window: the fields, and everything else
// that takes the focus itself (not through another, as a tab widget through its
// tab bar) and is shown with the window.
std::vector<QWidget*> ReachableControls(QWidget& root) {
    std::vector<QWidget*> controls;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (widget->window() != root.window()) continue;
        const bool focusable = widget->focusPolicy() != Qt::NoFocus && widget->focusProxy() == nullptr &&
                               qobject_cast<const QScrollBar*>(widget) == nullptr &&
                               qobject_cast<const QHeaderView*>(widget) == nullptr;
        if (IsField(widget) || (focusable && widget->isVisibleTo(root.window()))) controls.push_back(widget);
    }
    return controls;
}

// Every reachable control of `root` has a name; no two fields share one, and no
// field is named only by the title of the group box around it (what Qt reads for a
// field without a name of its own).
void ExpectNamed(QWidget& root, const std::string& where) {
    SCOPED_TRACE(where);
    std::map<QString, std::string> fieldNames;
    for (QWidget* control : ReachableControls(root)) {
        const QString name = NameOf(control);
        EXPECT_FALSE(name.trimmed().isEmpty()) << Describe(control);
        const auto* group = qobject_cast<const QGroupBox*>(control->parentWidget());
        if (group != nullptr && IsField(control) && control->accessibleName().isEmpty() && name == group->title()) {
            ADD_FAILURE() << "named by its group's title: " << Describe(control);
        }
        if (!IsField(control) || IsComboEdit(control) || name.isEmpty()) continue;
        const auto [first, added] = fieldNames.emplace(name, Describe(control));
        EXPECT_TRUE(added) << name.toStdString() << ": " << first->second << " and " << Describe(control);
    }
}

struct AccessibleNamesTest : ::testing::Test {
    AccessibleNamesTest() {
        testing::TestApplication();
        env.SetHome(dir.Path());
        app = std::make_unique<AppGlobals>();
        window = std::make_unique<MainWindow>(*app, notifier);
        window->resize(1000, 700);
    }
    ~AccessibleNamesTest() override {
        window.reset();
        app.reset();
    }

    TempDir dir;
    ScopedEnv env;
    testing::NoticeRecorder recorder;
    QtUserNotifier notifier;
    std::unique_ptr<AppGlobals> app;
    std::unique_ptr<MainWindow> window;
    FindOptions findOptions;
    std::int32_t sortGroup = 0;
    TimeFormat timeFormat;
};

TEST_F(AccessibleNamesTest, EveryTaskPanelNamesItsControls) {
    window->OnMainWindowCreated();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TaskBox& box = window->Tasks();
    TaskRegistry everyTask;
    testing::EnterEveryTaskRow(everyTask);
    for (const TaskDefinition& task : everyTask.Table().Rows()) {
        const QStringList captions = QString::fromUtf8(task.itemPath.data(), task.itemPath.size()).split(" > ");
        QTreeWidgetItem* item = box.FindItem(captions);
        ASSERT_NE(item, nullptr) << task.itemPath;
        box.setCurrentItem(item);
        QWidget* panel = window->BatchArea().CurrentPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible()) << task.itemPath;
        ExpectNamed(*panel, std::string(task.panelName));
    }
    // The numbering group's three boxes, each once read as the group's title.
    QWidget* common = window->BatchArea().LoadedPanel(kTaskCommonRename);
    ASSERT_NE(common, nullptr);
    for (const auto& [box, label] : {std::pair{"编辑框起始值", "起始值："}, std::pair{"编辑框增量值", "增量值："},
                                     std::pair{"编辑框零位数", "零位数："}}) {
        EXPECT_EQ(NameOf(common->findChild<QLineEdit*>(QString::fromUtf8(box))).toStdString(), label);
    }
}

TEST_F(AccessibleNamesTest, TheMainWindowNamesItsControls) {
    window->OnMainWindowCreated();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ExpectNamed(*window, "MainWindow");
}

// Each window and dialog of the program as its opener makes it.
struct WindowCase {
    const char* name;
    std::function<QWidget*(AccessibleNamesTest& test, QWidget* owner)> make;
};

const WindowCase kWindows[] = {
    {"AboutWindow", [](AccessibleNamesTest&, QWidget* owner) { return new AboutWindow(owner); }},
    {"ContentViewerWindow", [](AccessibleNamesTest&, QWidget* owner) { return new ContentViewerWindow(owner); }},
    {"FindInListDialog",
     [](AccessibleNamesTest& test, QWidget* owner) {
         return new FindInListDialog(
             test.findOptions, [] {}, [] {}, owner);
     }},
    {"SortOptionsDialog",
     [](AccessibleNamesTest& test, QWidget* owner) { return new SortOptionsDialog(test.sortGroup, owner); }},
    {"TimeFormatDialog",
     [](AccessibleNamesTest& test, QWidget* owner) {
         return new TimeFormatDialog(
             test.timeFormat, [] {}, owner);
     }},
    {"ExtendedFilterWindow",
     [](AccessibleNamesTest& test, QWidget* owner) { return new ExtendedFilterWindow(*test.app->gSettings, owner); }},
    {"ListExportDialog",
     [](AccessibleNamesTest& test, QWidget* owner) {
         return new ListExportDialog(*test.app, ListExportDialog::DefaultServices(owner), owner);
     }},
    {"MetaSettingsWindow",
     [](AccessibleNamesTest& test, QWidget* owner) -> QWidget* { return OpenMetaSettingsWindow(*test.app, owner); }},
    {"TextInputDialog",
     [](AccessibleNamesTest&, QWidget* owner) {
         InputDialogParams params;
         params.ownerWindow = owner;
         params.metaMenu = [](QWidget*) {};
         return new TextInputDialog(params);
     }},
    {"FormulaDialog",
     [](AccessibleNamesTest&, QWidget* owner) {
         return new FormulaDialog(
             {"名称", "大小"}, std::nullopt,
             [](const std::string&, const std::string&) { return std::optional<FormulaRefusal>(); },
             [](const std::string&, unsigned, const std::string&) { return 0; }, owner);
     }},
    {"ListMergeWindow",
     [](AccessibleNamesTest& test, QWidget* owner) {
         return new ListMergeWindow(*test.app->gSettings, test.app->gListRows, owner);
     }},
    {"PrintSettingsWindow",
     [](AccessibleNamesTest& test, QWidget* owner) {
         PrintSettingsWindow::Services services;
         services.settingsFile = test.dir / "print.ini";
         services.ask = [](const std::string&, unsigned, const std::string&) { return 0; };
         return new PrintSettingsWindow({{"名称"}, {"大小"}}, services, owner);
     }},
    {"RegexTesterWindow",
     [](AccessibleNamesTest& test, QWidget* owner) { return new RegexTesterWindow(*test.app->gSettings, owner); }},
    {"UndoManagerWindow",
     [](AccessibleNamesTest& test, QWidget* owner) {
         return new UndoManagerWindow(*test.app, test.window->BatchArea(), owner);
     }},
    {"NoticePopup",
     [](AccessibleNamesTest&, QWidget* owner) {
         NoticePopupParams params;
         params.message = "消息";
         params.links = {{"打开", "", [](int) {}}};
         return new NoticePopup(params, owner, [] { return false; });
     }},
    {"ControlPanel", [](AccessibleNamesTest& test, QWidget*) { return new ControlPanel(test.app->gRunControl); }},
};

TEST_F(AccessibleNamesTest, EveryWindowAndDialogNamesItsControls) {
    for (const WindowCase& made : kWindows) {
        QWidget* shown = made.make(*this, window.get());
        ASSERT_NE(shown, nullptr) << made.name;
        shown->show();
        ExpectNamed(*shown, made.name);
        delete shown;
    }
}

}  // namespace
}  // namespace varnel
