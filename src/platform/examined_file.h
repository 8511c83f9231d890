// Whether a file is still as a writer examined it, the one rule every writer of a
// user's file keeps before its write: the same object, size, modification and
// change time. Where a file system may move a file's times without its bytes
// changing (a cloud drive's write cache stamps the time of its upload on a file a
// while after its writer closed it; anything served by a program whose inode
// numbers do not last), times alone tell nothing: there a file whose times alone
// moved is still the one examined while it holds exactly the bytes examined. Its
// inode number tells nothing there either: the kernel may forget a file nothing
// holds open and show it under another number at the next look. Another size,
// type or device, or other bytes are another program's change.
// Safe on any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// What a writer examined: the file's status and, where its times may move alone,
// the digest of the bytes it held then (empty elsewhere, and where they could not
// be read while the status stayed).
struct ExaminedFile {
    ExaminedFile() = default;
    // The status alone: times that moved are a change, as on any local disk.
    ExaminedFile(const struct stat& found) : status(found) {}

    struct stat status {};
    std::string digest;
};

// Whether the file system of the open file `fd` may move a file's times without
// its bytes changing: one whose inode numbers do not last (FUSE and the like).
// False where that cannot be read: the times are then trusted.
bool TimesMayMoveAlone(int fd, PosixApi& os = SystemPosix());

// The file open as `fd` examined: its status, and where TimesMayMoveAlone, the
// digest of its bytes, read while its status stayed as it was. The digest is left
// out where the status moved during the read (each try): the times then count.
std::expected<ExaminedFile, Error> ExamineOpenFile(int fd, const std::string& path, PosixApi& os = SystemPosix());

// The same for the file at `path` (a link followed).
bool TimesMayMoveAloneAt(const std::string& path, PosixApi& os = SystemPosix());

// The file of status `status` at `path` whose whole content `bytes` a writer read:
// with their digest where TimesMayMoveAloneAt.
ExaminedFile ExaminedContent(const struct stat& status, std::string_view bytes, const std::string& path,
                             PosixApi& os = SystemPosix());

// Whether the file at `path` (a link followed), whose status is `now`, is still as
// examined: the same status; or, with a digest examined, the same device, type
// and size, only the times and inode number moved, and exactly the bytes
// examined.
bool StillAsExamined(const ExaminedFile& examined, const struct stat& now, const std::string& path,
                     PosixApi& os = SystemPosix());

}  // namespace varnel
