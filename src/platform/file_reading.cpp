#include "platform/file_reading.h"

#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "jobs/work_stop.h"
#include "platform/file_change.h"
#include "platform/retry_on_eintr.h"

namespace varnel {

Error NotARegularFileError(mode_t mode, const std::string& path) {
    if (S_ISDIR(mode)) return MakeSystemError(EISDIR, path, "无法读取");
    const char* kind = S_ISFIFO(mode)                   ? "是命名管道"
                       : S_ISSOCK(mode)                 ? "是套接字"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "是设备"
                                                        : "是特殊文件";
    return Error{Error::kInvalidInput, std::string(kind) + "，不是普通文件", path};
}

namespace {

// The file just opened for reading, checked again (the look before the open
// cannot see a swap in between) and given back to blocking reads.
std::expected<OwnedFd, Error> ReadableAsOpened(OwnedFd fd, const std::string& path, PosixApi& os, struct stat* info) {
    struct stat opened {};
    if (os.Fstat(fd.Get(), &opened) != 0) return std::unexpected(MakeSystemError(errno, path, "无法读取文件信息"));
    if (!S_ISREG(opened.st_mode)) return std::unexpected(NotARegularFileError(opened.st_mode, path));
    // Regular files ignore O_NONBLOCK today; cleared all the same, so that the
    // reads keep their usual meaning on any file system. The open above set no
    // other status flag, so none is read first: one call per file read.
    os.Fcntl(fd.Get(), F_SETFL, 0);
    if (info) *info = opened;
    return fd;
}

constexpr int kUserFileReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

}  // namespace

std::expected<OwnedFd, Error> OpenUserFileForReading(const std::string& path, PosixApi& os, struct stat* info,
                                                     bool followLinks) {
    // A look first, so that a device or socket is not even opened (opening some
    // devices has effects of its own); the check after the open covers a path
    // swapped in between.
    struct stat before {};
    const int looked = followLinks ? os.Stat(path.c_str(), &before) : os.Lstat(path.c_str(), &before);
    if (looked != 0) return std::unexpected(MakeSystemError(errno, path, "无法打开文件"));
    if (!S_ISREG(before.st_mode)) return std::unexpected(NotARegularFileError(before.st_mode, path));
    const int flags = kUserFileReadFlags | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    OwnedFd fd(RetryOnEintr([&] { return os.Open(path.c_str(), flags, 0); }), os);
    if (!fd.IsOpen()) return std::unexpected(MakeSystemError(errno, path, "无法打开文件"));
    return ReadableAsOpened(std::move(fd), path, os, info);
}

std::expected<OwnedFd, Error> OpenReachedFileForReading(const FileReach& at, PosixApi& os, struct stat* info) {
    if (!at.IsHeld()) return OpenUserFileForReading(at.path, os, info);
    struct stat before {};
    if (at.Look(&before, os) != 0) return std::unexpected(MakeSystemError(errno, at.path, "无法打开文件"));
    if (S_ISLNK(before.st_mode)) return std::unexpected(ReplacedByLinkError(at.path));
    if (!S_ISREG(before.st_mode)) return std::unexpected(NotARegularFileError(before.st_mode, at.path));
    auto fd = at.Open(kUserFileReadFlags, os);
    if (!fd) return fd;
    return ReadableAsOpened(std::move(*fd), at.path, os, info);
}

std::expected<std::string, Error> ReadWholeFile(const std::string& path, PosixApi& os, struct stat* info) {
    const auto fd = OpenUserFileForReading(path, os, info);
    if (!fd) return std::unexpected(fd.error());
    std::string content;
    auto read = ReadOpenFileInChunksWhile(
        fd->Get(), path,
        [&content](std::string_view chunk) {
            content.append(chunk);
            return true;
        },
        os);
    if (!read) return std::unexpected(std::move(read.error()));
    return content;
}

std::expected<void, Error> ReadFileInChunks(const std::string& path,
                                            const std::function<void(std::string_view)>& consume, PosixApi& os) {
    return ReadFileInChunksWhile(
        path,
        [&consume](std::string_view chunk) {
            consume(chunk);
            return true;
        },
        os);
}

std::expected<void, Error> ReadFileInChunksWhile(const std::string& path,
                                                 const std::function<bool(std::string_view)>& consume, PosixApi& os) {
    const auto fd = OpenUserFileForReading(path, os);
    if (!fd) return std::unexpected(fd.error());
    return ReadOpenFileInChunksWhile(fd->Get(), path, consume, os);
}

std::expected<void, Error> ReadOpenFileInChunksWhile(int fd, const std::string& path,
                                                     const std::function<bool(std::string_view)>& consume,
                                                     PosixApi& os) {
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t got = RetryOnEintr([&] { return os.Read(fd, buffer.data(), buffer.size()); });
        if (got < 0) return std::unexpected(MakeSystemError(errno, path, "读取失败"));
        if (got == 0) break;
        if (!consume(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) break;
        if (!WorkGoesOn()) return std::unexpected(StoppedError(path));
    }
    return {};
}

std::expected<std::string, Error> ReadFileHead(const std::string& path, std::size_t limit, PosixApi& os) {
    struct stat info {};
    const auto fd = OpenUserFileForReading(path, os, &info);
    if (!fd) return std::unexpected(fd.error());
    // Never more than the file holds: a large limit on a small file costs nothing
    // (a size of 0 may be a file that only says so, as under /proc: read to the limit).
    if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) < limit) {
        limit = static_cast<std::size_t>(info.st_size) + 1;  // +1 sees a file grown since
    }
    std::string bytes(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = RetryOnEintr([&] { return os.Read(fd->Get(), bytes.data() + got, limit - got); });
        if (n < 0) return std::unexpected(MakeSystemError(errno, path, "读取失败"));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace varnel
