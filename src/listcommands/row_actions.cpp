/*
 * Carries out one list action on one row's path and supplies the prompts and checks around it.
 * RunRowAction picks the work by action: true comes from move, delete, recycle and RemoveFromList,
 * false from open, open-folder, copy and shortcut. Delete and recycle pass CheckPathMayBeDeleted
 * first, which refuses the root and, for folders, the home folder, listed system folders and mount
 * points.
 */
#include "listcommands/row_actions.h"

#include <array>
#include <cerrno>
#include <vector>

#include <sys/stat.h>

#include "fileops/copy_move.h"
#include "fileops/folder_walk.h"
#include "filetasks/shortcut_file.h"
#include "platform/delete_tree.h"
#include "platform/file_manager.h"
#include "platform/shell_open.h"
#include "platform/trash.h"
#include "platform/xdg_paths.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// Folders whose loss would break the system; refused whatever they hold.
constexpr std::array kSystemFolders = {
    "/bin",  "/boot",  "/dev", "/etc",     "/lib",     "/lib32",     "/lib64",    "/libx32",    "/opt",
    "/proc", "/root",  "/run", "/sbin",    "/srv",     "/sys",       "/tmp",      "/usr",       "/var",
    "/home", "/media", "/mnt", "/usr/bin", "/usr/lib", "/usr/local", "/usr/sbin", "/usr/share", "/var/lib",
};

// Strips every trailing slash but keeps a lone "/": "/a/b//" becomes "/a/b", and "/" stays "/".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::expected<bool, Error> Transfer(const std::string& path, const std::string& target, bool copy, PosixApi& os) {
    struct stat info {};
    // Lstat, so even a dangling symlink at the target counts as taken; nothing is overwritten.
    if (os.Lstat(target.c_str(), &info) == 0) return std::unexpected(Error{EEXIST, "目标已存在", target});
    if (IsSameOrInside(path, target, os)) {
        return std::unexpected(Error{Error::kInvalidInput, "不能移动或复制到自身之内", target});
    }
    std::vector<std::string> createdFolders;
    std::vector<std::string> failedPaths;
    std::vector<Error> failures;
    if (!CopyOrMovePath(path, target, copy, createdFolders, failedPaths, os, nullptr, &failures)) {
        // The first file that failed says why.
        if (!failures.empty()) return std::unexpected(std::move(failures.front()));
        // Failure without a recorded error: EIO, naming the first failed path or else the source.
        return std::unexpected(
            Error{EIO, copy ? "复制失败" : "移动失败", failedPaths.empty() ? path : failedPaths.front()});
    }
    // True only for a move, whose source is gone.
    return !copy;
}

std::expected<bool, Error> Delete(const std::string& path, PosixApi& os) {
    if (auto allowed = CheckPathMayBeDeleted(path, {}, os); !allowed) return std::unexpected(allowed.error());
    struct stat info {};
    // Lstat, so a symlink is unlinked itself, never followed to a folder it points at.
    if (os.Lstat(path.c_str(), &info) != 0) return std::unexpected(MakeSystemError(errno, path, "删除失败"));
    if (!S_ISDIR(info.st_mode)) {
        if (os.Unlink(path.c_str()) != 0) return std::unexpected(MakeSystemError(errno, path, "删除失败"));
        return true;
    }
    if (auto gone = DeletePathTree(path, os); !gone) return std::unexpected(gone.error());
    return true;
}

}  // namespace

std::string RowActionFolderPrompt(RowAction action, std::size_t count) {
    const std::string n = std::to_string(count);
    // Only four actions have a prompt; any other gets an empty text.
    switch (action) {
        case RowAction::CreateShortcut: return "创建被选定的 " + n + " 个文件和文件夹的快捷方式";
        case RowAction::Move: return "将被选定的 " + n + " 个文件和文件夹移动到";
        case RowAction::Copy: return "将被选定的 " + n + " 个文件和文件夹复制到";
        case RowAction::ExtractLyrics: return "提取被选定的 " + n + " 个文件和文件夹的歌词信息到";
        default: return {};
    }
}

std::string RowActionQuestion(RowAction action) {
    switch (action) {
        case RowAction::Delete: return "您确定要将文件彻底删除吗？（删除后无法从回收站恢复）";
        case RowAction::Recycle:
            return "您确定要将文件删除到回收站吗？\n\n点工具栏的删除按钮的向下箭头可以彻底删除（回收站不可见）";
        default: return {};
    }
}

std::string ShortcutDescriptionFor(std::string_view name) { return std::string(name) + "(创建：Varnel更名)"; }

