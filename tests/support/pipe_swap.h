// A platform layer under which a path names a regular file when it is looked at
// and a named pipe with no writer (or a device) when it is opened, as when another program swaps
// one in between: a reader that opens without the pipe check waits forever. Also
// any swap another program makes in the middle of a run (SwapsAtNthLook).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/posix_api.h"

namespace varnel::testing {

class SwapsInAPipeOnOpen : public PosixApi {
public:
    // `pipe` (a FIFO made by the test) is renamed over `path` at its first open,
    // by its path or by its name in its folder held open.
    SwapsInAPipeOnOpen(std::string path, std::string pipe) : m_path(std::move(path)), m_pipe(std::move(pipe)) {}
    int Open(const char* path, int flags, mode_t mode) override {
        if (m_path == path) std::rename(m_pipe.c_str(), m_path.c_str());
        return PosixApi::Open(path, flags, mode);
    }
    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        if (m_path.ends_with("/" + std::string(path))) std::rename(m_pipe.c_str(), m_path.c_str());
        return PosixApi::Openat(dirFd, path, flags, mode);
    }

private:
    std::string m_path;
    std::string m_pipe;
};

// Another program's swap in the middle of a run: at the `nth` time a path whose
// last name is `name` (or that name in an open folder) is met by one of the
// calls `counted` (every look and open unless told: lstat, fstatat, open,
// openat), `swap` runs on a thread of its own and is waited for, then the call
// goes on.
class SwapsAtNthLook : public PosixApi {
public:
    enum Calls : unsigned { kLstat = 1, kFstatat = 2, kOpen = 4, kOpenat = 8, kEveryLook = 15 };

    SwapsAtNthLook(std::string name, int nth, std::function<void()> swap, unsigned counted = kEveryLook)
        : m_name(std::move(name)), m_left(nth), m_swap(std::move(swap)), m_counted(counted) {}
    int Lstat(const char* path, struct stat* out) override {
        Met(path, kLstat);
        return PosixApi::Lstat(path, out);
    }
    int Fstatat(int dirFd, const char* path, struct stat* out, int flags) override {
        Met(path, kFstatat);
        return PosixApi::Fstatat(dirFd, path, out, flags);
    }
    int Open(const char* path, int flags, mode_t mode) override {
        Met(path, kOpen);
        return PosixApi::Open(path, flags, mode);
    }
    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        Met(path, kOpenat);
        return PosixApi::Openat(dirFd, path, flags, mode);
    }

private:
    void Met(const char* path, Calls call) {
        if ((m_counted & call) == 0) return;
        const std::string_view seen(path);
        const bool named = seen == m_name || (seen.ends_with(m_name) && seen.size() > m_name.size() &&
                                              seen[seen.size() - m_name.size() - 1] == '/');
        if (named && m_left > 0 && --m_left == 0) std::thread(m_swap).join();
    }

    std::string m_name;
    int m_left;
    std::function<void()> m_swap;
    unsigned m_counted;
};

// The same with a device (such as /dev/zero, which never ends) in place of the
// file at its open, as when another program with the rights to make one swaps it
// in: a reader that takes what it opened reads forever.
class OpensADeviceInstead : public PosixApi {
public:
    OpensADeviceInstead(std::string path, std::string device) : m_path(std::move(path)), m_device(std::move(device)) {}
    int Open(const char* path, int flags, mode_t mode) override {
        return PosixApi::Open(m_path == path ? m_device.c_str() : path, flags, mode);
    }

private:
    std::string m_path;
    std::string m_device;
};

}  // namespace varnel::testing
