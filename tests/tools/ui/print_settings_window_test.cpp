/*
 * Tests the print settings window and the ListReportCommands that open it and its preview. Each
 * window gets Services whose ask callback records every question in asked and returns answer, and
 * whose startReport callback keeps the last ReportRequest in started. Its settings file sits in a
 * temporary folder. Controls are found by object name and driven by clicks or set text. The tests
 * cover the column and statistics lists, colour pickers, caption contrast on light and dark
 * palettes, validation messages and the page each one selects, settings kept in the file, formula
 * columns, and the flow from settings to a preview built on a worker.
 */
#include "tools/ui/print_settings_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <optional>

#include <gtest/gtest.h>

#include "support/dark_palette.h"
#include "support/menu_texts.h"
#include "support/temp_dir.h"
#include "support/text_fit.h"
#include "tools/report_fixture.h"
#include "tools/ui/list_report_commands.h"

namespace varnel {
namespace {

using testing::SmallList;
using testing::TempDir;

// One question put to the user: its text, the style bits passed to ask, and its title.
struct Asked {
    std::string text;
    unsigned style;
    std::string title;
};

class PrintSettingsWindowTest : public ::testing::Test {
protected:
    // The window is built on the test's columns, with previewOpen passed straight through.
    // Delete-on-close is turned off so the unique_ptr stays the only owner and a closed window can
    // still be inspected.
    std::unique_ptr<PrintSettingsWindow> Open(bool previewOpen = false) {
        PrintSettingsWindow::Services services;
        services.settingsFile = dir / kPrintSettingsFileName;
        services.ask = [this](const std::string& text, unsigned style, const std::string& title) {
            asked.push_back({text, style, title});
            return answer;
        };
        services.startReport = [this](ReportRequest request) { started = std::move(request); };
        services.previewOpen = previewOpen;
        auto window = std::make_unique<PrintSettingsWindow>(columns, std::move(services), nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        return window;
    }
    template <typename T>
    static T* Find(PrintSettingsWindow& window, const char* name) {
        // A missing object name fails the test but still returns null, so the caller can go on.
        T* found = window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Reads a check list row by row as its text and whether it is checked.
    static std::vector<CheckItem> ItemsOf(PrintSettingsWindow& window, const char* name) {
        std::vector<CheckItem> items;
        auto* list = Find<QListWidget>(window, name);
        for (int i = 0; i < list->count(); ++i) {
            items.push_back({list->item(i)->text().toStdString(), list->item(i)->checkState() == Qt::Checked});
        }
        return items;
    }
    static void Click(PrintSettingsWindow& window, const char* name) { Find<QAbstractButton>(window, name)->click(); }
    static void Type(PrintSettingsWindow& window, const char* name, const QString& text) {
        Find<QLineEdit>(window, name)->setText(text);
    }
    // Adds a formula column through the dialog as the user would.
    void AddFormula(PrintSettingsWindow& window, const QString& name, const QString& formula) {
        // The runner fills the dialog's name and formula fields and confirms it, so the click that
        // follows adds the column as a user would.
        window.SetFormulaDialogRunner([&](FormulaDialog& dialog) {
            dialog.findChild<QLineEdit*>("新列名编辑框")->setText(name);
            dialog.findChild<QLineEdit*>("公式编辑框")->setText(formula);
            dialog.Confirm();
            return dialog.result();
        });
        Click(window, "添加");
    }

    TempDir dir;
    // The fixture's columns with the third one hidden, so 类型 starts unchecked for printing.
    std::vector<ReportSourceColumn> columns = [] {
        std::vector<ReportSourceColumn> list = SmallList(0).columns;
        list[2].visible = false;
        return list;
    }();
    std::vector<Asked> asked;
    // Every recorded question returns this value, 0 unless a test sets it.
    int answer = 0;
    std::optional<ReportRequest> started;
};

TEST_F(PrintSettingsWindowTest, ColumnListsFollowTheListAndTheSelectAllBox) {
    auto window = Open();
    // Only the shown columns are checked for printing.
    EXPECT_EQ(ItemsOf(*window, "显示列表框"),
              (std::vector<CheckItem>{{"名称", true}, {"大小", true}, {"类型", false}}));
    // The statistics list holds the checked print columns, all unchecked, so it has two entries
    // while 类型 is hidden.
    EXPECT_EQ(ItemsOf(*window, "统计列表框"), (std::vector<CheckItem>{{"名称", false}, {"大小", false}}));
    // The first click clears every print column and empties the statistics list. The second click
    // checks all three.
    Click(*window, "打印列全选");  // now clear
    EXPECT_TRUE(ItemsOf(*window, "统计列表框").empty());
    Click(*window, "打印列全选");
    EXPECT_EQ(ItemsOf(*window, "统计列表框"),
              (std::vector<CheckItem>{{"名称", false}, {"大小", false}, {"类型", false}}));
    // The statistics controls work only for a statistics row.
    EXPECT_FALSE(Find<QWidget>(*window, "统计列全选")->isEnabled());
    // Choosing the statistics row enables its select-all, which then checks 类型 as well.
    Click(*window, "打统计");
    Click(*window, "统计列全选");
    EXPECT_EQ(ItemsOf(*window, "统计列表框")[2], (CheckItem{"类型", true}));
}

TEST_F(PrintSettingsWindowTest, ColourSchemesEnableTheirPickers) {
    auto window = Open();
    // 自定义行 enables only the title and odd and even row pickers, and the column pickers stay off.
    // After 默认色 all six are off.
    Click(*window, "自定义行");
    for (const char* name : {"标题颜色", "奇行色", "偶行色"}) EXPECT_TRUE(Find<QWidget>(*window, name)->isEnabled());
    for (const char* name : {"标题颜色1", "奇列色", "偶列色"}) EXPECT_FALSE(Find<QWidget>(*window, name)->isEnabled());
    // Their captions follow: greyed with the pickers they name.
    EXPECT_TRUE(Find<QLabel>(*window, "标签12")->isEnabled());
    EXPECT_FALSE(Find<QLabel>(*window, "标签15")->isEnabled());
    Click(*window, "默认色");
    for (const char* name : {"标题颜色", "奇行色", "偶行色", "标题颜色1", "奇列色", "偶列色"}) {
        EXPECT_FALSE(Find<QWidget>(*window, name)->isEnabled()) << name;
    }
}

// On a light and on a dark palette every enabled caption of every page reads; the
// captions of the disabled colour pickers are greyed as the palette greys text.
TEST_F(PrintSettingsWindowTest, CaptionsReadOnLightAndDarkPalettes) {
    const QPalette light = QApplication::style()->standardPalette();
    for (const auto& [name, palette] : {std::pair{"light", light}, std::pair{"dark", testing::DarkPalette()}}) {
        SCOPED_TRACE(name);
        // For each palette the window is shown and waited for, so labels report real visibility.
        // Each of the three pages is then shown and events processed before every visible,
        // enabled, non-empty label is checked against kTextContrast.
        testing::ScopedPalette scoped(palette);
        auto window = Open();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Click(*window, "自定义行");
        for (int page = 0; page < 3; ++page) {
            window->ShowPage(page);
            QApplication::processEvents();
            for (QLabel* label : window->findChildren<QLabel*>()) {
                if (!label->isVisible() || !label->isEnabled() || label->text().isEmpty()) continue;
                EXPECT_GE(testing::TextContrast(*label), kTextContrast) << label->text().toStdString();
            }
        }
        const double enabled = testing::TextContrast(*Find<QLabel>(*window, "标签12"));
        // Captions of disabled pickers carry no style sheet of their own and must read with less
        // contrast than the enabled 标签12, so the greying comes from the palette.
        for (const char* caption : {"标签15", "标签16", "标签17"}) {
            // Greyed: less contrast than an enabled caption, in the palette's colours.
            auto* label = Find<QLabel>(*window, caption);
            EXPECT_TRUE(label->styleSheet().isEmpty()) << caption;
            EXPECT_LT(testing::TextContrast(*label), enabled) << caption;
        }
        window->close();
    }
}

TEST_F(PrintSettingsWindowTest, ChecksShowTheirMessageAndPage) {
    auto window = Open();
    // Each invalid field makes 打印预览 ask one question and switch 选择夹1 to the page holding that
    // field, without starting a report. Correcting it lets the next check run. Here 3.5 falls
    // outside the whole range -3 to 3, and page 2 is selected.
    Type(*window, "统计行保留位数", "3.5");
    Click(*window, "打印预览");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "统计行保留位数的设置范围为-3到3之间！");
    EXPECT_EQ(Find<QTabWidget>(*window, "选择夹1")->currentIndex(), 2);
    EXPECT_FALSE(started);

    Type(*window, "统计行保留位数", "-3");
    // Five parts means four '|' separators, one more than the three allowed; the header field sits
    // on page 0.
    Type(*window, "页眉", "a|b|c|d|e");
    Click(*window, "打印预览");
    EXPECT_EQ(asked.back().text, "页眉中设置的“|”不能多于3个！");
    EXPECT_EQ(Find<QTabWidget>(*window, "选择夹1")->currentIndex(), 0);

    Type(*window, "页眉", "a|b|c|d");
    // 2000000000 is far above the 10 to 300 font size range.
    Type(*window, "字体大小", "2000000000");
    Click(*window, "打印预览");
    EXPECT_EQ(asked.back().text, "字体大小的设置范围为10到300之间（单位为0.1毫米）！");
    EXPECT_FALSE(started);

    Type(*window, "字体大小", "30");
    // Statistics mode with no statistics column selected is refused and sends the user back to
    // page 2.
    Click(*window, "打统计");
    Click(*window, "打印预览");
    EXPECT_EQ(asked.back().text, "没有选择要进行统计的列！");
    EXPECT_EQ(Find<QTabWidget>(*window, "选择夹1")->currentIndex(), 2);
    EXPECT_FALSE(started);

    // With the count row every check passes. The request carries the two printed columns, Count
    // mode, four header parts and font size 30.
    Click(*window, "打合计");
    Click(*window, "打印预览");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->printColumns, (std::vector<int>{0, 1}));
    EXPECT_EQ(started->summary.mode, SummaryMode::Count);
    EXPECT_EQ(started->headerParts.size(), 4u);
    EXPECT_EQ(started->fontSize, 30);

