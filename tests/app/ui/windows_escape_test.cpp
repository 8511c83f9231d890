// Esc closes every dialog and tool window of the program, whether Qt's dialog
// class gives it that key or the window is a plain widget that has to be given it.
#include <QApplication>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "filelist/row_store.h"
#include "filelist/ui/extended_filter_window.h"
#include "frame/ui/about_window.h"
#include "frame/ui/content_viewer_window.h"
#include "frame/ui/find_in_list_dialog.h"
#include "frame/ui/sort_options_dialog.h"
#include "frame/ui/time_format_dialog.h"
#include "listcommands/ui/list_export_dialog.h"
#include "naming/ui/meta_settings_window.h"
#include "settings/settings_store.h"
#include "settings/ui/text_input_dialog.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "tools/report_fixture.h"
#include "tools/ui/formula_dialog.h"
#include "tools/ui/list_merge_window.h"
#include "tools/ui/print_settings_window.h"
#include "tools/ui/regex_tester_window.h"
#include "utilities/ui/escape_closes.h"

namespace varnel {
namespace {

// What the windows are made over; each outlives its window.
struct Owners {
    Owners() { store.SetFile(dir / "s.ini"); }
    testing::TempDir dir;
    SettingsStore store;
    RowStore rows;
    MetaSettings meta;
    ListGlobals list;
    std::int32_t sortGroup = 0;
    TimeFormat timeFormat;
    FindOptions findOptions;
};

// Presses Esc where the user's key goes: the control with the focus in the
// window, or the window itself.
void PressEscape(QWidget& window) {
    QWidget* target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
    QTest::keyClick(target, Qt::Key_Escape);
    QApplication::processEvents();
}

TEST(WindowsCloseOnEscape, EveryDialogAndToolWindow) {
    testing::TestApplication();
    struct Case {
        const char* name;
        std::function<QWidget*(Owners&)> open;
    };
    const Case cases[] = {
        {"关于", [](Owners&) { return new AboutWindow(nullptr); }},
        {"扩展过滤", [](Owners& o) { return new ExtendedFilterWindow(o.store); }},
        {"元变量设置", [](Owners& o) { return new MetaSettingsWindow(o.meta, nullptr); }},
        {"正则调试器", [](Owners& o) { return new RegexTesterWindow(o.store, nullptr); }},
        {"列表合并工具", [](Owners& o) { return new ListMergeWindow(o.store, o.rows, nullptr); }},
        {"内容查看", [](Owners&) { return new ContentViewerWindow(nullptr); }},
        {"排序选项", [](Owners& o) { return new SortOptionsDialog(o.sortGroup, nullptr); }},
        {"时间格式",
         [](Owners& o) {
             return new TimeFormatDialog(
                 o.timeFormat, [] {}, nullptr);
         }},
        {"查找",
         [](Owners& o) {
             return new FindInListDialog(
                 o.findOptions, [] {}, [] {}, nullptr);
         }},
        {"公式",
         [](Owners&) {
             return new FormulaDialog(
                 std::vector<std::string>{"名称"}, std::nullopt,
                 [](const std::string&, const std::string&) { return std::optional<FormulaRefusal>(); },
                 [](const std::string&, unsigned, const std::string&) { return 0; }, nullptr);
         }},
        {"打印设置",
         [](Owners& o) {
             PrintSettingsWindow::Services services;
             services.settingsFile = o.dir / kPrintSettingsFileName;
             services.ask = [](const std::string&, unsigned, const std::string&) { return 0; };
             services.startReport = [](ReportRequest) {};
             auto* window = new PrintSettingsWindow(testing::SmallList(0).columns, std::move(services), nullptr);
             // As the report commands open it: a window of its own.
             window->setWindowFlag(Qt::Window);
             return window;
         }},
        {"输入", [](Owners&) { return new TextInputDialog(InputDialogParams{}); }},
        {"导出列表",
         [](Owners& o) {
             ListExportDialog::Services services;
             services.setClipboard = [](const std::string&) { return true; };
             services.notice = [](const std::string&) {};
             services.chooseFile = [](bool) { return std::string(); };
             services.openFile = [](const std::string&) {};
             services.selectedRows = [] { return std::vector<std::size_t>(); };
             return new ListExportDialog(o.list, std::move(services), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owners owners;
        QPointer<QWidget> window = c.open(owners);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
        ASSERT_TRUE(window->isVisible());
        PressEscape(*window);
        EXPECT_TRUE(window.isNull() || !window->isVisible());
        delete window.data();
    }
}

// A control that uses Esc itself keeps it: Esc ends the edit of a cell, and
// only the next one, which no control takes, closes the window.
TEST(WindowsCloseOnEscape, AControlThatTakesEscapeKeepsIt) {
    testing::TestApplication();
    QWidget window(nullptr, Qt::Window);
    auto* table = new QTableWidget(1, 1, &window);
    (new QVBoxLayout(&window))->addWidget(table);
    CloseOnEscape(window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    table->setItem(0, 0, new QTableWidgetItem("名称"));
    table->setFocus();
    table->editItem(table->item(0, 0));
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, table);
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), table);  // the edit ended
    PressEscape(window);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace varnel
