// The platform plugin the program starts on: a plugin the environment names but Qt
// lacks does not end the start, and the program runs natively on Wayland.
#include "app/ui/platform_choice.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/background_program.h"
#include "support/temp_dir.h"

extern char** environ;

namespace varnel {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

TEST(ChooseQtPlatform, KeepsWhatIsInstalledAndFallsBackPastWhatIsNot) {
    const std::vector<std::string> withWayland = {"xcb", "wayland", "wayland-egl", "offscreen", "minimal"};
    const std::vector<std::string> withoutWayland = {"xcb", "offscreen", "minimal", "vnc"};
    struct Case {
        const char* requested;
        const char* session;
        std::vector<std::string> installed;
        const char* platforms;  // nullptr: the request stands
        const char* missing;    // named in the reason
    };
    const Case cases[] = {
        // What is installed is started on as asked, arguments and order kept.
        {"wayland", "wayland", withWayland, nullptr, nullptr},
        {"offscreen", "", withoutWayland, nullptr, nullptr},
        {"xcb:nomitshm;offscreen", "x11", withoutWayland, nullptr, nullptr},
        {"", "x11", withoutWayland, nullptr, nullptr},
        {"", "", withoutWayland, nullptr, nullptr},
        {"", "wayland", withWayland, nullptr, nullptr},
        // Qt compares plugin names without case.
        {"XCB", "", {"xcb", "offscreen"}, nullptr, nullptr},
        // A Wayland desktop without Qt's Wayland plugin: X11, then offscreen.
        {"wayland", "wayland", withoutWayland, "xcb;offscreen", "wayland"},
        {"", "wayland", withoutWayland, "xcb;offscreen", "wayland"},
        {"wayland-egl", "wayland", withoutWayland, "xcb;offscreen", "wayland-egl"},
        // What was asked for and is installed comes first, with its arguments.
        {"wayland;offscreen:enable_fonts", "", withoutWayland, "offscreen:enable_fonts;xcb", "wayland"},
        {"none-such;wayland", "", withWayland, "wayland;xcb;offscreen", "none-such"},
        // Without X11 the Wayland plugin is next.
        {"", "x11", {"wayland", "offscreen"}, "wayland;offscreen", "xcb"},
        {"none-such", "", {"minimal"}, nullptr, nullptr},  // nothing to fall back to: Qt says what it misses
        {"wayland", "", {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.requested) + " in session " + c.session);
        const auto choice = ChooseQtPlatform(c.requested, c.session, c.installed);
        if (c.platforms == nullptr) {
            EXPECT_FALSE(choice.has_value()) << choice->platforms;
            continue;
        }
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->platforms, c.platforms);
        EXPECT_NE(choice->reason.find(c.missing), std::string::npos) << choice->reason;
    }
}

TEST(ChooseQtPlatform, ReadsThePluginsInstalled) {
    // These tests run on the offscreen plugin, so it is there to be found.
    const std::vector<std::string> installed = InstalledQtPlatforms();
    EXPECT_NE(std::find(installed.begin(), installed.end(), "offscreen"), installed.end());
    EXPECT_EQ(std::find(installed.begin(), installed.end(), "none-such"), installed.end());
}

