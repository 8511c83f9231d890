/*
 * Deletes trees through descriptors. DeletePathTree and DeleteKnownFolderTree open the top folder
 * without following links, and EmptyFolder lists each folder's names, removes files and links by
 * name, and opens subfolders relative to their parent, emptying them depth-first before removing
 * them. The top folder's device is carried down, so a subfolder on another device stops the
 * deletion with EXDEV. The first failing step ends the walk and is returned with the path it
 * concerns.
 */
#include "platform/delete_tree.h"

#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>

#include "platform/folder_entries.h"
#include "platform/owned_fd.h"

namespace varnel {

namespace {

constexpr const char* kDeleteFailed = "删除失败";

// Empties the open folder `fd` (on device `device`), then closes it.
std::expected<void, Error> EmptyFolder(OwnedFd fd, dev_t device, const std::string& folder, PosixApi& os) {
    // The names are read first: removing entries while reading may skip some. A
    // listing cut short removes nothing and gives its own reason.
    std::vector<std::string> names;
    const auto listed = ForEachFolderEntryOf(fd.Get(), os, [&names](const dirent& entry, int) {
        names.emplace_back(entry.d_name);
        return true;
    });
    if (!listed) return std::unexpected(MakeSystemError(listed.error().code, folder, kDeleteFailed));
    const int dirFd = fd.Get();
    // Starts as success, so an empty folder, or one whose names are all removed, returns success.
    std::expected<void, Error> result;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW: a link is seen as a link and goes to the plain unlink below, never
        // into what it leads to.
        if (os.Fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            result = std::unexpected(MakeSystemError(errno, path, kDeleteFailed));
            break;
        }
        if (S_ISDIR(info.st_mode)) {
            // st_dev differs on a folder mounted here: a mount point at folder/media stops the
            // walk with EXDEV, and what was removed before it stays removed.
            if (info.st_dev != device) {
                result = std::unexpected(MakeSystemError(EXDEV, path, kDeleteFailed));
                break;
            }
            OwnedFd child(os.Openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0), os);
            if (!child.IsOpen()) {
                result = std::unexpected(MakeSystemError(errno, path, kDeleteFailed));
                break;
            }
            // The child's descriptor moves into the call and is closed when it returns, before the
            // now-empty folder is removed by name. For "a" holding "b/c", c goes first, then b.
            result = EmptyFolder(std::move(child), device, path, os);
            if (!result) break;
            if (os.Unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
                result = std::unexpected(MakeSystemError(errno, path, kDeleteFailed));
                break;
            }
        } else if (os.Unlinkat(dirFd, name.c_str(), 0) != 0) {
            result = std::unexpected(MakeSystemError(errno, path, kDeleteFailed));
            break;
        }
    }
    return result;
}

}  // namespace

std::expected<void, Error> DeletePathTree(const std::string& path, PosixApi& os) {
    struct stat info {};
    // Lstat: a link at path counts as a non-folder and is unlinked itself.
    if (os.Lstat(path.c_str(), &info) != 0) {
        return std::unexpected(MakeSystemError(errno, path, kDeleteFailed));
    }
    if (!S_ISDIR(info.st_mode)) {
        if (os.Unlink(path.c_str()) != 0) {
            return std::unexpected(MakeSystemError(errno, path, kDeleteFailed));
        }
        return {};
    }
    // O_NOFOLLOW and O_DIRECTORY fail the open if a link or a non-folder has taken the name since
    // the Lstat.
    OwnedFd fd(os.Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0), os);
    if (!fd.IsOpen()) return std::unexpected(MakeSystemError(errno, path, kDeleteFailed));
    // The descriptor moves into EmptyFolder and is closed there before the folder is removed by
    // its path.
    if (auto emptied = EmptyFolder(std::move(fd), info.st_dev, path, os); !emptied) return emptied;
    if (os.Unlinkat(AT_FDCWD, path.c_str(), AT_REMOVEDIR) != 0) {
        return std::unexpected(MakeSystemError(errno, path, kDeleteFailed));
    }
    return {};
}

std::expected<bool, Error> DeleteKnownFolderTree(const std::string& path,
                                                 const std::function<bool(int fd, const struct stat&)>& isIt,
                                                 PosixApi& os) {
    // Opened first and examined through fstat on that descriptor, so isIt judges the very folder
    // that is then emptied.
    OwnedFd fd(os.Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0), os);
    if (!fd.IsOpen()) {
        // Nothing there, a file, or a link: not the folder.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return false;
        return std::unexpected(MakeSystemError(errno, path, kDeleteFailed));
    }
    struct stat info {};
    if (os.Fstat(fd.Get(), &info) != 0) return std::unexpected(MakeSystemError(errno, path, kDeleteFailed));
    if (!S_ISDIR(info.st_mode) || !isIt(fd.Get(), info)) return false;
    if (auto emptied = EmptyFolder(std::move(fd), info.st_dev, path, os); !emptied) {
        return std::unexpected(emptied.error());
    }
    // ENOENT here means something else removed the empty folder meanwhile; it still counts as
    // deleted.
    if (os.Unlinkat(AT_FDCWD, path.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return std::unexpected(MakeSystemError(errno, path, kDeleteFailed));
    }
    return true;
}

}  // namespace varnel
