// The three time stamps of a file (created, modified, accessed), as local
// date-times (OLE day counts in the system time zone, whole seconds) or exactly as
// the file system holds them, read and written through one handle that closes
// itself. The handle pins the file without opening it for reading or writing, so
// folders and read-only files work like any file. Safe on any thread; failures
// show only in the results.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <time.h>

#include "platform/owned_fd.h"
#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// Follows a symbolic link. The error holds open's errno and the path.
std::expected<OwnedFd, Error> OpenFileForTimes(const std::string& path, PosixApi& os = SystemPosix());
// The same for `name` in the folder open as `folderFd`: a run over the files of one
// folder looks the folder's path up once, not once per file. The error names `name`.
std::expected<OwnedFd, Error> OpenFileForTimesAt(int folderFd, const std::string& name, PosixApi& os = SystemPosix());

// A path that reaches exactly the object of `handle`, whatever its names are now,
// for the calls that take a path but no O_PATH descriptor (chmod, the extended
// attribute calls): "/proc/self/fd/N". An error when /proc is not mounted here or
// that path does not lead to the handle's object; the caller then leaves the
// object alone rather than act on a path another object could take meanwhile.
std::expected<std::string, Error> PathOfHandle(int handle, PosixApi& os = SystemPosix());

// Why a time was refused where no system call failed.
inline constexpr const char* kTimeOutOfRange = "时间超出范围";
inline constexpr const char* kCreationTimeFixed = "无法更改创建时间";

// The three times as local date-times, milliseconds dropped.
struct LocalFileTimes {
    std::optional<double> created;  // nothing where the file system records none
    double modified = 0;
    double accessed = 0;
};
// An error when the times cannot be read (as ReadFileTimestamps says) or one is no
// local date-time (Error::kConversion, kTimeOutOfRange). A file system that records
// no creation time is not a failure.
std::expected<LocalFileTimes, Error> ReadFileTimes(int handle, PosixApi& os = SystemPosix());

// Sets the times that are given (milliseconds written as 0) and leaves the others as
// they are. Every value is converted before anything is written: a value out of range
// writes nothing (kTimeOutOfRange). Linux cannot set a creation time: asking for one
// writes nothing and fails (kCreationTimeFixed; the errno where it cannot be read,
// ENOTSUP where the file system records none), unless it equals the file's creation
// time to the second. A value the file system cannot store fails as
// WriteFileTimestamps says (EOVERFLOW), as does a failed system call (its errno).
std::expected<void, Error> WriteFileTimes(int handle, std::optional<double> created, std::optional<double> modified,
                                          std::optional<double> accessed, PosixApi& os = SystemPosix());

// The times exactly as the file system holds them, to the nanosecond.
struct FileTimestamps {
    std::optional<timespec> created;  // nothing where the file system records none
    timespec modified{};
    timespec accessed{};
    bool isFolder = false;
    mode_t mode = 0;  // type and permission bits, as a status call gives them
    uid_t owner = 0;
    // The status reported neither the immutable nor the append-only flag, and the
    // file system reports them.
    bool writeFlagsClear = false;
};
// The error holds statx's errno, or ENOTSUP where the file system does not give
// every field asked for.
std::expected<FileTimestamps, Error> ReadFileTimestamps(int handle, PosixApi& os = SystemPosix());

// Sets the access and modification times exactly as given; a time whose tv_nsec is
// UTIME_OMIT is left as it is. The error holds the errno of the call that failed, or
// EOVERFLOW when the file system stored something else (it clamps a time to its own
// range).
std::expected<void, Error> WriteFileTimestamps(int handle, const timespec& accessed, const timespec& modified,
                                               PosixApi& os = SystemPosix());

// Puts back the access time `before` (a status of the file at `path`) held, where
// the file is still the one `before` saw (device, inode, size and modification
// time) and only its access time moved: reading a file moves it (relatime), and a
// step that read a file and then left it as it was leaves no trace. A file system
// that refuses the time keeps the one it has.
void PutBackAccessTime(const std::string& path, const struct stat& before, PosixApi& os = SystemPosix());
// The same for the file open as `fd` (for reading or writing): the very object
// read, whatever its name leads to now.
void PutBackAccessTime(int fd, const struct stat& before, PosixApi& os = SystemPosix());

// Sets the access and modification times of the object at `path` itself, a
// symbolic link not followed, as utimensat(2) with AT_SYMLINK_NOFOLLOW does. Some
// file systems (sshfs) apply a time set on a link to the file it points to; a
// link's target is read before and after, and where its times moved they are put
// back and the call fails with ENOTSUP: the link keeps the times it has, as a
// file system that holds no times of links. The error holds the errno and `path`.
std::expected<void, Error> SetOwnTimes(const char* path, const struct timespec times[2], PosixApi& os = SystemPosix());

}  // namespace varnel
