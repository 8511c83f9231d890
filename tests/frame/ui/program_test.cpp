// Starts the real program offscreen: ends it the way a session logout does, and
// runs it beside another instance.
#include <QTest>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "app/app_globals.h"
#include "frame/message_channel.h"
#include "frame/ui/instance_messages.h"
#include "frame/ui/main_window.h"
#include "platform/ui/qt_user_notifier.h"
#include "settings/ini_document.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

// The process's own environment; Start copies every variable from it that it does not set itself.
extern char** environ;

namespace varnel {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

struct Program {
    pid_t pid = -1;
    int status = 0;
};

// Spawns the built program and returns without waiting. Every XDG directory and HOME point inside
// `dir`, so settings, desktop entries and the instance socket stay in the temp tree, and Qt runs
// offscreen. A non-empty `folder` becomes the child's working directory.
Program Start(const TempDir& dir, const std::vector<std::string>& arguments, const std::string& folder = {}) {
    std::filesystem::create_directories(dir / "run");
    // The XDG base directory rules expect a runtime directory that only its owner can enter, so
    // run is set to owner-only before the child uses it.
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    std::vector<std::string> environment = {
        "XDG_CONFIG_HOME=" + (dir / "config"),
        "XDG_DATA_HOME=" + (dir / "data"),
        "XDG_CACHE_HOME=" + (dir / "cache"),
        "XDG_RUNTIME_DIR=" + (dir / "run"),
        "HOME=" + dir.Path(),
        "QT_QPA_PLATFORM=offscreen",
    };
    // Inherited entries come after the overrides. Any XDG_ variable, whether set above or not, and
    // HOME and QT_QPA_PLATFORM are skipped, so the parent's values cannot shadow the ones above.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("XDG_") && !entry.starts_with("HOME=") && !entry.starts_with("QT_QPA_PLATFORM=")) {
            environment.push_back(entry);
        }
    }
    // argv[0] is the program path and the arguments follow unchanged, so a name such as -platform
    // reaches the program exactly as written.
    std::vector<std::string> argv = {VARNEL_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // posix_spawn takes null-terminated arrays of char*. These point into argv and environment,
    // which stay alive until after the call.
    std::vector<char*> argvPointers;
    for (auto& a : argv) argvPointers.push_back(a.data());
    argvPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (auto& e : environment) envPointers.push_back(e.data());
    envPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // addchdir_np is a non-standard extension. It changes only the child's directory, so relative
    // arguments resolve inside `folder`.
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    Program program;
    // EXPECT rather than ASSERT because the function returns a value; callers check the pid
    // themselves.
    EXPECT_EQ(::posix_spawn(&program.pid, VARNEL_PROGRAM, &actions, nullptr, argvPointers.data(), envPointers.data()),
              0);
    ::posix_spawn_file_actions_destroy(&actions);
    return program;
}

