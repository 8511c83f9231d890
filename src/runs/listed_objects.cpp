/*
 * Holds open, for a run, the folder of the rows being worked and checks it against the identity
 * read when the list was loaded, then opens or checks each row's file through that held folder.
 * Folder keeps one descriptor with its path text and listed description, and OpenFile,
 * StillAtPath, StillListed, Reach and HeldFolderPath all start from it. So a row in another folder
 * drops the one held and opens its own. StillAtPath reopens the path to compare it with what is
 * held, and StillListed then checks that the row's name still names the open file.
 */
#include "runs/listed_objects.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_change.h"
#include "platform/file_reach.h"
#include "platform/file_times.h"
#include "undo/undo_record.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// The birth time is copied only when it was read, and the identity is always marked as a folder,
// since only folders are compared here.
PathIdentity IdentityOf(const ListedFolder& listed) {
    PathIdentity identity;
    identity.device = listed.device;
    identity.inode = listed.inode;
    if (listed.bornKnown) identity.born = listed.born;
    identity.known = listed.known;
    identity.isFolder = true;
    identity.inodeNumbersLast = listed.inodeNumbersLast;
    identity.deviceNumberLasts = listed.deviceNumberLasts;
    identity.fileSystem = listed.fileSystem;
    return identity;
}

}  // namespace

bool IsListedFolder(const ListedFolder& listed, int fd, const std::string& path, PosixApi& os) {
    // A folder whose identity was never read is accepted as found.
    if (!listed.known) return true;
    const auto now = ReadOpenIdentity(fd, os);
    if (!now || !IsSameObject(IdentityOf(listed), *now)) return false;
    // When both readings say inode numbers last, IsSameObject has settled it; otherwise whether
    // the path ends in a link must match too.
    if (listed.inodeNumbersLast && now->inodeNumbersLast) return true;
    // The numbers tell nothing: a path that ends in a link now and did not then,
    // or the other way, names another folder.
    struct stat own {};
    const std::string bare = WithoutTrailingSlash(path);
    // An Lstat that fails counts as not reached through a link.
    const bool reachedByLink = os.Lstat(bare.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    return reachedByLink == listed.reachedByLink;
}

std::expected<int, Error> ListedObjects::Folder(const RowPlace& place) {
    // A hit needs both the same folder text and the same listed description; otherwise the held
    // descriptor is dropped first, so a failed open leaves nothing held.
    if (m_fd.IsOpen() && place.folder == m_folder && place.listedFolder == m_listed) return m_fd.Get();
    m_fd = OwnedFd();
    m_folder.clear();
    OwnedFd fd(m_os.Open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0), m_os);
    if (!fd.IsOpen()) {
        // A folder gone, or something else at its path, after it was listed.
        if (place.listedFolder.known && (errno == ENOTDIR || errno == ENOENT)) {
            return std::unexpected(FolderReplacedError(place.Path()));
        }
        return std::unexpected(MakeSystemError(errno, place.Path(), "无法打开所在文件夹"));
    }
    if (!IsListedFolder(place.listedFolder, fd.Get(), place.folder, m_os)) {
        return std::unexpected(FolderReplacedError(place.Path()));
    }
    m_fd = std::move(fd);
    m_folder = place.folder;
    m_listed = place.listedFolder;
    return m_fd.Get();
}

std::expected<OwnedFd, Error> OpenListedFileAt(int folderFd, const RowPlace& place, int flags, mode_t mode,
                                               PosixApi& os) {
    // Files listed as no link go through FileReach, which does not follow a link at the name;
    // listed links and folders are opened following one.
    if (ListedObjects::RefusesLink(place)) return FileReach(place.Path(), folderFd).Open(flags, os, mode);
    OwnedFd fd(os.Openat(folderFd, place.name.c_str(), flags | O_CLOEXEC, mode), os);
    if (!fd.IsOpen()) return std::unexpected(MakeSystemError(errno, place.Path(), "无法打开文件"));
    return fd;
}

std::expected<OwnedFd, Error> ListedObjects::OpenFile(const RowPlace& place, int flags, mode_t mode) {
    const auto folder = Folder(place);
    if (!folder) return std::unexpected(folder.error());
    return OpenListedFileAt(*folder, place, flags, mode, m_os);
}

std::expected<void, Error> ListedObjects::StillAtPath(const RowPlace& place) {
    const auto folder = Folder(place);
    if (!folder) return std::unexpected(folder.error());
    // Opened afresh, so the comparison sees what the path leads to now rather than the cached
    // descriptor.
    const OwnedFd now(m_os.Open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0), m_os);
    if (!now.IsOpen()) {
        if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(FolderReplacedError(place.Path()));
        return std::unexpected(MakeSystemError(errno, place.Path(), "无法打开所在文件夹"));
    }
    struct stat held {};
    struct stat found {};
    if (m_os.Fstat(*folder, &held) != 0 || m_os.Fstat(now.Get(), &found) != 0) {
        return std::unexpected(MakeSystemError(errno, place.Path(), "无法读取文件夹信息"));
    }
    if (held.st_dev != found.st_dev || held.st_ino != found.st_ino) {
        return std::unexpected(FolderReplacedError(place.Path()));
    }
    return {};
}

std::expected<void, Error> ListedObjects::StillListed(const RowPlace& place, int fd) {
    if (auto still = StillAtPath(place); !still) return still;
    // StillAtPath has just succeeded, so this returns the cached descriptor without reopening.
    const auto folder = Folder(place);
    if (!folder) return std::unexpected(folder.error());
    struct stat open {};
    struct stat named {};
    if (m_os.Fstat(fd, &open) != 0) return std::unexpected(MakeSystemError(errno, place.Path(), "无法读取文件信息"));
    // A listed link is stat'ed through, so `named` is its target; ReplacedByLinkError can thus
    // arise only for rows that refuse links.
    const int follow = RefusesLink(place) ? AT_SYMLINK_NOFOLLOW : 0;
    if (m_os.Fstatat(*folder, place.name.c_str(), &named, follow) != 0) {
        return std::unexpected(MakeSystemError(errno, place.Path(), "无法读取文件信息"));
    }
    if (named.st_dev == open.st_dev && named.st_ino == open.st_ino) return {};
    if (S_ISLNK(named.st_mode)) return std::unexpected(ReplacedByLinkError(place.Path()));
    return std::unexpected(ChangedMeanwhileError(place.Path()));
}

std::expected<FileReach, Error> ListedObjects::Reach(const RowPlace& place) {
    // A listed link is reached by its path, so only the folder path is checked against the one
    // held.
    if (!RefusesLink(place)) {
        if (auto still = StillAtPath(place); !still) return std::unexpected(still.error());
        return FileReach(place.Path());
    }
    const auto folder = Folder(place);
    if (!folder) return std::unexpected(folder.error());
    return FileReach::Held(*folder, place.Path(), m_os);
}

std::expected<std::string, Error> ListedObjects::HeldFolderPath(const RowPlace& place) {
    const auto folder = Folder(place);
    if (!folder) return std::unexpected(folder.error());
    auto path = PathOfHandle(*folder, m_os);
    if (!path) return std::unexpected(MakeSystemError(path.error().code, place.Path(), "无法打开所在文件夹"));
    // The trailing "/" lets callers append the row's name directly.
    return *path + "/";
}

}  // namespace varnel