std::expected<bool, Error> RunRowAction(RowAction action, const std::string& path, const std::string& targetFolder,
                                        PosixApi& os) {
    // The trailing slash goes first, so a folder path like "/a/b/" still yields the name "b".
    const std::string name = GetFileNameOfPath(WithoutTrailingSlash(path));
    switch (action) {
        case RowAction::Open:
            if (auto opened = OpenWithShell(path); !opened) return std::unexpected(opened.error());
            return false;
        case RowAction::OpenContainingFolder:
            if (auto shown = ShowItemInFileManager(path); !shown) return std::unexpected(shown.error());
            return false;
        // targetFolder is joined directly, so it must end in a separator: "/x/" and "b" make
        // "/x/b".
        case RowAction::Move: return Transfer(path, targetFolder + name, false, os);
        case RowAction::Copy: return Transfer(path, targetFolder + name, true, os);
        case RowAction::Delete: return Delete(path, os);
        case RowAction::Recycle: {
            if (auto allowed = CheckPathMayBeDeleted(path, {}, os); !allowed) return std::unexpected(allowed.error());
            if (auto trashed = MoveToTrash(path); !trashed) return std::unexpected(trashed.error());
            return true;
        }
        case RowAction::CreateShortcut: {
            const std::string description = ShortcutDescriptionFor(name);
            // The link takes the item's name plus ".lnk" inside the target folder.
            const std::string link = targetFolder + name + ".lnk";
            if (auto made = CreateLnkShortcut(link, path, &description, nullptr, nullptr, os); !made) {
                return std::unexpected(made.error());
            }
            return false;
        }
        case RowAction::RemoveFromList: return true;
        // ExtractLyrics falls through to the unsupported-action error; it has a prompt but no work
        // here.
        case RowAction::ExtractLyrics: break;
    }
    return std::unexpected(Error{Error::kInvalidInput, "不支持的操作", path});
}

std::expected<void, Error> CheckPathMayBeDeleted(const std::string& requested, const std::string& homeFolder,
                                                 PosixApi& os) {
    const std::string path = WithoutTrailingSlash(requested);
    // Checked on the slash-stripped text, so "//" counts as the root too.
    if (path.empty() || path == "/") return std::unexpected(Error{Error::kInvalidInput, "拒绝删除根目录", path});
    struct stat info {};
    if (os.Lstat(path.c_str(), &info) != 0) return {};  // the action itself reports a missing path
    if (!S_ISDIR(info.st_mode)) return {};
    const std::string real = os.Realpath(path.c_str());
    const std::string home = WithoutTrailingSlash(homeFolder.empty() ? HomeFolder() : homeFolder);
    // Both the home text and its resolved form are compared, so a home reached through a symlink
    // is still caught.
    if (!home.empty() && (real == home || real == os.Realpath(home.c_str()))) {
        return std::unexpected(Error{Error::kInvalidInput, "拒绝删除主文件夹", path});
    }
    // Exact matches only: "/usr/share" is refused, "/usr/share/doc" is not.
    for (const char* system : kSystemFolders) {
        if (real == system) return std::unexpected(Error{Error::kInvalidInput, "拒绝删除系统文件夹", path});
    }
    struct stat parent {};
    const std::string parentPath = GetParentOfPath(real);
    // A parent on another device marks a mount point, e.g. a drive at /mnt/usb under /mnt on the
    // root device; an empty parent counts as the root, and a failed parent stat lets the path
    // pass.
    if (os.Stat(parentPath.empty() ? "/" : parentPath.c_str(), &parent) == 0 && parent.st_dev != info.st_dev) {
        return std::unexpected(Error{Error::kInvalidInput, "拒绝删除挂载点", path});
    }
    return {};
}

std::int64_t CountFilesInFolder(const std::string& path, PosixApi& os) {
    struct stat info {};
    // Missing paths and non-folders count as zero.
    if (os.Lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    WalkOptions options;
    options.depth = -1;
    options.countOnly = true;
    WalkCounts counts;
    WalkFolder(
        WithoutTrailingSlash(path), options, [](const WalkEntry&) { return true; }, counts, os);
    return counts.files;
}

std::string UniqueFolderName(const std::string& base, PosixApi& os) {
    struct stat info {};
    if (os.Lstat(base.c_str(), &info) != 0) return base;
    // With base and "base (1)" taken, the loop returns "base (2)"; a taken base is checked from 1
    // on.
    for (std::int64_t n = 1;; ++n) {
        std::string candidate = base + " (" + std::to_string(n) + ")";
        if (os.Lstat(candidate.c_str(), &info) != 0) return candidate;
    }
}

}  // namespace varnel