// Polls every 20 ms for `path` to exist. A path already present returns true without sleeping;
// otherwise the result is false once `limit` has passed.
bool WaitFor(const std::string& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// waitpid with WNOHANG returns 0 while the child runs, and any other result ends the loop as true.
// On timeout the child gets SIGKILL and is reaped with a blocking wait, so no zombie is left;
// `status` then records the kill and the result is false.
bool WaitForExit(Program& program, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::waitpid(program.pid, &program.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(program.pid, SIGKILL);
            ::waitpid(program.pid, &program.status, 0);
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Starts with one file argument whose name is not ASCII and ends the program with SIGTERM, as a
// logout would. Then it checks a normal exit with status 0, the saved settings, the recorded run
// directory and the send-to entry.
TEST(Program, StartsWithAPathAndSavesOnTermination) {
    TempDir dir;
    dir.Write("报告.txt", "x");
    Program program = Start(dir, {dir / "报告.txt"});
    ASSERT_GT(program.pid, 0);
    // The program records where it lives once its window exists.
    ASSERT_TRUE(WaitFor(dir / "config/Varnel/Varnel注册表.ini", 30s));
    // The registry file shows that the window exists. The 200 ms pause lets the start run a little
    // further before the signal arrives.
    std::this_thread::sleep_for(200ms);
    ::kill(program.pid, SIGTERM);
    ASSERT_TRUE(WaitForExit(program, 30s));
    // A program that does not handle SIGTERM ends by the signal, so WIFEXITED fails and the
    // message names that signal.
    ASSERT_TRUE(WIFEXITED(program.status)) << "ended by signal " << WTERMSIG(program.status);
    EXPECT_EQ(WEXITSTATUS(program.status), 0);

    const auto keys = IniDocument::Parse(dir.Read("config/Varnel/Varnel更名.ini")).KeyList();
    // The main window's 50 keys, the batch task area's 6 and the common rename panel's 18
    // (the task shown at start).
    EXPECT_EQ(keys.size(), 74u);
    const auto registry = IniDocument::Parse(dir.Read("config/Varnel/Varnel注册表.ini"));
    const auto recorded = registry.Get("Varnel软件\\Varnel更名", "运行目录");
    ASSERT_TRUE(recorded.has_value());
    // canonical resolves symlinks and relative parts on both sides, so the same file compares
    // equal however it was spelled; it throws if either path is missing.
    EXPECT_EQ(std::filesystem::canonical(*recorded), std::filesystem::canonical(VARNEL_PROGRAM));
    // The send-to entry is on by design.
    EXPECT_TRUE(std::filesystem::exists(dir / "data/applications/Varnel更名.desktop"));
}

// A settings file written by hand holds a comment line and two keys. After a start and a SIGINT
// exit, the comment must still open the file and both values must be unchanged.
TEST(Program, KeepsSettingsItDoesNotOwn) {
    TempDir dir;
    std::filesystem::create_directories(dir / "config/Varnel");
    dir.Write("config/Varnel/Varnel更名.ini", "; written by hand\n[批量替换]\n查找=旧\n[过滤参数]\n过滤文本=*.jpg\n");
    Program program = Start(dir, {});
    ASSERT_TRUE(WaitFor(dir / "config/Varnel/Varnel注册表.ini", 30s));
    std::this_thread::sleep_for(200ms);
    ::kill(program.pid, SIGINT);
    ASSERT_TRUE(WaitForExit(program, 30s));
    EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0);
    const std::string text = dir.Read("config/Varnel/Varnel更名.ini");
    const auto document = IniDocument::Parse(text);
    // rfind from position 0 can only match at the start, so this tests that the text starts with
    // the comment.
    EXPECT_EQ(text.rfind("; written by hand\n", 0), 0u);
    EXPECT_EQ(document.Get("批量替换", "查找"), "旧");
    EXPECT_EQ(document.Get("过滤参数", "过滤文本"), "*.jpg");
}

// This process plays the running instance: it opens the channel under run, where the child's
// XDG_RUNTIME_DIR leads, and builds the window and InstanceMessages on it. The spawned second
// start must hand over its three paths, exit with 0 and never make a window.
TEST(Program, ASecondStartHandsItsPathsToTheRunningInstanceAndEnds) {
    QApplication& application = testing::TestApplication();
    (void)application;
    TempDir dir;
    // A relative name, a name holding a newline and a name that is not valid UTF-8; each must
    // arrive as the same bytes.
    const std::vector<std::string> names = {"相对.txt", "行一\n行二.txt", "\xff\xfe.bin"};
    for (const std::string& name : names) dir.Write(name, "x");
    std::filesystem::create_directories(dir / "run");

    // This test process is the running instance.
    QtUserNotifier notifier;
    notifier.SetDesktopNotificationsEnabled(false);
    notifier.Install();
    AppGlobals app;
    app.gInstanceChannel = std::make_unique<MessageChannel>(dir / "run/Varnel");
    ASSERT_TRUE(app.gInstanceChannel->OpenChannel());
    MainWindow window(app, notifier);
    InstanceMessages messages(app, window);

    // A relative path is taken in the folder the second start was made in.
    Program second = Start(dir, {names[0], dir / names[1], dir / names[2]}, dir.Path());
    ASSERT_GT(second.pid, 0);
    // qWaitFor keeps the Qt event loop turning while it waits, so this process's channel can serve
    // the child during the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(second.pid, &second.status, WNOHANG) != 0; }, 30000));
    ASSERT_TRUE(WIFEXITED(second.status));
    EXPECT_EQ(WEXITSTATUS(second.status), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "config/Varnel/Varnel注册表.ini"));  // it never made a window

    // The paths are listed through the event loop, so the test waits for three rows and an idle
    // run control before reading the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.gListRows.RowCount() == 3 && !app.gRunControl.IsActive(); }, 30000));
    std::vector<std::string> listed;
    for (std::size_t row = 0; row < app.gListRows.RowCount(); ++row) listed.push_back(app.gListRows.FullPath(row));
    // Both order and full paths are compared: names[0] was given relative and must come back
    // joined to the second start's working directory, dir.
    EXPECT_EQ(listed, (std::vector<std::string>{dir / names[0], dir / names[1], dir / names[2]}));
    EXPECT_TRUE(window.isVisible());
}

// Names that Qt would read as its own options ("-platform x" would stop the start,
// "-reverse" would be swallowed) are paths like any other.
TEST(Program, NamesThatLookLikeQtOptionsArePaths) {
    QApplication& application = testing::TestApplication();
    (void)application;
    TempDir dir;
    // "-platform" followed by "x", and the other names, are real files in dir, passed as relative
    // names.
    const std::vector<std::string> names = {"-platform", "x", "-reverse", "-style", "-qwindowgeometry"};
    for (const std::string& name : names) dir.Write(name, "x");
    std::filesystem::create_directories(dir / "run");

    QtUserNotifier notifier;
    notifier.SetDesktopNotificationsEnabled(false);
    notifier.Install();
    AppGlobals app;
    app.gInstanceChannel = std::make_unique<MessageChannel>(dir / "run/Varnel");
    ASSERT_TRUE(app.gInstanceChannel->OpenChannel());
    MainWindow window(app, notifier);
    InstanceMessages messages(app, window);

    Program second = Start(dir, names, dir.Path());
    ASSERT_GT(second.pid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(second.pid, &second.status, WNOHANG) != 0; }, 30000));
    ASSERT_TRUE(WIFEXITED(second.status)) << "ended by signal " << WTERMSIG(second.status);
    EXPECT_EQ(WEXITSTATUS(second.status), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return app.gListRows.RowCount() == names.size() && !app.gRunControl.IsActive(); },
                                30000));
    // A set, because only which paths arrived is checked, not their order.
    std::set<std::string> listed;
    for (std::size_t row = 0; row < app.gListRows.RowCount(); ++row) listed.insert(app.gListRows.FullPath(row));
    std::set<std::string> expected;
    for (const std::string& name : names) expected.insert(dir / name);
    EXPECT_EQ(listed, expected);
}

