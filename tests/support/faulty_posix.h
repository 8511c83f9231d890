// The real system calls, with one kind of call made to fail with a chosen errno;
// and, beside that, a share whose server is gone (every call on it fails) or a
// folder that stands for another file system (renames and links across fail
// with EXDEV, so that a move goes by copy and removal).
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/posix_api.h"
#include "support/descriptor_paths.h"

namespace varnel::testing {

class FaultyPosix : public PosixApi {
public:
    enum class Call {
        None,
        Write,
        Fsync,
        Close,
        Rename,
        Open,
        Statx,
        Utimensat,
        Getxattr,
        Setxattr,
        Removexattr,
        Chmod,
        Pread,
        Mkdir,
        Unlinkat,
        Renameat2,
        Openat,
        Ftruncate,
        Link,
        Fchownat,
        Readdir,
        Stat,
        Fstat,
        Listxattr,
        Unlink,
        Lstat,
        Pwrite,
    };

    // A fault may be set while a walk's threads are calling.
    void Fail(Call call, int error) { Set(call, error, {}, -1); }
    // Only the next call of that kind fails; the ones after it pass again.
    void FailOnce(Call call, int error) { Set(call, error, {}, 1); }
    // One row of a test's table of faults: this kind of call fails with this errno.
    struct Fault {
        Call call;
        int error;
    };
    void Fail(const Fault& fault) { Fail(fault.call, fault.error); }
    // Only calls on this path (as the call receives it) fail: for Open, Openat,
    // Mkdir, Stat, Statx, Lstat and Unlink, and for Fsync the path of the
    // descriptor (a folder's fsync fails, its files' pass).
    void FailOn(Call call, int error, std::string path) { Set(call, error, std::move(path), -1); }
    // Only calls on a path whose last part starts with `prefix` fail, the first
    // `times` of them (-1: every one): the reads of the names a run gave, not of
    // the names it found.
    void FailOnNamesStarting(Call call, int error, std::string prefix, int times = -1) {
        Set(call, error, std::move(prefix), times);
        std::lock_guard lock(m_mutex);
        m_onlyPrefix = true;
    }
    // The medium goes away after `passing` calls of that kind have passed (a share
    // whose server is killed after so many renames, whatever path or descriptor
    // they name): the next one and every later call of any kind in Call fail with
    // `error`, until another fault (Call::None: the share is back) is set.
    void GoneAfter(Call call, int error, int passing) {
        FailAfter(call, error, passing);
        std::lock_guard lock(m_mutex);
        m_spreads = true;
    }
    // Every path at or below `folder` (without its trailing "/") lies on a share
    // whose server is gone: each call on one fails with `error` (ENOTCONN), an
    // fsync of a descriptor there too. Only the share's mount point itself is a
    // name in the folder above it, which answers a mkdir there with EEXIST.
    void ShareGone(std::string folder, int error = ENOTCONN) {
        std::lock_guard lock(m_mutex);
        m_gone = std::move(folder);
        m_goneErrno = error;
    }
    // The share at `folder` (a file or a folder, as ShareGone takes it) goes away
    // at the first call of that kind (Fsync, Write, Pwrite) on it, which fails
    // with `error` already: a server killed between a write and its sync.
    void GoneAt(Call call, std::string folder, int error = ENOTCONN) {
        std::lock_guard lock(m_mutex);
        m_goesAt = call;
        m_goesAtFolder = std::move(folder);
        m_goneErrno = error;
    }
    // Every path at or below `folder` lies on another file system.
    void OtherFileSystem(std::string folder) {
        std::lock_guard lock(m_mutex);
        m_other = std::move(folder);
    }
    // The first `passing` calls of that kind pass, every one after them fails: a
    // listing cut short after some entries.
    void FailAfter(Call call, int error, int passing) {
        Set(call, error, {}, -1);
        std::lock_guard lock(m_mutex);
        m_passing = passing;
    }

    // The medium takes `bytes` more through calls of that kind (Write, Pwrite):
    // the call that reaches the limit writes what still fits, and the calls after
    // it fail, `times` of them (-1: every one): a disk filling up, a quota
    // reached, a medium that fails past a place, a write torn half way.
    void FailPastBytes(Call call, int error, std::uint64_t bytes, int times = -1) {
        Set(call, error, {}, times);
        std::lock_guard lock(m_mutex);
        m_bytesLeft = bytes;
    }

    // Beside the fault set, every unlink fails with `error` (0: none again): a
    // medium that fails a write and then will not let the temporary go either.
    void UnlinksFail(int error) {
        std::lock_guard lock(m_mutex);
        m_unlinkErrno = error;
    }

