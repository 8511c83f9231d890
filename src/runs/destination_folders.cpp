#include "runs/destination_folders.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "utilities/path_routines.h"

namespace varnel {

Error DestinationReplacedError(const std::string& folder) {
    return Error{Error::kChangedMeanwhile, "目标文件夹已被替换", folder};
}

Error ForeignLinkInPathError(const std::string& folder) {
    return Error{Error::kChangedMeanwhile, "目标文件夹路径中含有其他用户的链接", folder};
}

bool DestinationFolders::HasForeignLink(const std::string& folder) {
    // Each level below the root, looked at itself: a link in a folder others can
    // write (group or everyone) whose owner is neither this user nor the owner
    // of that folder was put there by one of those others.
    std::string path;
    struct stat parent {};
    if (m_os.Lstat("/", &parent) != 0) return false;
    const std::string bare = WithoutTrailingSlash(folder);
    for (const std::string_view part : SplitAtSeparator(bare, "/")) {
        if (part.empty()) continue;
        path.append("/").append(part);
        struct stat level {};
        if (m_os.Lstat(path.c_str(), &level) != 0) return false;  // the open says why
        const bool othersWrite = (parent.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (S_ISLNK(level.st_mode) && othersWrite && level.st_uid != m_os.Getuid() && level.st_uid != parent.st_uid) {
            return true;
        }
        // What the level leads to holds the next one.
        if (S_ISLNK(level.st_mode) && m_os.Stat(path.c_str(), &level) != 0) return false;
        parent = level;
    }
    return false;
}

std::expected<int, Error> DestinationFolders::Hold(const std::string& folder) {
    const std::string key = WithTrailingSlash(folder);
    const auto found = m_held.find(key);
    if (found == m_held.end()) {
        if (HasForeignLink(key)) return std::unexpected(ForeignLinkInPathError(WithoutTrailingSlash(folder)));
        Held held;
        held.fd = OwnedFd(m_os.Open(key.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0), m_os);
        struct stat info {};
        if (!held.fd.IsOpen() || m_os.Fstat(held.fd.Get(), &info) != 0) {
            return std::unexpected(MakeSystemError(errno, WithoutTrailingSlash(folder), "无法打开文件夹"));
        }
        held.device = info.st_dev;
        held.inode = info.st_ino;
        const int fd = held.fd.Get();
        m_held.emplace(key, std::move(held));
        return fd;
    }
    Held& held = found->second;
    if (!held.replaced) {
        // The path looked up afresh, every level of it, as the row's work will.
        const OwnedFd now(m_os.Open(key.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0), m_os);
        struct stat info {};
        held.replaced = !now.IsOpen() || m_os.Fstat(now.Get(), &info) != 0 || info.st_dev != held.device ||
                        info.st_ino != held.inode;
    }
    if (held.replaced) return std::unexpected(DestinationReplacedError(WithoutTrailingSlash(folder)));
    return held.fd.Get();
}

}  // namespace varnel