// A killed instance leaves its socket file behind. The next start must find that nobody answers
// there and take it over. On a Quit frame it must exit with status 0, write no settings and remove
// the socket.
TEST(Program, TakesOverAStaleSocketAndQuitsWithoutSavingWhenAsked) {
    TempDir dir;
    Program killed = Start(dir, {});
    ASSERT_TRUE(WaitFor(dir / "config/Varnel/Varnel注册表.ini", 30s));
    ::kill(killed.pid, SIGKILL);
    ::waitpid(killed.pid, &killed.status, 0);
    ASSERT_TRUE(std::filesystem::exists(dir / "run/Varnel/instance.sock"));  // left behind

    // Its socket answers nobody, so the next start asks nothing and takes it over.
    Program program = Start(dir, {});
    MessageChannel client(dir / "run/Varnel");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // SendFrame fails until the new instance listens. The loop retries every 50 ms, and the ASSERT
    // ends the test once 30 s have passed.
    while (!client.SendFrame(FrameType::Probe, {})) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(client.SendFrame(FrameType::Quit, {}));
    EXPECT_TRUE(client.WaitForOwnerToEnd());
    ASSERT_TRUE(WaitForExit(program, 30s));
    ASSERT_TRUE(WIFEXITED(program.status));
    EXPECT_EQ(WEXITSTATUS(program.status), 0);
    // Unlike the SIGTERM and SIGINT endings above, ending by Quit leaves no settings file.
    EXPECT_FALSE(std::filesystem::exists(dir / "config/Varnel/Varnel更名.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / "run/Varnel/instance.sock"));
    // The channel is free for the next instance.
    EXPECT_TRUE(client.OpenChannel());
}

}  // namespace
}  // namespace varnel
