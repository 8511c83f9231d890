// The real system calls, with the file system shown as FUSE (FuseTypePosix): its
// inode numbers are not taken to last (as on a cloud drive or an SSH share), or,
// with `lasting`, as ext4, whose numbers do. No mount is named, so every look
// asks again. WriteCachePosix adds what a cloud drive's write cache does: once a
// file has been written and closed, every open of it, and every look at it by its
// path, moves its modification time until it has been written back (Settle),
// while its bytes stay as they are.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include "platform/posix_api.h"

namespace varnel::testing {

class FuseTypePosix : public PosixApi {
public:
    explicit FuseTypePosix(bool lasting = false) : m_lasting(lasting) {}

    int Statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) override {
        const int result = PosixApi::Statx(dirfd, path, flags, mask, out);
        if (result == 0) out->stx_mask &= ~(0x1000U | 0x4000U);
        return result;
    }
    int Fstatfs(int fd, struct statfs* out) override {
        const int result = PosixApi::Fstatfs(fd, out);
        if (result == 0) out->f_type = m_lasting ? 0xEF53 : 0x65735546;
        return result;
    }

private:
    bool m_lasting;
};

// Moves the modification time of the file at `path` on by `seconds`.
inline void MoveModifiedTime(const std::string& path, int seconds) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
    const timespec times[2] = {{0, UTIME_OMIT}, {info.st_mtim.tv_sec + seconds, info.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class WriteCachePosix : public FuseTypePosix {
public:
    // Only the file at `file`, or with none, every file.
    explicit WriteCachePosix(std::string file = {}) : m_file(std::move(file)) {}

    // Everything written so far has been written back: opens move no time.
    void Settle() { m_waiting.clear(); }
    // The file at `path` waits to be written back, as after an earlier write.
    void Waiting(const std::string& path) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        m_waiting.insert({info.st_dev, info.st_ino});
    }

    int Open(const char* path, int flags, mode_t mode) override {
        return Opened(FuseTypePosix::Open(path, flags, mode), flags);
    }
    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        return Opened(FuseTypePosix::Openat(dirFd, path, flags, mode), flags);
    }
    int Stat(const char* path, struct stat* out) override {
        Stamp(path);
        return FuseTypePosix::Stat(path, out);
    }
    int Lstat(const char* path, struct stat* out) override {
        Stamp(path);
        return FuseTypePosix::Lstat(path, out);
    }
    int Close(int fd) override {
        if (const auto writer = m_writers.find(fd); writer != m_writers.end()) {
            m_waiting.insert(writer->second);
            m_writers.erase(writer);
        }
        return FuseTypePosix::Close(fd);
    }

private:
    using Object = std::pair<dev_t, ino_t>;

    // A look at a file that waits to be written back finds it stamped.
    void Stamp(const char* path) {
        struct stat info {};
        if (::lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) return;
        const Object object{info.st_dev, info.st_ino};
        if (!m_waiting.contains(object) || !Watched(object)) return;
        const timespec times[2] = {{0, UTIME_OMIT}, {info.st_mtim.tv_sec + 1, info.st_mtim.tv_nsec}};
        ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
    }

    int Opened(int fd, int flags) {
        struct stat info {};
        if (fd < 0 || (flags & O_PATH) != 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return fd;
        const Object object{info.st_dev, info.st_ino};
        if (m_waiting.contains(object) && Watched(object)) {
            const timespec times[2] = {{0, UTIME_OMIT}, {info.st_mtim.tv_sec + 1, info.st_mtim.tv_nsec}};
            ::futimens(fd, times);
        }
        if ((flags & O_ACCMODE) != O_RDONLY) m_writers[fd] = object;
        return fd;
    }

    bool Watched(const Object& object) const {
        if (m_file.empty()) return true;
        struct stat watched {};
        return ::stat(m_file.c_str(), &watched) == 0 && Object{watched.st_dev, watched.st_ino} == object;
    }

    std::string m_file;
    std::map<int, Object> m_writers;
    std::set<Object> m_waiting;
};

}  // namespace varnel::testing
