// A real mount that loses, at a power cut, what was never synced: the tests' own
// FUSE file system (tests/support/lazy_fs/lazy_fs.cpp, built as varnel_lazy_fs)
// serving an image folder on the disk. The tests run the program's functions on
// the mount, cut the power (the server writes only the durable state into the
// image and goes) and mount the image again to see what a machine would find.
// A mount may also stand for a failing medium: its files' reads fail with EIO
// from a chosen offset on, their size and times unchanged, until it recovers.
// Needs root, /dev/fuse and the built helper; where any is missing, `unavailable`
// says why and the test skips. Unmounted cleanly and removed when it goes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

extern char** environ;

namespace varnel::testing {

class LazyMount {
public:
    // An empty image, mounted; with `readsFailFrom` (an offset), every read of a
    // file that reaches that offset or past it fails with EIO.
    explicit LazyMount(long long readsFailFrom = -1) : m_readsFailFrom(readsFailFrom) {
#ifndef VARNEL_LAZY_FS
        unavailable = "the lazy file system was not built (libfuse 3 and pkg-config are missing)";
        return;
#else
        if (::geteuid() != 0) {
            unavailable = "mounting needs root";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            unavailable = "no /dev/fuse here";
            return;
        }
        if (::access(VARNEL_LAZY_FS, X_OK) != 0) {
            unavailable = std::string(VARNEL_LAZY_FS) + " is not built";
            return;
        }
        image = m_dir / "image";
        path = m_dir / "mount";
        std::filesystem::create_directories(image);
        std::filesystem::create_directories(path);
        if (auto mounted = Mount(); !mounted) unavailable = mounted.message();
#endif
    }
    ~LazyMount() {
        if (m_server > 0) Stop(SIGTERM);
        if (Mounted()) ::umount2(path.c_str(), MNT_DETACH);
    }
    LazyMount(const LazyMount&) = delete;
    LazyMount& operator=(const LazyMount&) = delete;

    // The power goes: returns once the server has written the durable state into
    // the image and the mount is gone.
    ::testing::AssertionResult CutPower() {
        if (m_server <= 0) return ::testing::AssertionFailure() << "not mounted";
        if (auto stopped = Stop(SIGUSR1); !stopped) return stopped;
        if (Mounted()) return ::testing::AssertionFailure() << path << " is still mounted after the cut";
        return ::testing::AssertionSuccess();
    }

    // The failing medium recovers: reads answer again from now on.
    ::testing::AssertionResult Recover() {
        if (m_server <= 0 || ::kill(m_server, SIGUSR2) != 0) return ::testing::AssertionFailure() << "not mounted";
        return ::testing::AssertionSuccess();
    }

    // Mounts the image as it is now (after a cut: what survived it).
    ::testing::AssertionResult Mount() {
#ifdef VARNEL_LAZY_FS
        if (m_server > 0) return ::testing::AssertionFailure() << "mounted already";
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        // The server gets the signals it is controlled with, whatever this test
        // program blocks or ignores.
        sigset_t none;
        sigemptyset(&none);
        sigset_t controls;
        sigemptyset(&controls);
        sigaddset(&controls, SIGUSR1);
        sigaddset(&controls, SIGTERM);
        sigaddset(&controls, SIGUSR2);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &controls);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::string program = VARNEL_LAZY_FS;
        std::string failFlag = "--fail-reads-from";
        std::string failFrom = std::to_string(m_readsFailFrom);
        char* arguments[] = {program.data(), image.data(), path.data(), failFlag.data(), failFrom.data(), nullptr};
        if (m_readsFailFrom < 0) arguments[3] = nullptr;
        pid_t server = 0;
        const int spawned = ::posix_spawn(&server, program.c_str(), nullptr, &attributes, arguments, environ);
        ::posix_spawnattr_destroy(&attributes);
        if (spawned != 0) return ::testing::AssertionFailure() << program << " would not start";
        m_server = server;
        for (auto waited = std::chrono::milliseconds(0); waited < std::chrono::seconds(10);
             waited += std::chrono::milliseconds(5)) {
            if (Mounted()) return ::testing::AssertionSuccess();
            int status = 0;
            if (::waitpid(m_server, &status, WNOHANG) == m_server) {
                m_server = 0;
                return ::testing::AssertionFailure() << "the lazy file system would not mount";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Stop(SIGKILL);
        return ::testing::AssertionFailure() << "the lazy file system did not mount in time";
#else
        return ::testing::AssertionFailure() << unavailable;
#endif
    }

    std::string path;         // the mount point
    std::string image;        // the image folder the mount serves
    std::string unavailable;  // why there is no mount, or empty

private:
    // True while something other than the folder below is mounted on `path`.
    bool Mounted() const {
        struct stat mount {};
        struct stat below {};
        return ::stat(path.c_str(), &mount) == 0 && ::stat(m_dir.Path().c_str(), &below) == 0 &&
               mount.st_dev != below.st_dev;
    }

    // Sends the signal until the server has gone (one that comes while it waits for
    // the kernel's next request could be missed), and waits for it.
    ::testing::AssertionResult Stop(int signal) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            ::kill(m_server, signal);
            int status = 0;
            for (int poll = 0; poll < 4; ++poll) {
                if (::waitpid(m_server, &status, WNOHANG) == m_server) {
                    m_server = 0;
                    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
                    return ::testing::AssertionFailure() << "the lazy file system ended with status " << status;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ::kill(m_server, SIGKILL);
        ::waitpid(m_server, nullptr, 0);
        m_server = 0;
        ::umount2(path.c_str(), MNT_DETACH);
        return ::testing::AssertionFailure() << "the lazy file system did not stop";
    }

    TempDir m_dir;
    long long m_readsFailFrom = -1;
    pid_t m_server = 0;
};

}  // namespace varnel::testing