// The real program, started with its own folders and `settings` ("NAME=value") in
// place of this test's Qt platform and display, its output kept in a file.
class StartedProgram {
public:
    StartedProgram(const TempDir& dir, const std::vector<std::string>& settings) : m_log(dir / "program.log") {
        std::filesystem::create_directories(dir / "run");
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
        std::vector<std::string> environment = settings;
        environment.push_back("XDG_CONFIG_HOME=" + (dir / "config"));
        environment.push_back("XDG_DATA_HOME=" + (dir / "data"));
        environment.push_back("XDG_CACHE_HOME=" + (dir / "cache"));
        environment.push_back("XDG_RUNTIME_DIR=" + (dir / "run"));
        environment.push_back("HOME=" + dir.Path());
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const bool replaced = entry.starts_with("XDG_") || entry.starts_with("HOME=") ||
                                  entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("DISPLAY=") ||
                                  entry.starts_with("WAYLAND_DISPLAY=");
            if (!replaced) environment.push_back(entry);
        }
        std::string program = VARNEL_PROGRAM;
        std::vector<char*> argv = {program.data(), nullptr};
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        ::posix_spawn_file_actions_init(&files);
        ::posix_spawn_file_actions_addopen(&files, STDERR_FILENO, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(::posix_spawn(&m_pid, VARNEL_PROGRAM, &files, nullptr, argv.data(), envp.data()), 0);
        ::posix_spawn_file_actions_destroy(&files);
        m_registry = dir / "config/Varnel/Varnel注册表.ini";
    }
    ~StartedProgram() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

    // Whether the main window came up (the program records where it lives once it
    // exists) while the program kept running.
    bool WindowCameUp() {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!std::filesystem::exists(m_registry)) {
            if (std::chrono::steady_clock::now() > deadline || ::waitpid(m_pid, &m_status, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // The exit status after a termination request, -1 when it did not end by itself.
    int Terminate() {
        ::kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (::waitpid(m_pid, &m_status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(20ms);
        }
        m_pid = -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }
    std::string Log() const {
        std::ifstream in(m_log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_log;
    std::string m_registry;
    pid_t m_pid = -1;
    int m_status = 0;
};

TEST(ProgramStart, APlatformPluginThatIsNotInstalledFallsBackAndSaysWhy) {
    TempDir dir;
    StartedProgram program(dir, {"QT_QPA_PLATFORM=varnel-none-such"});
    ASSERT_TRUE(program.WindowCameUp()) << program.Log();
    EXPECT_EQ(program.Terminate(), 0) << program.Log();
    const std::string log = program.Log();
    EXPECT_NE(log.find("varnel-none-such"), std::string::npos) << log;
    EXPECT_NE(log.find("offscreen"), std::string::npos) << log;
}

// The program on a Wayland desktop: a headless compositor the test starts.
TEST(ProgramStart, RunsNativelyOnWayland) {
    const std::vector<std::string> installed = InstalledQtPlatforms();
    if (std::find(installed.begin(), installed.end(), "wayland") == installed.end()) {
        GTEST_SKIP() << "Qt's Wayland platform plugin is not installed (qt6-wayland)";
    }
    TempDir dir;
    std::filesystem::create_directories(dir / "run");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    const std::string socket = "varnel-test-" + std::to_string(::getpid());
    testing::BackgroundProgram compositor;
    if (!compositor.Start({"weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0"},
                          {"XDG_RUNTIME_DIR=" + (dir / "run")}, dir / "weston.log")) {
        GTEST_SKIP() << "weston, a Wayland compositor that runs headless, is not installed";
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(dir / ("run/" + socket))) {
        if (!compositor.Running() || std::chrono::steady_clock::now() > deadline) {
            GTEST_SKIP() << "the headless compositor did not start: " << compositor.Log();
        }
        std::this_thread::sleep_for(20ms);
    }

    // Wayland alone: no fallback is offered, so a window means the Wayland one.
    // Under LeakSanitizer, what libwayland-client keeps to the end is its own.
    {
        std::ofstream suppressions(dir / "lsan.supp");
        suppressions << "leak:libwayland-client\n";
    }
    StartedProgram program(dir, {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + socket,
                                 "LSAN_OPTIONS=suppressions=" + (dir / "lsan.supp")});
    ASSERT_TRUE(program.WindowCameUp()) << program.Log();
    EXPECT_EQ(program.Terminate(), 0) << program.Log();
    EXPECT_EQ(program.Log().find("varnel: Qt"), std::string::npos) << program.Log();
}

}  // namespace
}  // namespace varnel
