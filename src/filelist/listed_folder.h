// What a folder of the list was when its rows were loaded, kept once per folder
// beside its text, so that a run acts on the folder the user listed and refuses
// whatever took its path since (another folder, a symbolic link to one). The
// numbers are trusted only as far as the file system keeps them
// (platform/file_system_facts.h): where inode numbers do not last, the folder is
// known by its file system, and by whether its path ended in a symbolic link.
#pragma once

#include <cstdint>
#include <string>

#include <sys/types.h>
#include <time.h>

#include "platform/posix_api.h"

namespace varnel {

struct ListedFolder {
    dev_t device = 0;
    ino_t inode = 0;
    timespec born{};
    std::uint16_t fileSystem = 0;  // FileSystemFacts::key; 0: not known
    bool known = false;            // read at load; an unknown folder is taken as a run finds it
    bool bornKnown = false;
    bool inodeNumbersLast = true;
    bool deviceNumberLasts = true;
    // Where inode numbers do not last: the folder's path ended in a symbolic link.
    bool reachedByLink = false;

    // The same reading (what the row store compares to keep one entry per folder).
    bool operator==(const ListedFolder& other) const;
};

// What the folder at `path` is now: read from `fd` when it is open (any
// descriptor of it), else from the path (links followed, as the rows' paths
// resolve). Not `known` when it cannot be read.
ListedFolder ReadListedFolder(int fd, const std::string& path, PosixApi& os = SystemPosix());

}  // namespace varnel
