#include "platform/file_times.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "utilities/local_time.h"
#include "utilities/ole_date.h"

namespace varnel {

namespace {

// How far a stored time may lie from the one written before we call it clamped: the
// coarsest file system (FAT) keeps access times as a local date only.
constexpr std::int64_t kStorageTolerance = 2 * 86'400;
// The instants every file system here can store (FAT from 1980, the 32-bit
// seconds of ext3 and small-inode ext4 until 2038), with a day to spare at
// each end for the local offsets of FAT.
constexpr std::int64_t kEveryFileSystemFrom = 315'619'200;     // 1980-01-02 00:00 UTC
constexpr std::int64_t kEveryFileSystemUntil = 2'147'400'000;  // 2038-01-18 UTC

// A handle that holds nothing: never given to statx, where AT_EMPTY_PATH with
// AT_FDCWD would read the working folder instead.
Error NoHandle() { return MakeSystemError(EBADF, {}); }

// Every field of `mask` but the creation time, which a file system may not record.
std::expected<struct statx, Error> ReadStatx(PosixApi& os, int handle, unsigned int mask) {
    struct statx out {};
    if (os.Statx(handle, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, mask, &out) != 0) {
        return std::unexpected(MakeSystemError(errno, {}, "无法读取文件时间"));
    }
    if ((out.stx_mask & mask & ~STATX_BTIME) != (mask & ~STATX_BTIME)) {
        return std::unexpected(MakeSystemError(ENOTSUP, {}, "无法读取文件时间"));
    }
    return out;
}

bool SameSecond(double a, double b) {
    const CivilTime x = OleDateToCivil(a);
    const CivilTime y = OleDateToCivil(b);
    return x.year == y.year && x.month == y.month && x.day == y.day && x.hour == y.hour && x.minute == y.minute &&
           x.second == y.second;
}

struct timespec Omitted() {
    return {0, UTIME_OMIT};
}

timespec ToTimespec(const struct statx_timestamp& stamp) {
    return {static_cast<time_t>(stamp.tv_sec), static_cast<long>(stamp.tv_nsec)};
}

}  // namespace

std::expected<OwnedFd, Error> OpenFileForTimes(const std::string& path, PosixApi& os) {
    const int fd = os.Open(path.c_str(), O_PATH | O_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(MakeSystemError(errno, path));
    return OwnedFd(fd, os);
}

std::expected<OwnedFd, Error> OpenFileForTimesAt(int folderFd, const std::string& name, PosixApi& os) {
    const int fd = os.Openat(folderFd, name.c_str(), O_PATH | O_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(MakeSystemError(errno, name));
    return OwnedFd(fd, os);
}

namespace {

// The times that put back the access time `before` held, where the file of
// status `now` is still the one `before` saw and only its access time moved.
std::optional<std::array<struct timespec, 2>> AccessTimeToPutBack(const struct stat& before, const struct stat& now) {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (now.st_dev != before.st_dev || now.st_ino != before.st_ino || now.st_size != before.st_size ||
        !same(now.st_mtim, before.st_mtim) || same(now.st_atim, before.st_atim)) {
        return std::nullopt;
    }
    // Both times given: a FUSE mount takes a change of one time alone as none.
    return std::array<struct timespec, 2>{before.st_atim, now.st_mtim};
}

}  // namespace

void PutBackAccessTime(const std::string& path, const struct stat& before, PosixApi& os) {
    struct stat now {};
    if (os.Stat(path.c_str(), &now) != 0) return;
    if (const auto times = AccessTimeToPutBack(before, now))
        (void)os.Utimensat(AT_FDCWD, path.c_str(), times->data(), 0);
}

void PutBackAccessTime(int fd, const struct stat& before, PosixApi& os) {
    struct stat now {};
    if (os.Fstat(fd, &now) != 0) return;
    if (const auto times = AccessTimeToPutBack(before, now)) (void)os.Futimens(fd, times->data());
}

std::expected<std::string, Error> PathOfHandle(int handle, PosixApi& os) {
    if (handle < 0) return std::unexpected(NoHandle());
    std::string path = "/proc/self/fd/" + std::to_string(handle);
    // Without /proc the name is missing, or names whatever a folder of that name
    // holds: only a path that leads to the very object open as `handle` will do.
    struct stat open {};
    struct stat reached {};
    if (os.Fstat(handle, &open) != 0 || os.Stat(path.c_str(), &reached) != 0) {
        return std::unexpected(MakeSystemError(errno, path));
    }
    if (open.st_dev != reached.st_dev || open.st_ino != reached.st_ino) {
        return std::unexpected(MakeSystemError(ENOTSUP, path));
    }
    return path;
}

std::expected<LocalFileTimes, Error> ReadFileTimes(int handle, PosixApi& os) {
    if (handle < 0) return std::unexpected(NoHandle());
    const auto info = ReadStatx(os, handle, STATX_BTIME | STATX_MTIME | STATX_ATIME);
    if (!info) return std::unexpected(info.error());
    LocalFileTimes times;
    const auto modified = UnixTimeToLocalOleDate(info->stx_mtime.tv_sec);
    const auto accessed = UnixTimeToLocalOleDate(info->stx_atime.tv_sec);
    if ((info->stx_mask & STATX_BTIME) != 0) {
        times.created = UnixTimeToLocalOleDate(info->stx_btime.tv_sec);
        if (!times.created) return std::unexpected(Error{Error::kConversion, kTimeOutOfRange, {}});
    }
    if (!modified || !accessed) return std::unexpected(Error{Error::kConversion, kTimeOutOfRange, {}});
    times.modified = *modified;
    times.accessed = *accessed;
    return times;
}

std::expected<void, Error> WriteFileTimes(int handle, std::optional<double> created, std::optional<double> modified,
                                          std::optional<double> accessed, PosixApi& os) {
    if (handle < 0) return std::unexpected(NoHandle());
    const Error outOfRange{Error::kInvalidInput, kTimeOutOfRange, {}};
    // utimensat takes access first, modification second.
    struct timespec times[2] = {Omitted(), Omitted()};
    const std::optional<double>* asked[2] = {&accessed, &modified};
    for (int i = 0; i < 2; ++i) {
        if (!asked[i]->has_value()) continue;
        const auto instant = LocalOleDateToUnixTime(**asked[i]);
        if (!instant) return std::unexpected(outOfRange);
        times[i] = {static_cast<time_t>(*instant), 0};
    }
    if (created.has_value()) {
        if (!LocalOleDateToUnixTime(*created)) return std::unexpected(outOfRange);
        const auto info = ReadStatx(os, handle, STATX_BTIME);
        if (!info) return std::unexpected(info.error());
        if ((info->stx_mask & STATX_BTIME) == 0) return std::unexpected(Error{ENOTSUP, kCreationTimeFixed, {}});
        // Compared as local times, as the caller read it, so that an unchanged value
        // written back in the repeated autumn hour still matches.
        const auto birth = UnixTimeToLocalOleDate(info->stx_btime.tv_sec);
        if (!birth || !SameSecond(*birth, *created)) {
            return std::unexpected(Error{Error::kInvalidInput, kCreationTimeFixed, {}});
        }
    }
    return WriteFileTimestamps(handle, times[0], times[1], os);
}

std::expected<FileTimestamps, Error> ReadFileTimestamps(int handle, PosixApi& os) {
    if (handle < 0) return std::unexpected(NoHandle());
    const auto info =
        ReadStatx(os, handle, STATX_TYPE | STATX_MODE | STATX_UID | STATX_BTIME | STATX_MTIME | STATX_ATIME);
    if (!info) return std::unexpected(info.error());
    FileTimestamps stamps;
    stamps.isFolder = S_ISDIR(info->stx_mode);
    stamps.mode = info->stx_mode;
    stamps.owner = info->stx_uid;
    constexpr std::uint64_t kWriteFlags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    stamps.writeFlagsClear =
        (info->stx_attributes_mask & kWriteFlags) == kWriteFlags && (info->stx_attributes & kWriteFlags) == 0;
    if ((info->stx_mask & STATX_BTIME) != 0) stamps.created = ToTimespec(info->stx_btime);
    stamps.modified = ToTimespec(info->stx_mtime);
    stamps.accessed = ToTimespec(info->stx_atime);
    return stamps;
}

std::expected<void, Error> WriteFileTimestamps(int handle, const timespec& accessed, const timespec& modified,
                                               PosixApi& os) {
    if (handle < 0) return std::unexpected(NoHandle());
    // utimensat takes access first, modification second.
    struct timespec times[2] = {accessed, modified};
    if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec == UTIME_OMIT) return {};
    // FUSE mounts (exFAT cards, shares) take a change of one time alone as no
    // change at all and still say yes: the other one goes along as it stands.
    if (times[0].tv_nsec == UTIME_OMIT || times[1].tv_nsec == UTIME_OMIT) {
        const auto now = ReadStatx(os, handle, STATX_ATIME | STATX_MTIME);
        if (!now) return std::unexpected(now.error());
        if (times[0].tv_nsec == UTIME_OMIT) times[0] = ToTimespec(now->stx_atime);
        if (times[1].tv_nsec == UTIME_OMIT) times[1] = ToTimespec(now->stx_mtime);
    }
    if (os.Utimensat(handle, "", times, AT_EMPTY_PATH) != 0) {
        return std::unexpected(MakeSystemError(errno, {}, "无法设置文件时间"));
    }

    // The kernel silently clamps a time to what the file system can hold (ext4 with
    // small inodes: 1901 to 2038); such a write did not do what was asked. Times
    // that every file system holds need no second look.
    const auto holdable = [](const timespec& t) {
        return t.tv_nsec == UTIME_OMIT || (t.tv_sec >= kEveryFileSystemFrom && t.tv_sec < kEveryFileSystemUntil);
    };
    if (holdable(times[0]) && holdable(times[1])) return {};
    const auto stored = ReadStatx(os, handle, STATX_ATIME | STATX_MTIME);
    if (!stored) return std::unexpected(stored.error());
    const struct statx_timestamp* after[2] = {&stored->stx_atime, &stored->stx_mtime};
    for (int i = 0; i < 2; ++i) {
        if (times[i].tv_nsec == UTIME_OMIT) continue;
        if (std::llabs(after[i]->tv_sec - times[i].tv_sec) > kStorageTolerance) {
            // Not a time this file system can hold.
            return std::unexpected(MakeSystemError(EOVERFLOW, {}, "无法设置文件时间"));
        }
    }
    return {};
}

std::expected<void, Error> SetOwnTimes(const char* path, const struct timespec times[2], PosixApi& os) {
    struct stat own {};
    struct stat pointed {};
    const bool isLink = os.Lstat(path, &own) == 0 && S_ISLNK(own.st_mode);
    const bool link = isLink && os.Stat(path, &pointed) == 0;
    if (os.Utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) != 0) {
        // A link that points nowhere (yet) on such a file system: its time went
        // to no file, and the link keeps its own.
        const int error = isLink && !link && errno == ENOENT ? ENOTSUP : errno;
        return std::unexpected(MakeSystemError(error, path));
    }
    if (!link) return {};
    struct stat after {};
    if (os.Stat(path, &after) != 0 || after.st_dev != pointed.st_dev || after.st_ino != pointed.st_ino) return {};
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (same(after.st_mtim, pointed.st_mtim) && same(after.st_atim, pointed.st_atim)) return {};
    // The time went to the file the link points to: that file's own go back.
    const struct timespec back[2] = {pointed.st_atim, pointed.st_mtim};
    (void)os.Utimensat(AT_FDCWD, path, back, 0);
    return std::unexpected(MakeSystemError(ENOTSUP, path));
}

}  // namespace varnel