    int Open(const char* path, int flags, mode_t mode) override {
        return Gone(path) || Trip(Call::Open, path) ? -1 : PosixApi::Open(path, flags, mode);
    }
    int Lstat(const char* path, struct stat* out) override {
        return Gone(path) || Trip(Call::Lstat, path) ? -1 : PosixApi::Lstat(path, out);
    }
    int Unlink(const char* path) override {
        return Gone(path) || Trip(Call::Unlink, path) || UnlinkRefused() ? -1 : PosixApi::Unlink(path);
    }
    int Rmdir(const char* path) override { return Gone(path) ? -1 : PosixApi::Rmdir(path); }
    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        return Trip(Call::Openat, path) ? -1 : PosixApi::Openat(dirFd, path, flags, mode);
    }
    ssize_t Write(int fd, const void* buffer, size_t size) override {
        if (GoesNow(Call::Write, fd) || GoneFd(fd)) return -1;
        const std::optional<size_t> let = Let(Call::Write, size);
        return let ? PosixApi::Write(fd, buffer, *let) : -1;
    }
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        if (GoesNow(Call::Pwrite, fd) || GoneFd(fd)) return -1;
        const std::optional<size_t> let = Let(Call::Pwrite, size);
        return let ? PosixApi::Pwrite(fd, buffer, *let, offset) : -1;
    }
    ssize_t Read(int fd, void* buffer, size_t size) override {
        return GoneFd(fd) ? -1 : PosixApi::Read(fd, buffer, size);
    }
    int Fsync(int fd) override {
        const std::string path = PathOf(fd);
        return GoesNow(Call::Fsync, fd) || Gone(path.c_str()) || Trip(Call::Fsync, path.c_str()) ? -1
                                                                                                 : PosixApi::Fsync(fd);
    }
    int Link(const char* from, const char* to) override {
        return Gone(from) || Gone(to) || Crosses(from, to) || Trip(Call::Link) ? -1 : PosixApi::Link(from, to);
    }
    int Fchownat(int dirFd, const char* path, uid_t owner, gid_t group, int flags) override {
        return Trip(Call::Fchownat) ? -1 : PosixApi::Fchownat(dirFd, path, owner, group, flags);
    }
    struct dirent* Readdir(DIR* dir) override {
        return Trip(Call::Readdir) ? nullptr : PosixApi::Readdir(dir);
    }
    int Close(int fd) override {
        const int result = PosixApi::Close(fd);  // the descriptor is gone either way
        return Trip(Call::Close) ? -1 : result;
    }
    int Rename(const char* from, const char* to) override {
        return Gone(from) || Gone(to) || Crosses(from, to) || Trip(Call::Rename) ? -1 : PosixApi::Rename(from, to);
    }

    int Stat(const char* path, struct stat* out) override {
        return Gone(path) || Trip(Call::Stat, path) ? -1 : PosixApi::Stat(path, out);
    }
    int Fstat(int fd, struct stat* out) override { return Trip(Call::Fstat) ? -1 : PosixApi::Fstat(fd, out); }

    int Statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) override {
        return Gone(path) || Trip(Call::Statx, path) ? -1 : PosixApi::Statx(dirfd, path, flags, mask, out);
    }
    int Utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) override {
        return Trip(Call::Utimensat) ? -1 : PosixApi::Utimensat(dirfd, path, times, flags);
    }
    ssize_t Getxattr(const char* path, const char* name, void* value, size_t size) override {
        return Trip(Call::Getxattr) ? -1 : PosixApi::Getxattr(path, name, value, size);
    }
    ssize_t GetxattrAt(int dirFd, const char* path, const char* name, void* value, size_t size) override {
        return Trip(Call::Getxattr) ? -1 : PosixApi::GetxattrAt(dirFd, path, name, value, size);
    }
    ssize_t Listxattr(const char* path, char* list, size_t size) override {
        return Trip(Call::Listxattr) ? -1 : PosixApi::Listxattr(path, list, size);
    }
    int Setxattr(const char* path, const char* name, const void* value, size_t size, int flags) override {
        return Trip(Call::Setxattr) ? -1 : PosixApi::Setxattr(path, name, value, size, flags);
    }
    int Removexattr(const char* path, const char* name) override {
        return Trip(Call::Removexattr) ? -1 : PosixApi::Removexattr(path, name);
    }
    int Chmod(const char* path, mode_t mode) override { return Trip(Call::Chmod) ? -1 : PosixApi::Chmod(path, mode); }
    int Ftruncate(int fd, off_t length) override {
        return Trip(Call::Ftruncate) ? -1 : PosixApi::Ftruncate(fd, length);
    }
    ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) override {
        return Trip(Call::Pread) ? -1 : PosixApi::Pread(fd, buffer, size, offset);
    }

    int Mkdir(const char* path, mode_t mode) override {
        return Gone(path, true) || Trip(Call::Mkdir, path) ? -1 : PosixApi::Mkdir(path, mode);
    }
    int Unlinkat(int dirFd, const char* path, int flags) override {
        return Trip(Call::Unlinkat) ? -1 : PosixApi::Unlinkat(dirFd, path, flags);
    }
    int Renameat2(const char* from, const char* to, unsigned int flags) override {
        return Gone(from) || Gone(to) || Crosses(from, to) || Trip(Call::Renameat2)
                   ? -1
                   : PosixApi::Renameat2(from, to, flags);
    }
    int Renameat2At(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned int flags) override {
        // Names in held folders meet the faults set on the paths they stand for.
        const std::string fromPath = PathAt(fromDirFd, from);
        const std::string toPath = PathAt(toDirFd, to);
        return Gone(fromPath.c_str()) || Gone(toPath.c_str()) || Crosses(fromPath.c_str(), toPath.c_str()) ||
                       Trip(Call::Renameat2)
                   ? -1
                   : PosixApi::Renameat2At(fromDirFd, from, toDirFd, to, flags);
    }