    // Refused for want of columns, the settings are saved all the same.
    Click(*window, "打印列全选");
    started.reset();
    Type(*window, "标题", "保存了");
    Click(*window, "打印预览");
    EXPECT_EQ(asked.back().text, "没有选择要进行打印的列！");
    EXPECT_FALSE(started);
    EXPECT_EQ(LoadPrintSettings(dir / kPrintSettingsFileName, PrintSettings{}).title, "保存了");
}

TEST_F(PrintSettingsWindowTest, SettingsComeBackFromTheFile) {
    {
        // The preview click saves the choices made before it, even though this scope's window is
        // then destroyed.
        auto window = Open();
        Type(*window, "标题", "清单");
        Type(*window, "行数", "25");
        Find<QComboBox>(*window, "纸张")->setCurrentIndex(4);
        Click(*window, "纸张方向0");
        Click(*window, "自定义列");
        Click(*window, "序号");
        Click(*window, "打印预览");
    }
    // A new window on the same file restores the title, row count, paper 4, orientation 0 and the
    // 序号 option. It also restores the column colours, which enable the column pickers and disable
    // the row pickers.
    auto window = Open();
    EXPECT_EQ(Find<QLineEdit>(*window, "标题")->text(), "清单");
    EXPECT_EQ(Find<QLineEdit>(*window, "行数")->text(), "25");
    EXPECT_EQ(Find<QComboBox>(*window, "纸张")->currentIndex(), 4);
    EXPECT_TRUE(Find<QAbstractButton>(*window, "纸张方向0")->isChecked());
    EXPECT_TRUE(Find<QAbstractButton>(*window, "自定义列")->isChecked());
    EXPECT_TRUE(Find<QWidget>(*window, "奇列色")->isEnabled());
    EXPECT_FALSE(Find<QWidget>(*window, "奇行色")->isEnabled());
    EXPECT_TRUE(Find<QAbstractButton>(*window, "序号")->isChecked());

    // While a preview is open the window keeps its design values and empty lists.
    auto another = Open(true);
    EXPECT_EQ(Find<QLineEdit>(*another, "标题")->text(), "");
    EXPECT_TRUE(ItemsOf(*another, "显示列表框").empty());
}

TEST_F(PrintSettingsWindowTest, FormulaColumns) {
    auto window = Open();
    // "[大小]*" ends in an operator and is refused, and 类型 clashes with an existing column. Only the
    // third try adds a column, whose formula shows in the tree's second column.
    AddFormula(*window, "两倍", "[大小]*");
    EXPECT_EQ(asked.back().text, "公式设置有误！");
    AddFormula(*window, "类型", "[大小]*2");
    EXPECT_EQ(asked.back().text, "存在同名列！");
    AddFormula(*window, "两倍", "[大小]*2");
    ASSERT_EQ(window->FormulaColumns().size(), 1u);
    auto* list = Find<QTreeWidget>(*window, "自定义列表框");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "[大小]*2");
    // Adding does not touch the statistics list; an edit rebuilds it.
    EXPECT_EQ(ItemsOf(*window, "统计列表框").size(), 2u);
    list->setCurrentItem(list->topLevelItem(0));
    window->SetFormulaDialogRunner([](FormulaDialog& dialog) {
        dialog.findChild<QLineEdit*>("公式编辑框")->setText("[大小]*3");
        dialog.Confirm();
        return dialog.result();
    });
    window->EditFormula();
    EXPECT_EQ(list->topLevelItem(0)->text(1), "[大小]*3");
    EXPECT_EQ(ItemsOf(*window, "统计列表框").back().text, "两倍");
    window->DeleteFormula();
    EXPECT_TRUE(window->FormulaColumns().empty());
    EXPECT_EQ(ItemsOf(*window, "统计列表框").size(), 2u);
    window->DeleteFormula();
    EXPECT_EQ(asked.back().text, "没有选择任何要删除的列名！");

