#include "platform/file_times.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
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

bool ReadStatx(PosixApi& os, int handle, unsigned int mask, struct statx& out) {
    return os.Statx(handle, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, mask, &out) == 0 &&
           (out.stx_mask & mask & ~STATX_BTIME) == (mask & ~STATX_BTIME);
}

bool ToLocal(const struct statx_timestamp& stamp, std::optional<double>* out) {
    if (out == nullptr) return true;
    *out = UnixTimeToLocalOleDate(stamp.tv_sec);
    return out->has_value();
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

int OpenFileForTimes(const std::string& path, PosixApi& os) {
    const int fd = os.Open(path.c_str(), O_PATH | O_CLOEXEC, 0);
    return fd < 0 ? kInvalidFileHandle : fd;
}

int OpenFileForTimesAt(int folderFd, const std::string& name, PosixApi& os) {
    const int fd = os.Openat(folderFd, name.c_str(), O_PATH | O_CLOEXEC, 0);
    return fd < 0 ? kInvalidFileHandle : fd;
}

std::optional<std::string> PathOfHandle(int handle, PosixApi& os) {
    if (handle < 0) return std::nullopt;
    std::string path = "/proc/self/fd/" + std::to_string(handle);
    // Without /proc the name is missing, or names whatever a folder of that name
    // holds: only a path that leads to the very object open as `handle` will do.
    struct stat open {};
    struct stat reached {};
    if (os.Fstat(handle, &open) != 0 || os.Stat(path.c_str(), &reached) != 0) return std::nullopt;
    if (open.st_dev != reached.st_dev || open.st_ino != reached.st_ino) return std::nullopt;
    return path;
}

bool ReadFileTimes(int handle, std::optional<double>* created, std::optional<double>* modified,
                   std::optional<double>* accessed, PosixApi& os) {
    if (handle < 0) return false;
    struct statx info {};
    if (!ReadStatx(os, handle, STATX_BTIME | STATX_MTIME | STATX_ATIME, info)) return false;
    if (created != nullptr) {
        created->reset();
        if ((info.stx_mask & STATX_BTIME) != 0 && !ToLocal(info.stx_btime, created)) return false;
    }
    return ToLocal(info.stx_atime, accessed) && ToLocal(info.stx_mtime, modified);
}

bool WriteFileTimes(int handle, std::optional<double> created, std::optional<double> modified,
                    std::optional<double> accessed, PosixApi& os) {
    if (handle < 0) return false;
    // utimensat takes access first, modification second.
    struct timespec times[2] = {Omitted(), Omitted()};
    const std::optional<double>* asked[2] = {&accessed, &modified};
    for (int i = 0; i < 2; ++i) {
        if (!asked[i]->has_value()) continue;
        const auto instant = LocalOleDateToUnixTime(**asked[i]);
        if (!instant) return false;
        times[i] = {static_cast<time_t>(*instant), 0};
    }
    if (created.has_value()) {
        if (!LocalOleDateToUnixTime(*created)) return false;
        struct statx info {};
        if (!ReadStatx(os, handle, STATX_BTIME, info) || (info.stx_mask & STATX_BTIME) == 0) {
            return false;
        }
        // Compared as local times, as the caller read it, so that an unchanged value
        // written back in the repeated autumn hour still matches.
        const auto birth = UnixTimeToLocalOleDate(info.stx_btime.tv_sec);
        if (!birth || !SameSecond(*birth, *created)) return false;
    }
    return WriteFileTimestamps(handle, times[0], times[1], os);
}

std::optional<FileTimestamps> ReadFileTimestamps(int handle, PosixApi& os) {
    if (handle < 0) return std::nullopt;
    struct statx info {};
    if (!ReadStatx(os, handle, STATX_TYPE | STATX_MODE | STATX_UID | STATX_BTIME | STATX_MTIME | STATX_ATIME, info)) {
        return std::nullopt;
    }
    FileTimestamps stamps;
    stamps.isFolder = S_ISDIR(info.stx_mode);
    stamps.mode = info.stx_mode;
    stamps.owner = info.stx_uid;
    constexpr std::uint64_t kWriteFlags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    stamps.writeFlagsClear =
        (info.stx_attributes_mask & kWriteFlags) == kWriteFlags && (info.stx_attributes & kWriteFlags) == 0;
    if ((info.stx_mask & STATX_BTIME) != 0) stamps.created = ToTimespec(info.stx_btime);
    stamps.modified = ToTimespec(info.stx_mtime);
    stamps.accessed = ToTimespec(info.stx_atime);
    return stamps;
}

bool WriteFileTimestamps(int handle, const timespec& accessed, const timespec& modified, PosixApi& os) {
    if (handle < 0) return false;
    // utimensat takes access first, modification second.
    struct timespec times[2] = {accessed, modified};
    if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec == UTIME_OMIT) return true;
    // FUSE mounts (exFAT cards, shares) take a change of one time alone as no
    // change at all and still say yes: the other one goes along as it stands.
    if (times[0].tv_nsec == UTIME_OMIT || times[1].tv_nsec == UTIME_OMIT) {
        struct statx now {};
        if (!ReadStatx(os, handle, STATX_ATIME | STATX_MTIME, now)) return false;
        if (times[0].tv_nsec == UTIME_OMIT) times[0] = ToTimespec(now.stx_atime);
        if (times[1].tv_nsec == UTIME_OMIT) times[1] = ToTimespec(now.stx_mtime);
    }
    if (os.Utimensat(handle, "", times, AT_EMPTY_PATH) != 0) return false;

    // The kernel silently clamps a time to what the file system can hold (ext4 with
    // small inodes: 1901 to 2038); such a write did not do what was asked. Times
    // that every file system holds need no second look.
    const auto holdable = [](const timespec& t) {
        return t.tv_nsec == UTIME_OMIT || (t.tv_sec >= kEveryFileSystemFrom && t.tv_sec < kEveryFileSystemUntil);
    };
    if (holdable(times[0]) && holdable(times[1])) return true;
    struct statx stored {};
    if (!ReadStatx(os, handle, STATX_ATIME | STATX_MTIME, stored)) return false;
    const struct statx_timestamp* after[2] = {&stored.stx_atime, &stored.stx_mtime};
    for (int i = 0; i < 2; ++i) {
        if (times[i].tv_nsec == UTIME_OMIT) continue;
        if (std::llabs(after[i]->tv_sec - times[i].tv_sec) > kStorageTolerance) {
            errno = EOVERFLOW;  // not a time this file system can hold
            return false;
        }
    }
    return true;
}

void CloseFileHandle(int handle, PosixApi& os) {
    if (handle >= 0) os.Close(handle);
}

int SetOwnTimes(const char* path, const struct timespec times[2], PosixApi& os) {
    struct stat own {};
    struct stat pointed {};
    const bool isLink = os.Lstat(path, &own) == 0 && S_ISLNK(own.st_mode);
    const bool link = isLink && os.Stat(path, &pointed) == 0;
    if (os.Utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) != 0) {
        // A link that points nowhere (yet) on such a file system: its time went
        // to no file, and the link keeps its own.
        if (isLink && !link && errno == ENOENT) errno = ENOTSUP;
        return -1;
    }
    if (!link) return 0;
    struct stat after {};
    if (os.Stat(path, &after) != 0 || after.st_dev != pointed.st_dev || after.st_ino != pointed.st_ino) return 0;
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (same(after.st_mtim, pointed.st_mtim) && same(after.st_atim, pointed.st_atim)) return 0;
    // The time went to the file the link points to: that file's own go back.
    const struct timespec back[2] = {pointed.st_atim, pointed.st_mtim};
    (void)os.Utimensat(AT_FDCWD, path, back, 0);
    errno = ENOTSUP;
    return -1;
}

}  // namespace varnel
