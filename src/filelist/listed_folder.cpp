/*
 * Takes a reading of a folder with statx and compares two readings. A failed statx or a target
 * that is not a directory gives the default reading, with known false. Otherwise it keeps the
 * device, the inode, the birth time when one is reported, and the file-system facts. lstat runs
 * only where inode numbers do not last.
 */
#include "filelist/listed_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/file_system_facts.h"
#include "utilities/path_routines.h"

namespace varnel {

// Birth times count only when both readings have one. Two readings without one are equal whatever
// their born fields hold.
bool ListedFolder::operator==(const ListedFolder& other) const {
    return known == other.known && device == other.device && inode == other.inode && bornKnown == other.bornKnown &&
           (!bornKnown || (born.tv_sec == other.born.tv_sec && born.tv_nsec == other.born.tv_nsec)) &&
           fileSystem == other.fileSystem && reachedByLink == other.reachedByLink;
}

ListedFolder ReadListedFolder(int fd, const std::string& path, PosixApi& os) {
    ListedFolder folder;
    struct statx info {};
    constexpr unsigned int kFields = STATX_TYPE | STATX_INO | STATX_BTIME | STATX_MNT_ID;
    const bool open = fd >= 0;
    if (os.Statx(open ? fd : AT_FDCWD, open ? "" : path.c_str(), open ? AT_EMPTY_PATH : 0, kFields, &info) != 0 ||
        !S_ISDIR(info.stx_mode)) {
        return folder;
    }
    folder.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    folder.inode = info.stx_ino;
    if (info.stx_mask & STATX_BTIME) {
        folder.bornKnown = true;
        folder.born = timespec{info.stx_btime.tv_sec, info.stx_btime.tv_nsec};
    }
    const FileSystemFacts facts = FileSystemFactsOf(info, fd, AT_FDCWD, path.c_str(), true, os);
    folder.fileSystem = facts.key;
    folder.inodeNumbersLast = facts.inodeNumbersLast;
    folder.deviceNumberLasts = facts.deviceNumberLasts;
    // Where the numbers tell nothing, a path that ends in a link now and did not
    // then (or the other way) is still another folder.
    if (!facts.inodeNumbersLast) {
        struct stat own {};
        // The trailing slash is dropped because lstat on a path ending in a slash resolves a link
        // to its target.
        const std::string bare = WithoutTrailingSlash(path);
        folder.reachedByLink = os.Lstat(bare.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    }
    folder.known = true;
    return folder;
}

}  // namespace varnel