    // The list's menu offers each of its commands by a letter of its own.
    QStringList shown;
    // The zero-delay timer runs once the context menu is up. It checks that the mnemonics differ,
    // records the shown item texts and closes the menu so the test can go on.
    QTimer::singleShot(0, [&shown] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        testing::ExpectMnemonicsOneOfAKind(*menu);
        for (QAction* item : menu->actions()) shown << testing::ShownText(*item);
        menu->close();
    });
    emit list->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(shown, (QStringList{"修改", "删除"}));
}

TEST_F(PrintSettingsWindowTest, PreviewOpensAfterTheBuildOnAWorker) {
    QWidget owner;
    ListReportCommands::Services services;
    const ReportSource source = SmallList(300);
    services.source = [&] { return source; };
    services.settingsFile = dir / kPrintSettingsFileName;
    services.ask = [this](const std::string& text, unsigned style, const std::string& title) {
        asked.push_back({text, style, title});
        return answer;
    };
    // Clicking 打印预览 starts a build on the 300-row source; FinishBuild completes it, emits
    // previewOpened once and creates the preview.
    ListReportCommands commands(services, &owner);
    commands.OpenPrintSettings();
    ASSERT_NE(commands.SettingsWindow(), nullptr);
    QSignalSpy opened(&commands, &ListReportCommands::previewOpened);
    commands.SettingsWindow()->findChild<QAbstractButton*>("打印预览")->click();
    EXPECT_TRUE(commands.IsBuilding());
    commands.FinishBuild();
    ASSERT_EQ(opened.count(), 1);
    ASSERT_NE(commands.Preview(), nullptr);
    EXPECT_EQ(commands.Preview()->windowTitle(), "打印预览");
    // Its tool bar shows whole, and the window stays within the screen.
    const auto* bar = commands.Preview()->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    // The tool bar must be at least as wide as its size hint, and the preview must fit within the
    // primary screen's available area.
    EXPECT_GE(bar->width(), bar->sizeHint().width());
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_LE(commands.Preview()->width(), room.width());
    EXPECT_LE(commands.Preview()->height(), room.height());
    // The zero wait lets the settings window's close take effect. After the preview closes, a
    // second wait clears the commands' pointer to it.
    QTest::qWait(0);
    EXPECT_EQ(commands.SettingsWindow(), nullptr);  // closed when the preview opens
    commands.Preview()->close();
    QTest::qWait(0);
    EXPECT_EQ(commands.Preview(), nullptr);
}

