// Every task panel and every dialog and tool window shows its texts whole at the
// default window size: at scale factors 1, 1.5 and 2 and with a font a quarter
// larger than the system's. A scale factor is fixed when the application starts,
// so each one runs this program again in a child process.
#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "filelist/ui/filter_bar.h"
#include "frame/ui/content_viewer_window.h"
#include "frame/ui/main_menus.h"
#include "frame/ui/main_window.h"
#include "naming/ui/meta_settings_window.h"
#include "platform/ui/qt_user_notifier.h"
#include "runs/ui/batch_task_area.h"
#include "runs/ui/task_box.h"
#include "runs/ui/undo_manager_window.h"
#include "settings/ui/text_input_dialog.h"
#include "support/command_output.h"
#include "support/notice_recorder.h"
#include "support/qt_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/text_fit.h"
#include "tools/ui/formula_dialog.h"
#include "tools/ui/tool_windows.h"

namespace varnel {
namespace {

using testing::FitProblem;
using testing::ScopedEnv;
using testing::TempDir;

// Set in the child that checks one scale; the font factor rides along.
constexpr const char* kChildVariable = "VARNEL_LAYOUT_FIT_CHILD";
constexpr const char* kFontFactorVariable = "VARNEL_LAYOUT_FIT_FONT";

using testing::SettleLayout;

std::string Listed(const std::vector<FitProblem>& problems) {
    std::string text;
    for (const FitProblem& problem : problems) text += "  " + problem.control + ": " + problem.what + "\n";
    return text;
}

// The main window over a temporary home, at its default size, and every window
// that opens from it.
class LayoutFitInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv(kChildVariable) == nullptr)
            GTEST_SKIP() << "run per scale by LayoutFit.EveryWindowAtEveryScale";
        testing::TestApplication();
        if (const char* factor = std::getenv(kFontFactorVariable)) {
            QFont font = QApplication::font();
            font.setPointSizeF(font.pointSizeF() * std::atof(factor));
            QApplication::setFont(font);
        }
        env.SetHome(dir.Path());
        app = std::make_unique<AppGlobals>();
        window = std::make_unique<MainWindow>(*app, notifier);
        window->OnMainWindowCreated();
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        SettleLayout();
    }
    void TearDown() override {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != window.get() && top->isVisible()) top->close();
        }
        window.reset();
        app.reset();
    }

    // `shown` as the user first sees it, with every problem named under `what`.
    void ExpectFits(QWidget& shown, const std::string& what) {
        shown.show();
        SettleLayout();
        const std::vector<FitProblem> problems = testing::TextFitProblems(shown);
        EXPECT_TRUE(problems.empty()) << what << " (" << shown.width() << "x" << shown.height() << "):\n"
                                      << Listed(problems);
    }

    TempDir dir;
    ScopedEnv env;
    testing::NoticeRecorder recorder;
    QtUserNotifier notifier;
    std::unique_ptr<AppGlobals> app;
    std::unique_ptr<MainWindow> window;
};

TEST_F(LayoutFitInProcess, TheMainWindowWithEveryTaskPanel) {
    TaskBox& tasks = window->Tasks();
    int panels = 0;
    for (QTreeWidgetItemIterator it(&tasks); *it != nullptr; ++it) {
        if ((*it)->childCount() > 0 || TaskBox::TaskOf(*it) == 0) continue;
        tasks.setCurrentItem(*it);
        SettleLayout();
        ++panels;
        ExpectFits(*window, "the main window with task " + (*it)->text(0).toStdString());
    }
    EXPECT_GE(panels, 29);
}

TEST_F(LayoutFitInProcess, EveryDialogAndToolWindow) {
    // The windows the menus and the tools open, not modal.
    for (const char* item :
         {"打印列表框...", "高级导出列表...", "设定增强参数", "时间列格式...", "查找...", "关于..."}) {
        window->Menus().Item(item)->trigger();
    }
    window->Tools().OpenRegexTester();
    window->Tools().OpenListMerge();
    window->Filters().MoreFiltersBox()->setChecked(true);
    SettleLayout();
    int opened = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window.get() || !top->isVisible() || qobject_cast<QMenu*>(top) != nullptr) continue;
        if (top->objectName().isEmpty() && top->windowTitle().isEmpty()) continue;  // a tooltip, a popup
        ++opened;
        ExpectFits(*top, top->metaObject()->className());
    }
    EXPECT_GE(opened, 9);

    // The windows a task or a command opens modal, here shown as they come up.
    UndoManagerWindow undo(*app, window->BatchArea(), window.get());
    ExpectFits(undo, "UndoManagerWindow");
    MetaSettingsWindow* meta = OpenMetaSettingsWindow(*app, window.get());
    ASSERT_NE(meta, nullptr);
    ExpectFits(*meta, "MetaSettingsWindow");
    InputDialogParams params;
    params.initialText = "a.txt";
    params.metaMenu = [](QWidget*) {};
    TextInputDialog input(params);
    ExpectFits(input, "TextInputDialog");
    FormulaDialog formula({"名称", "大小"}, std::nullopt, {}, {}, window.get());
    ExpectFits(formula, "FormulaDialog");
    ContentViewerWindow viewer(window.get());
    ExpectFits(viewer, "ContentViewerWindow");
}

struct Scale {
    const char* name;
    const char* scaleFactor;
    const char* fontFactor;
};

class LayoutFit : public ::testing::TestWithParam<Scale> {};

TEST_P(LayoutFit, EveryWindowAtEveryScale) {
    if (std::getenv(kChildVariable) != nullptr) GTEST_SKIP() << "inside a child already";
    const Scale& scale = GetParam();
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // The child runs the two in-process tests whole, whatever share of this
    // program's tests the parent was given to run.
    const std::string command = std::string(
                                    "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX QT_QPA_PLATFORM=offscreen "
                                    "QT_SCALE_FACTOR=") +
                                scale.scaleFactor + " " + kChildVariable + "=1 " + kFontFactorVariable + "=" +
                                scale.fontFactor + " '" + program +
                                "' --gtest_filter='LayoutFitInProcess.*' 2>&1; echo \"exit $?\"";
    const std::string output = testing::CommandOutput(command);
    EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << output;
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Scales, LayoutFit,
                         ::testing::Values(Scale{"scale_1", "1", "1"}, Scale{"scale_1_5", "1.5", "1"},
                                           Scale{"scale_2", "2", "1"}, Scale{"font_1_25", "1", "1.25"},
                                           Scale{"scale_1_5_font_1_25", "1.5", "1.25"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varnel
