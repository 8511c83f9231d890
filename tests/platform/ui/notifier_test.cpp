/*
 * Tests how a notice reaches the user, and how a desktop notification message is built. The first
 * two tests install a QtUserNotifier with desktop notifications off and a status fallback. They
 * then drive it only through the free functions ShowTrayNotice and HideTrayNotice, checking the
 * text that arrives, the outlet chosen and which thread shows it. The third test builds a one-icon
 * theme in a temporary folder and sets the application's window icon and launcher name for each
 * case. It checks the D-Bus Notify message that NotifyMessage returns, then sets the global icon,
 * launcher and theme back.
 */
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "jobs/user_notifier.h"
#include "platform/ui/desktop_notifications.h"
#include "platform/ui/qt_user_notifier.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

TEST(QtUserNotifier, WithoutTrayOrDesktopTheNoticeReachesTheStatusBar) {
    testing::TestApplication();
    QtUserNotifier notifier;
    // With desktop notifications off, the notice is expected to land in the status fallback.
    notifier.SetDesktopNotificationsEnabled(false);
    std::vector<QString> status;
    notifier.SetStatusFallback([&status](const QString& text) { status.push_back(text); });
    notifier.Install();

    // Each run of CR/LF is expected to fold into one space, so "已经找到\r\n\r\n位于第 3 条" arrives as
    // "已经找到 位于第 3 条".
    ShowTrayNotice("已经找到\r\n\r\n位于第 3 条");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status.back(), QString::fromUtf8("已经找到 位于第 3 条"));
    EXPECT_EQ(notifier.CurrentOutlet(), QtUserNotifier::Outlet::StatusMessage);

    // With a title, the expected status text puts the title first, then one space, then the body.
    ShowTrayNotice("歌词", "歌词信息：");
    EXPECT_EQ(status.back(), QString::fromUtf8("歌词信息： 歌词"));

    // Hiding is expected to send an empty string to the status bar and to leave no outlet.
    HideTrayNotice();
    EXPECT_EQ(status.back(), QString());
    EXPECT_EQ(notifier.CurrentOutlet(), QtUserNotifier::Outlet::None);
}

TEST(QtUserNotifier, WorkerNoticeIsShownByTheUiThread) {
    testing::TestApplication();
    QtUserNotifier notifier;
    notifier.SetDesktopNotificationsEnabled(false);
    std::atomic<bool> onUiThread{false};
    QString shown;
    QThread* const uiThread = QThread::currentThread();
    notifier.SetStatusFallback([&](const QString& text) {
        onUiThread = QThread::currentThread() == uiThread;
        shown = text;
    });
    notifier.Install();
    std::thread([] { ShowTrayNotice("后台完成"); }).join();
    // The worker is already joined, yet nothing is shown: the notice waits for the UI event loop,
    // which qWaitFor runs for up to 5000 ms.
    EXPECT_TRUE(shown.isEmpty());  // handed over, not shown from the worker
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
    EXPECT_EQ(shown, QString::fromUtf8("后台完成"));
    EXPECT_TRUE(onUiThread);
}

// A notification shows whose it is: it carries the program's icon (the theme name
// of its window icon, or a name every icon theme has) and names the program's
// launcher, by which the desktop also applies the user's settings for the program.
TEST(DesktopNotifications, TheMessageCarriesTheIconAndTheLauncher) {
    testing::TestApplication();
    // An icon theme of one icon, for a window icon taken from the theme.
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "icons/varnel-test/16x16/apps");
    dir.Write("icons/varnel-test/index.theme",
              "[Icon Theme]\nName=varnel-test\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\n");
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir / "icons/varnel-test/16x16/apps/varnel-test-icon.png")));
    // The global theme settings are kept here so that they can be set back after the loop.
    const QStringList keptSearchPaths = QIcon::themeSearchPaths();
    const QString keptTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString(dir / "icons")});
    QIcon::setThemeName(QStringLiteral("varnel-test"));
    struct Case {
        const char* name;
        QIcon windowIcon;
        QString desktopFile;
        QString icon;
    };
    // Without a window icon, the expected icon is kFallbackNotificationIcon; a themed window icon
    // is expected under its theme name.
    const Case cases[] = {
        {"no icon, a launcher", QIcon(), QString::fromUtf8("Varnel更名"), QString::fromUtf8(kFallbackNotificationIcon)},
        {"themed icon", QIcon::fromTheme(QStringLiteral("varnel-test-icon")), QString::fromUtf8("Varnel更名"),
         QStringLiteral("varnel-test-icon")},
        {"no launcher", QIcon(), QString(), QString::fromUtf8(kFallbackNotificationIcon)},
    };
    const QString keptDesktopFile = QGuiApplication::desktopFileName();
    const QIcon keptIcon = QGuiApplication::windowIcon();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::setWindowIcon(c.windowIcon);
        QGuiApplication::setDesktopFileName(c.desktopFile);
        // The call passes replaces-id 7, a title, a body and a 3000 ms timeout.
        const QDBusMessage message = NotifyMessage(7, QString::fromUtf8("标题"), QString::fromUtf8("正文"), 3000);
        EXPECT_EQ(message.service(), QStringLiteral("org.freedesktop.Notifications"));
        EXPECT_EQ(message.member(), QStringLiteral("Notify"));
        const QList<QVariant> arguments = message.arguments();
        // Notify takes eight arguments in the freedesktop order: app name, replaces-id, icon,
        // summary, body, actions, hints and timeout.
        ASSERT_EQ(arguments.size(), 8);
        EXPECT_EQ(arguments[0].toString(), QCoreApplication::applicationName());
        EXPECT_EQ(arguments[1].toUInt(), 7u);
        EXPECT_EQ(arguments[2].toString(), c.icon);
        EXPECT_EQ(arguments[3].toString(), QString::fromUtf8("标题"));
        EXPECT_EQ(arguments[4].toString(), QString::fromUtf8("正文"));
        const QVariantMap hints = arguments[6].toMap();
        // An empty launcher name is expected to leave the desktop-entry hint out, not to send it
        // empty.
        if (c.desktopFile.isEmpty()) {
            EXPECT_FALSE(hints.contains(QStringLiteral("desktop-entry")));
        } else {
            EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), c.desktopFile);
        }
        EXPECT_EQ(arguments[7].toInt(), 3000);
    }
    QGuiApplication::setWindowIcon(keptIcon);
    QGuiApplication::setDesktopFileName(keptDesktopFile);
    QIcon::setThemeName(keptTheme);
    QIcon::setThemeSearchPaths(keptSearchPaths);
}

}  // namespace
}  // namespace varnel
