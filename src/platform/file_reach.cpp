/*
 * Opens and examines a file either by its path, following links, or by its name inside a folder
 * descriptor the caller holds. When the folder is held, a link found at the name is refused and
 * never followed.
 */
#include "platform/file_reach.h"

#include <cerrno>

#include <fcntl.h>

#include "platform/file_change.h"
#include "platform/file_times.h"
#include "utilities/path_routines.h"

namespace varnel {

std::expected<FileReach, Error> FileReach::Held(int folder, std::string path, PosixApi& os) {
    auto held = PathOfHandle(folder, os);
    if (!held) return std::unexpected(MakeSystemError(held.error().code, path, "无法打开所在文件夹"));
    FileReach reach(std::move(path), folder);
    // Joins the held folder's path from PathOfHandle with the name; for the name "a.txt", through
    // ends in "/a.txt".
    reach.through = *held + "/" + reach.Name();
    return reach;
}

std::string FileReach::Name() const { return GetFileNameOfPath(path); }

std::expected<OwnedFd, Error> FileReach::Open(int flags, PosixApi& os, mode_t mode) const {
    if (IsHeld()) flags |= O_NOFOLLOW;
    const std::string name = IsHeld() ? Name() : std::string();
    OwnedFd fd(IsHeld() ? os.Openat(folder, name.c_str(), flags | O_CLOEXEC, mode)
                        : os.Open(path.c_str(), flags | O_CLOEXEC, mode),
               os);
    if (!fd.IsOpen()) {
        if (IsHeld() && errno == ELOOP) return std::unexpected(ReplacedByLinkError(path));
        return std::unexpected(MakeSystemError(errno, path, "无法打开文件"));
    }
    if (IsHeld() && (flags & O_PATH) != 0) {
        // O_PATH with O_NOFOLLOW opens a link itself.
        struct stat info {};
        if (os.Fstat(fd.Get(), &info) != 0) return std::unexpected(MakeSystemError(errno, path, "无法打开文件"));
        if (S_ISLNK(info.st_mode)) return std::unexpected(ReplacedByLinkError(path));
    }
    return fd;
}

int FileReach::Look(struct stat* out, PosixApi& os) const {
    if (!IsHeld()) return os.Stat(path.c_str(), out);
    // AT_SYMLINK_NOFOLLOW returns the status of a link itself, so callers can see S_ISLNK and
    // refuse it.
    return os.Fstatat(folder, Name().c_str(), out, AT_SYMLINK_NOFOLLOW);
}

}  // namespace varnel