TEST_F(PrintSettingsWindowTest, DecliningToShrinkBringsTheSettingsBack) {
    QWidget owner;
    ListReportCommands::Services services;
    ReportSource source = SmallList(3);
    // A first column 5000 pixels wide makes the table wider than the page, so a question is asked
    // after the build.
    source.columns[0].widthPixels = 5000;
    services.source = [&] { return source; };
    services.settingsFile = dir / kPrintSettingsFileName;
    services.ask = [this](const std::string& text, unsigned style, const std::string& title) {
        asked.push_back({text, style, title});
        // Returning 1 declines the shrink. No preview opens, and the settings window comes back
        // visible on page 0 even though page 2 was showing.
        return 1;  // 取消
    };
    ListReportCommands commands(services, &owner);
    commands.OpenPrintSettings();
    commands.SettingsWindow()->findChild<QTabWidget*>("选择夹1")->setCurrentIndex(2);
    commands.SettingsWindow()->findChild<QAbstractButton*>("打印预览")->click();
    commands.FinishBuild();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().style, 0x21u);
    EXPECT_EQ(asked.back().title, "询问");
    EXPECT_EQ(commands.Preview(), nullptr);
    ASSERT_NE(commands.SettingsWindow(), nullptr);
    EXPECT_TRUE(commands.SettingsWindow()->isVisible());
    EXPECT_EQ(commands.SettingsWindow()->findChild<QTabWidget*>("选择夹1")->currentIndex(), 0);
}

