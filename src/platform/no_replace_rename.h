// Renaming that never replaces what is there, on every file system the desktop
// mounts: the kernel's no-replace flag where the file system takes it; where it is
// refused (FUSE, network shares), a hard link and an unlink; where links are
// refused (exFAT and FAT through FUSE), the target name claimed exclusively
// first and the source renamed over that claim, its times put back where the
// file system stamped the rename on it; a file whose link the server fails
// (rclone answers EIO, and may write a claim after the rename over it) and a
// folder the file system will not put over a claimed empty folder (rclone) by a
// plain rename right after a look that the name is free. Also which metadata
// refusals only say that a file system cannot hold the value. Safe on any thread.
#pragma once

#include <expected>
#include <string>

#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// Puts `from` at `to` unless `to` exists. A failure's code is the errno (EEXIST
// for a taken name; a case-insensitive file system also says EEXIST for `from`
// itself under another spelling), its path `to`, its message the system's reason
// alone: a caller words what failed itself. A failed call leaves both names as
// they were. The error is built only on a failure: a success costs no more than
// the system calls (a run makes a hundred thousand of them).
std::expected<void, Error> RenameNoReplace(const char* from, const char* to, PosixApi& os = SystemPosix());

// The same with each name looked up in a folder the caller holds open: `from` in
// `fromDirFd`, `to` in `toDirFd` (AT_FDCWD: as a path). The kernel's no-replace
// flag through the held folders, so that a folder's path swapped meanwhile (for a
// link to another folder) cannot lead the rename elsewhere. Where the file system
// refuses that flag (FUSE, network shares), the paths `fromPath` and `toPath` the
// names stand for take the other roads above. Errors as RenameNoReplace's, on
// `toPath`.
std::expected<void, Error> RenameNoReplaceAt(int fromDirFd, const char* from, int toDirFd, const char* to,
                                             const std::string& fromPath, const std::string& toPath,
                                             PosixApi& os = SystemPosix());

// Whether a failed link(2) says only that this road is closed: the file system
// offers no (more) hard links (exFAT and FAT say EPERM, others ENOSYS, ENOTSUP or
// EMLINK) or its server fails the call (rclone answers EIO). False where the
// failure answers for the names themselves (taken, missing, not allowed, no
// room), which any other road would answer too.
bool HardLinksRefused(int error);

// Whether a refused owner, mode, time or extended attribute on an object this
// program has just made means only that its file system cannot hold the value
// (no owners: EPERM; no such call: ENOSYS; ENOTSUP/EOPNOTSUPP), as `cp -a` and
// `mv` take it: the copy or rewrite goes on without it.
bool MetadataNotHeld(int error);

}  // namespace varnel
