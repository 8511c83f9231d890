// Reading the entries of an open folder, the one way every listing in the program
// does it: "." and ".." left out, the folder closed on every path, and a listing
// cut short by a read error told apart from one that reached its end (so a walk
// names the folder it could not finish, and a delete gives the real reason rather
// than "folder not empty").
#pragma once

#include <cerrno>
#include <expected>
#include <utility>

#include <dirent.h>
#include <fcntl.h>

#include "platform/owned_fd.h"
#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// Calls visit(entry, folderFd) for each entry of the folder open as `folder`
// (taken over and closed here) until visit returns false; folderFd is the
// listing's descriptor, open while it runs, for *at calls on the entry's name.
// Done when the listing reached its end or visit stopped it; otherwise the
// failure (the entries read before it were visited), its code the errno and its
// message the system's reason. It names no path: the listing knows only a
// descriptor, and the caller words its failure with the folder's path.
template <typename Visit>
std::expected<void, Error> ForEachFolderEntry(OwnedFd folder, PosixApi& os, Visit&& visit) {
    if (!folder.IsOpen()) return std::unexpected(MakeSystemError(EBADF, {}));
    DIR* dir = os.Fdopendir(folder.Get());
    if (dir == nullptr) {
        // `folder` still owns the descriptor and closes it silently.
        return std::unexpected(MakeSystemError(errno, {}));
    }
    const int folderFd = folder.Release();  // the listing owns it now
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = os.Readdir(dir);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (!visit(*entry, folderFd)) break;
    }
    os.Closedir(dir);
    if (error != 0) return std::unexpected(MakeSystemError(error, {}));
    return {};
}

// The same for a folder the caller keeps open: the listing reads a descriptor of
// its own (opened again from `folderFd`), so the caller's stays usable after it.
template <typename Visit>
std::expected<void, Error> ForEachFolderEntryOf(int folderFd, PosixApi& os, Visit&& visit) {
    OwnedFd listFd(os.Openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), os);
    if (!listFd.IsOpen()) return std::unexpected(MakeSystemError(errno, {}));
    return ForEachFolderEntry(std::move(listFd), os, visit);
}

// What an entry is, for listings that show folders: a symbolic link to a folder
// counts as a folder (it is shown as one and never entered). The entry's own type
// is trusted; only a file system that gives none, or a link, is asked.
struct EntryKind {
    bool isFolder = false;
    bool isLink = false;
};
EntryKind KindOfEntry(const dirent& entry, int folderFd, PosixApi& os);

}  // namespace varnel