// The printer the preview prints with names the job after the report's title, which
// the print queue shows; a report without one goes by the program's name.
TEST_F(PrintSettingsWindowTest, ThePrintJobCarriesTheReportsTitle) {
    // For each case the preview's printer document name must equal the title. An empty or
    // all-blank title falls back to the fixed program name.
    struct Case {
        QString title;
        QString jobName;
    };
    const Case cases[] = {
        {QString::fromUtf8("文件清单 2024"), QString::fromUtf8("文件清单 2024")},
        {QString(), QString::fromUtf8("Varnel更名")},
        {QStringLiteral("   "), QString::fromUtf8("Varnel更名")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QWidget owner;
        ListReportCommands::Services services;
        const ReportSource source = SmallList(3);
        services.source = [&] { return source; };
        services.settingsFile = dir / kPrintSettingsFileName;
        services.ask = [](const std::string&, unsigned, const std::string&) { return 0; };
        ListReportCommands commands(services, &owner);
        commands.OpenPrintSettings();
        ASSERT_NE(commands.SettingsWindow(), nullptr);
        commands.SettingsWindow()->findChild<QLineEdit*>("标题")->setText(c.title);
        commands.SettingsWindow()->findChild<QAbstractButton*>("打印预览")->click();
        commands.FinishBuild();
        ASSERT_NE(commands.Preview(), nullptr);
        EXPECT_EQ(commands.Preview()->printer()->docName(), c.jobName);
        commands.Preview()->close();
        // The zero wait lets the closed preview go before the next case builds another.
        QTest::qWait(0);
    }
}

}  // namespace
}  // namespace varnel
