// A stop pressed while a run works on one large file: the file (a sparse one,
// made in no time), a PosixApi that holds the run's thread once it has moved
// some bytes of it, until the test, on its own thread, has pressed stop, and what
// a test compares of the file and its folder before and after.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jobs/run_control.h"
#include "platform/hash_calculator.h"
#include "platform/posix_api.h"

namespace varnel::testing {

// Makes `path` a file of `size` bytes: `head` first, holes after it (nothing is
// written, so gigabytes take no time and no room). False where the file system
// refuses a file that large.
inline bool MakeSparseFile(const std::string& path, std::uint64_t size, const std::string& head = {}) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool made = head.empty() || ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
    made = made && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return made;
}

// Everything a test compares of one file: its status in full and the digests of
// its first and last mebibyte.
struct FileState {
    std::tuple<dev_t, ino_t, mode_t, nlink_t, uid_t, gid_t, off_t, blkcnt_t, std::int64_t, std::int64_t, std::int64_t,
               std::int64_t>
        status;
    std::string head;
    std::string tail;
    bool operator==(const FileState&) const = default;
};

// What differs shows in a failed comparison.
inline void PrintTo(const FileState& state, std::ostream* out) {
    const auto& [dev, ino, mode, links, uid, gid, size, blocks, mtime, mtimeNs, ctime, ctimeNs] = state.status;
    *out << "dev " << dev << " ino " << ino << " mode " << mode << " links " << links << " owner " << uid << ":" << gid
         << " size " << size << " blocks " << blocks << " mtime " << mtime << "." << mtimeNs << " ctime " << ctime
         << "." << ctimeNs << " head " << state.head << " tail " << state.tail;
}

// The file's state once what was written to it has reached the disk, so that its
// blocks do not move on with the write-back between two looks.
inline FileState StateOfFile(const std::string& path) {
    if (const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};
    FileState state;
    state.status = {info.st_dev,         info.st_ino,          info.st_mode,        info.st_nlink,
                    info.st_uid,         info.st_gid,          info.st_size,        info.st_blocks,
                    info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
    const auto digest = [&](off_t from) {
        std::string bytes(1 << 20, '\0');
        std::ifstream in(path, std::ios::binary);
        in.seekg(from);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return HashCalculator::ComputeSha1(bytes);
    };
    state.head = digest(0);
    state.tail = digest(info.st_size > (1 << 20) ? info.st_size - (1 << 20) : 0);
    return state;
}

// The names in a folder and everything below it.
inline std::set<std::string> NamesUnder(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.insert(std::filesystem::relative(entry.path(), folder).string());
    }
    return names;
}

// Counts the bytes read and written through it; the call that passes `after`
// bytes holds its thread (once) until Release.
class HoldAfterBytes : public PosixApi {
public:
    explicit HoldAfterBytes(std::uint64_t after) : m_after(after) {}

    ssize_t Read(int fd, void* buffer, size_t size) override { return Count(PosixApi::Read(fd, buffer, size)); }
    ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) override {
        return Count(PosixApi::Pread(fd, buffer, size, offset));
    }
    ssize_t Write(int fd, const void* buffer, size_t size) override { return Count(PosixApi::Write(fd, buffer, size)); }

    // Waits, at most `guard`, for a thread held; false when none came.
    bool WaitHeld(std::chrono::seconds guard) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, guard, [this] { return m_held; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    ssize_t Count(ssize_t moved) {
        if (moved <= 0 ||
            m_moved.fetch_add(static_cast<std::uint64_t>(moved)) + static_cast<std::uint64_t>(moved) < m_after) {
            return moved;
        }
        std::unique_lock lock(m_mutex);
        if (m_held) return moved;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        return moved;
    }

    const std::uint64_t m_after;
    std::atomic<std::uint64_t> m_moved{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

// Runs `work` on a thread of its own; once it is held in `os`, this thread presses
// stop and lets it go on. True when the work was held and then ended (within a
// guard of a minute: a stop not heard inside the file would read it to its end).
inline bool StopWhileHeld(RunControl& control, HoldAfterBytes& os, const std::function<void()>& work) {
    auto done = std::async(std::launch::async, work);
    // Held, or ended without ever being held (which fails the test at once).
    bool held = false;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!held && std::chrono::steady_clock::now() < guard &&
           done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        held = os.WaitHeld(std::chrono::seconds(1));
    }
    control.RequestStop();
    os.Release();
    const bool ended = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (ended) done.get();
    return held && ended;
}

}  // namespace varnel::testing
