/*
 * Tests the tray icon against a real MainWindow on the offscreen Qt platform, which has no system
 * tray. Each test builds a WindowFixture, giving it the QApplication, a notifier with desktop
 * notices off, AppGlobals and the window. It then wraps the window's help menu in a TrayIcon.
 * Checks cover the tip, icon and menu captions, the window caption, that the window is never left
 * hidden with nothing to bring it back, and that notices fall back to the status bar.
 */
#include "frame/ui/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "frame/ui/main_window.h"
#include "jobs/user_notifier.h"
#include "platform/ui/qt_user_notifier.h"
#include "support/qt_app.h"

namespace varnel {
namespace {

// Members are built in declaration order, so QApplication exists before any widget. The
// constructor body, and with it notifier.Install(), runs only after the window is built.
struct WindowFixture {
    WindowFixture() {
        notifier.SetDesktopNotificationsEnabled(false);
        notifier.Install();
    }
    QApplication& application = testing::TestApplication();
    QtUserNotifier notifier;
    AppGlobals app;
    MainWindow window{app, notifier};
};

TEST(TrayIcon, CarriesTheTipAndTheHelpMenu) {
    WindowFixture f;
    TrayIcon tray(f.window, f.window.HelpMenu(), f.notifier);
    EXPECT_EQ(tray.Icon().toolTip(), QString::fromUtf8(TrayIcon::kTip));
    EXPECT_EQ(tray.Icon().contextMenu(), f.window.HelpMenu());
    EXPECT_FALSE(tray.Icon().icon().isNull());

    QMenu* help = f.window.HelpMenu();
    ASSERT_NE(help, nullptr);
    // findChild looks actions up by object name, so each menu action carries its caption as its
    // name.
    auto* exit = help->findChild<QAction*>(QString::fromUtf8("退出"));
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit->isEnabled());
    for (const char* caption : {"关机...", "重启...", "注销...", "休眠...", "冬眠...", "以上操作强制执行", "熄灯...",
                                "检查更新...", "关于..."}) {
        EXPECT_NE(help->findChild<QAction*>(QString::fromUtf8(caption)), nullptr) << caption;
    }
}

TEST(TrayIcon, TheWindowCaptionCarriesTheProgramVersion) {
    WindowFixture f;
    EXPECT_EQ(f.window.windowTitle(),
              QString::fromUtf8("Varnel更名(Quorva) v5.03 - 多元化批量任务|本地超级搜索|资源综合管理|更多扩展辅助"));
}

TEST(TrayIcon, WindowIsNeverHiddenWithoutATray) {
    WindowFixture f;
    // The checks below rely on the offscreen platform reporting no tray.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // offscreen has none
    TrayIcon tray(f.window, f.window.HelpMenu(), f.notifier);

    f.window.show();
    tray.FlipWindow();  // nothing could bring it back: it stays
    EXPECT_TRUE(f.window.isVisible());

    // The window is minimized and then hidden; a FlipWindow must both show it and clear the
    // minimized state.
    f.window.showMinimized();
    f.window.hide();
    tray.FlipWindow();  // a hidden window comes back, restored
    EXPECT_TRUE(f.window.isVisible());
    EXPECT_FALSE(f.window.isMinimized());

    f.window.hide();
    tray.RescueHiddenWindow();
    EXPECT_TRUE(f.window.isVisible());
}

TEST(TrayIcon, WithoutTrayOrDesktopNoticesGoToTheStatusBar) {
    WindowFixture f;
    TrayIcon tray(f.window, f.window.HelpMenu(), f.notifier);
    // With no tray and desktop notices off, the notice goes to status part 3 and the notifier
    // reports StatusMessage as its outlet.
    ShowTrayNotice("导出列表成功！");
    EXPECT_EQ(f.window.StatusPartText(3), QString::fromUtf8("导出列表成功！"));
    EXPECT_EQ(f.notifier.CurrentOutlet(), QtUserNotifier::Outlet::StatusMessage);
    HideTrayNotice();
    EXPECT_TRUE(f.window.StatusPartText(3).isEmpty());
}

}  // namespace
}  // namespace varnel