private:
    static bool Below(std::string_view path, const std::string& folder) {
        return !folder.empty() && path.starts_with(folder) &&
               (path.size() == folder.size() || path[folder.size()] == '/');
    }
    // A call on the gone share fails (a mkdir of its mount point is answered by
    // the folder above it).
    bool Gone(const char* path, bool making = false) {
        std::lock_guard lock(m_mutex);
        if (path == nullptr || *path != '/' || !Below(path, m_gone) || (making && path == m_gone)) return false;
        errno = m_goneErrno;
        return true;
    }
    // The same for a call on an open descriptor of a file or folder there.
    bool GoneFd(int fd) {
        {
            std::lock_guard lock(m_mutex);
            if (m_gone.empty()) return false;
        }
        return Gone(PathOf(fd).c_str());
    }
    // Whether the share set by GoneAt goes now, at this call on `fd`.
    bool GoesNow(Call call, int fd) {
        {
            std::lock_guard lock(m_mutex);
            if (m_goesAt != call) return false;
        }
        const std::string path = PathOf(fd);
        std::lock_guard lock(m_mutex);
        if (m_goesAt != call || !Below(path, m_goesAtFolder)) return false;
        m_goesAt = Call::None;
        m_gone = std::move(m_goesAtFolder);
        errno = m_goneErrno;
        return true;
    }
    bool Crosses(const char* from, const char* to) {
        std::lock_guard lock(m_mutex);
        if (m_other.empty() || Below(from, m_other) == Below(to, m_other)) return false;
        errno = EXDEV;
        return true;
    }
    bool UnlinkRefused() {
        std::lock_guard lock(m_mutex);
        if (m_unlinkErrno == 0) return false;
        errno = m_unlinkErrno;
        return true;
    }
    // The path an open descriptor names, for the faults set on a path.
    static std::string PathOf(int fd) { return PathOfDescriptor(fd); }
    void Set(Call call, int error, std::string only, int times) {
        std::lock_guard lock(m_mutex);
        m_call = call;
        m_errno = error;
        m_only = std::move(only);
        m_times = times;
        m_passing = 0;
        m_bytesLeft.reset();
        m_onlyPrefix = false;
        m_spreads = false;
        m_allFail = false;
    }
    bool OnPath(const char* path) const {
        if (m_only.empty()) return true;
        if (path == nullptr) return false;
        if (!m_onlyPrefix) return m_only == path;
        const std::string_view whole(path);
        const std::size_t slash = whole.rfind('/');
        return whole.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with(m_only);
    }
    // How many of the `size` bytes a write of that kind writes; nothing (errno
    // set) where it fails.
    std::optional<size_t> Let(Call call, size_t size) {
        {
            std::lock_guard lock(m_mutex);
            if (call == m_call && m_bytesLeft && (*m_bytesLeft > 0 || size == 0)) {
                const auto let = static_cast<size_t>(std::min<std::uint64_t>(size, *m_bytesLeft));
                *m_bytesLeft -= let;
                return let;
            }
        }
        if (Trip(call)) return std::nullopt;
        return size;
    }
    // Walks call from several threads at once.
    bool Trip(Call call, const char* path = nullptr) {
        std::lock_guard lock(m_mutex);
        if (m_allFail) {
            errno = m_errno;
            return true;
        }
        if (call != m_call) return false;
        if (!OnPath(path)) return false;
        if (m_times == 0) return false;
        if (m_passing > 0) {
            --m_passing;
            return false;
        }
        if (m_times > 0) --m_times;
        m_allFail = m_spreads;
        errno = m_errno;
        return true;
    }
    Call m_call = Call::None;
    int m_errno = 0;
    std::string m_only;
    int m_times = -1;                          // failures left; -1: every call
    int m_passing = 0;                         // calls that pass before the failures begin
    std::optional<std::uint64_t> m_bytesLeft;  // bytes that pass before the failures begin
    bool m_onlyPrefix = false;                 // m_only is the start of the last part of a path
    bool m_spreads = false;                    // the first failure is the medium gone: every call fails after it
    bool m_allFail = false;
    std::string m_gone;  // the share whose server is gone, or empty
    int m_goneErrno = ENOTCONN;
    Call m_goesAt = Call::None;  // the call at which the share at m_goesAtFolder goes (GoneAt)
    std::string m_goesAtFolder;
    std::string m_other;    // the folder on another file system, or empty
    int m_unlinkErrno = 0;  // every unlink's failure beside the fault set, or 0
    std::mutex m_mutex;
};

}  // namespace varnel::testing
