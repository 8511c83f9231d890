// Renaming that never replaces what is there, on every file system the desktop
// mounts: the kernel's no-replace flag where the file system takes it; where it is
// refused (FUSE, network shares), a hard link and an unlink; where links are
// refused too (exFAT and FAT through FUSE), the target name claimed exclusively
// first and the source renamed over that claim, its times put back where the file
// system stamped the rename on it. Also which metadata refusals only
// say that a file system cannot hold the value. Safe on any thread.
#pragma once

#include "platform/posix_api.h"

namespace varnel {

// Puts `from` at `to` unless `to` exists: 0, or -1 with errno (EEXIST for a taken
// name; a case-insensitive file system also says EEXIST for `from` itself under
// another spelling). A failed call leaves both names as they were.
int RenameNoReplace(const char* from, const char* to, PosixApi& os = SystemPosix());

// Whether link(2) refused because the file system offers no (more) hard links:
// exFAT and FAT say EPERM, others ENOSYS or ENOTSUP.
bool HardLinksRefused(int error);

// Whether a refused owner, mode, time or extended attribute on an object this
// program has just made means only that its file system cannot hold the value
// (no owners: EPERM; no such call: ENOSYS; ENOTSUP/EOPNOTSUPP), as `cp -a` and
// `mv` take it: the copy or rewrite goes on without it.
bool MetadataNotHeld(int error);

}  // namespace varnel
