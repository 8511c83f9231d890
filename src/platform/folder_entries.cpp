/*
 * Classifies a folder entry, calling fstatat only when the entry carries no type or is a link.
 */
#include "platform/folder_entries.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace varnel {

EntryKind KindOfEntry(const dirent& entry, int folderFd, PosixApi& os) {
    EntryKind kind{entry.d_type == DT_DIR, entry.d_type == DT_LNK};
    struct stat info {};
    if (entry.d_type == DT_UNKNOWN && os.Fstatat(folderFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        kind.isLink = S_ISLNK(info.st_mode);
        kind.isFolder = S_ISDIR(info.st_mode);
    }
    // Follows the link: one that points nowhere, or to something other than a folder, is not
    // counted as a folder.
    if (kind.isLink) kind.isFolder = os.Fstatat(folderFd, entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    return kind;
}

}  // namespace varnel
