/*
 * Makes a folder by first making its missing parents through recursion up to the nearest one that
 * exists. It also answers whether a path exists, where a final link counts as itself, or names a
 * folder, where links are followed. Every call goes through PosixApi so that tests can inject
 * failures.
 */
#include "platform/paths_on_disk.h"

#include <cerrno>

#include <sys/stat.h>

#include "utilities/path_routines.h"

namespace varnel {

std::expected<void, Error> EnsureDirectory(const std::string& path, mode_t mode, PosixApi& os) {
    if (path.empty() || path == "/") return {};
    struct stat info {};
    if (os.Stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(Error{ENOTDIR, "不是文件夹", path});
    }
    const std::string parent = GetParentOfPath(WithoutTrailingSlash(path));
    if (!parent.empty()) {
        // Parents are made outermost first, each with the same `mode`. The first failure is
        // returned unchanged, so its path is the parent that failed.
        if (auto made = EnsureDirectory(parent, mode, os); !made) return made;
    }
    if (os.Mkdir(path.c_str(), mode) == 0) return {};
    const int error = errno;
    // Made meanwhile by another program will do; a file put there will not.
    if (error == EEXIST && os.Stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(Error{ENOTDIR, "不是文件夹", path});
    }
    return std::unexpected(MakeSystemError(error, path, "无法创建文件夹"));
}

bool PathExists(const std::string& path, PosixApi& os) {
    struct stat info {};
    return os.Lstat(path.c_str(), &info) == 0;
}

bool FolderExists(const std::string& path, PosixApi& os) {
    struct stat info {};
    return os.Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace varnel
