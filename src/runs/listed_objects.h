// The objects a run acts on are the ones the user listed. Each row's folder is
// opened once for the rows of that folder that come in turn, held while they are
// worked, and checked to be the folder the list was loaded from: another folder
// at its path, or a symbolic link to one, fails its rows. A row's file is opened
// in its held folder as the list knew it: one listed as no symbolic link is never
// reached through a link put at its name since; one listed as a link is followed
// as before, by the tasks that act on what a link leads to. Work done through the
// held folder cannot be led elsewhere by a swap of its path while the run goes on.
// Used on the run's own thread.
#pragma once

#include <expected>
#include <string>

#include <sys/types.h>

#include "filelist/row_store.h"
#include "platform/file_reach.h"
#include "platform/owned_fd.h"
#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

class ListedObjects {
public:
    explicit ListedObjects(PosixApi& os = SystemPosix()) : m_os(os) {}
    ListedObjects(const ListedObjects&) = delete;
    ListedObjects& operator=(const ListedObjects&) = delete;

    // The held folder of the row at `place` (an O_PATH descriptor), opened and
    // checked when it is another folder than the last one asked for; fails with
    // FolderReplacedError when the folder at its path is not the one listed (a
    // folder whose identity was never read is taken as it is found).
    std::expected<int, Error> Folder(const RowPlace& place);

    // The row's own file opened in its held folder with `flags` (O_CLOEXEC is
    // added): a file listed as no link is opened without following a link at its
    // name (O_NOFOLLOW; with O_PATH a link opened so is refused too) and a link
    // there fails with ReplacedByLinkError; a listed link is followed.
    std::expected<OwnedFd, Error> OpenFile(const RowPlace& place, int flags, mode_t mode = 0);

    // Whether the row's folder path still leads to the folder held, for work that
    // goes by path beside it (the pieces a split makes next to its source): fails
    // with FolderReplacedError once another folder or a link took that path.
    std::expected<void, Error> StillAtPath(const RowPlace& place);

    // StillAtPath, and the row's name in it still names the file open as `fd`
    // (OpenFile's), for work that then goes by the row's path: a link put at the
    // name fails with ReplacedByLinkError, another file with
    // ChangedMeanwhileError.
    std::expected<void, Error> StillListed(const RowPlace& place, int fd);

    // The row's held folder as a path through the descriptor held
    // ("/proc/self/fd/N/"), for calls that take only a path: a swap of the
    // folder's own path cannot lead them elsewhere.
    std::expected<std::string, Error> HeldFolderPath(const RowPlace& place);

    // How work that goes by a path reaches the row's file: a file listed as no
    // link by its name in its held folder (FileReach::Held), a listed link by its
    // path, as before, while that leads to the folder held (StillAtPath). Lives
    // no longer than the folder held for the row.
    std::expected<FileReach, Error> Reach(const RowPlace& place);

    // Whether the row's name is to be taken without following a link at it.
    static bool RefusesLink(const RowPlace& place) { return !place.isFolder && place.link == ListedLink::No; }

private:
    PosixApi& m_os;
    std::string m_folder;  // the folder text held, "" for none
    ListedFolder m_listed;
    OwnedFd m_fd;
};

// OpenFile in the folder open as `folderFd` (a held one), for work handed to
// another thread.
std::expected<OwnedFd, Error> OpenListedFileAt(int folderFd, const RowPlace& place, int flags, mode_t mode = 0,
                                               PosixApi& os = SystemPosix());

// Whether the folder open as `fd` (at `path`) is the folder `listed` describes.
bool IsListedFolder(const ListedFolder& listed, int fd, const std::string& path, PosixApi& os = SystemPosix());

}  // namespace varnel
