/*
 * Builds the lines of a starter script: one xdg-open line per path, with relative paths written
 * from "./" and an empty path as "."; the header, with an optional step to the mount root; and a
 * path cut down to what follows its mount point, which is found by climbing parent folders while
 * they keep the path's device number.
 */
#include "filetasks/starter_script.h"

#include <sys/stat.h>

#include "utilities/path_routines.h"

namespace varnel {

std::string FormatStarterLine(std::string_view path) {
    if (path.starts_with('/')) return "xdg-open " + QuoteShellWord(path);
    return "xdg-open " + QuoteShellWord(path.empty() ? std::string(".") : "./" + std::string(path));
}

std::string StarterScriptHeader(bool relativePaths) {
    std::string header(kStarterScriptHeader);
    if (relativePaths) header += kStarterScriptToMountRoot;
    return header;
}

std::string PathRelativeToMountPoint(const std::string& path, PosixApi& os) {
    struct stat info {};
    if (os.Lstat(path.c_str(), &info) != 0) return path;
    std::string mount = path;
    // Up the folders while they stay on the path's own file system.
    for (std::string parent = GetParentOfPath(mount); !parent.empty(); parent = GetParentOfPath(mount)) {
        struct stat up {};
        if (os.Stat(parent.c_str(), &up) != 0 || up.st_dev != info.st_dev) break;
        mount = parent;
    }
    struct stat root {};
    if (GetParentOfPath(mount).empty() && os.Stat("/", &root) == 0 && root.st_dev == info.st_dev) mount = "/";
    if (mount == "/") return path.substr(1);
    if (mount == path) return {};
    // The mount and its slash are cut off; e.g. with mount "/media/x", "/media/x/docs/a.txt" gives
    // "docs/a.txt", and with mount "/" the leading slash alone goes.
    return path.substr(mount.size() + 1);
}

}  // namespace varnel
