// The real system calls, except that every look at or open of one path waits
// until the test lets it go on: a file on a network share that stopped answering.
// The test lets it go (Release) and waits for the workers before this goes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/posix_api.h"

namespace varnel::testing {

class StalledPosix : public PosixApi {
public:
    explicit StalledPosix(std::string path) : m_path(std::move(path)) {}
    ~StalledPosix() override { Release(); }

    int Stat(const char* path, struct stat* out) override {
        Stall(path);
        return PosixApi::Stat(path, out);
    }
    int Lstat(const char* path, struct stat* out) override {
        Stall(path);
        return PosixApi::Lstat(path, out);
    }
    // Looked at by its whole path (the list's loads ask this way).
    int Statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) override {
        Stall(path);
        return PosixApi::Statx(dirfd, path, flags, mask, out);
    }
    int Open(const char* path, int flags, mode_t mode) override {
        Stall(path);
        return PosixApi::Open(path, flags, mode);
    }

    // A call on the path is waiting (or waited).
    bool Arrived() const { return m_arrived.load(); }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    void Stall(const char* path) {
        if (m_path != path) return;
        m_arrived = true;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_released; });
    }

    const std::string m_path;
    std::atomic<bool> m_arrived{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

}  // namespace varnel::testing
