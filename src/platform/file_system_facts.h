// What lasts about a mounted file system, for whatever recognises a file again
// later (an undo, the write journal's replay): whether its inode numbers last as
// long as the file, whether its device number lasts across a remount, and an
// identity of the file system that does: the UUID (or, without one, the label)
// udev names a block device's file system by, else its f_fsid, else the
// mount's type and source. FUSE file systems (exFAT and FAT sticks, SSH shares)
// hand out node numbers that change when the kernel forgets a file; btrfs and
// overlayfs get another anonymous device number at a remount; a card plugged in
// again may come back under another device node (sdb1, then sdc1).
// Looked up once per mount and kept while that mount is known to be the same:
// by the kernel's unique mount id (Linux 6.8 on) for the process, else (a mount
// id that a later mount may get again, with the same device number) only until
// the mount table changes, which one poll per look tells. Safe on any thread.
#pragma once

#include <cstdint>

#include <sys/stat.h>
#include <sys/statfs.h>

#include "platform/posix_api.h"

namespace varnel {

// The f_fsid of a statfs answer as one number; 0 where the file system gives none.
std::uint64_t FileSystemId(const struct statfs& info);

// Whether a file system of this statfs type keeps a file's inode number as long
// as the file lives: there, another number on the same file system is another
// file. Not so on FAT, exFAT, NTFS or anything through FUSE.
bool InodeNumbersLast(std::uint64_t type);

// What one mounted file system lets a later look tell about its files.
struct FileSystemFacts {
    // The file system's lasting identity as a small number of this process
    // (FileSystemKeyText tells it); 0: not known.
    std::uint16_t key = 0;
    bool inodeNumbersLast = true;
    // Only a file system on a block device (major number not 0) keeps its device
    // number; anonymous ones (btrfs, overlayfs, FUSE, tmpfs) may get another one
    // at every mount. Nor does one known by its UUID or label: its medium may be
    // plugged in again under another device.
    bool deviceNumberLasts = true;
};

// The facts of the file system the object of `info` lies on. `fd` is the object
// open (any descriptor; O_PATH will do), or -1 to open `path` relative to
// `folderFd` (O_PATH; `followLink`: through a symbolic link) when they are not
// known for that mount yet. Facts that cannot be read are the default ones: the
// numbers are trusted, as before anything was known of them.
FileSystemFacts FileSystemFactsOf(const struct statx& info, int fd, int folderFd, const char* path, bool followLink,
                                  PosixApi& os = SystemPosix());

// The text a key stands for ("" for 0 or one never given out).
std::string FileSystemKeyText(std::uint16_t key);

}  // namespace varnel
