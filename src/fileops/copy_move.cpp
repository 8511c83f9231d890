#include "fileops/copy_move.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

#include "fileops/folder_walk.h"
#include "fileops/kept_metadata.h"
#include "jobs/work_stop.h"
#include "platform/descriptor_writes.h"
#include "platform/file_change.h"
#include "platform/file_reading.h"
#include "platform/folder_sync.h"
#include "platform/no_replace_rename.h"
#include "platform/owned_fd.h"
#include "platform/retry_on_eintr.h"
#include "platform/temporary_files.h"
#include "platform/trash.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

constexpr std::size_t kCopyBuffer = 1 << 20;
constexpr const char* kFolderChainWhat = "无法创建文件夹";

std::expected<void, Error> CopyData(PosixApi& os, int in, int out, const std::string& source) {
    std::string buffer(kCopyBuffer, '\0');
    for (;;) {
        const ssize_t got = RetryOnEintr([&] { return os.Read(in, buffer.data(), buffer.size()); });
        if (got < 0) return std::unexpected(MakeSystemError(errno, source, "读取失败"));
        if (got == 0) return {};
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        if (auto written = WriteToDescriptor(out, piece, source, os); !written) return written;
        if (!WorkGoesOn()) return std::unexpected(StoppedError(source));
    }
}

std::expected<void, Error> CopySymlink(PosixApi& os, const std::string& source, const struct stat& info,
                                       const std::string& target) {
    char buffer[4096];
    const ssize_t length = os.Readlink(source.c_str(), buffer, sizeof buffer);
    if (length < 0) return std::unexpected(MakeSystemError(errno, source, "无法读取链接"));
    const std::string linked(buffer, static_cast<std::size_t>(length));
    const auto made = MakeAtTemporaryPath(
        target, [&](const std::string& candidate) { return os.Symlink(linked.c_str(), candidate.c_str()); });
    if (!made) return std::unexpected(MakeSystemError(made.error().code, target, "无法创建链接"));
    const std::string& temporary = *made;
    if (auto kept = KeepMetadata(source, info, temporary, -1, os); !kept) {
        (void)DiscardTemporary(temporary, os);
        return std::unexpected(kept.error());
    }
    if (auto renamed = RenameNoReplace(temporary.c_str(), target.c_str(), os); !renamed) {
        (void)DiscardTemporary(temporary, os);
        return std::unexpected(MakeSystemError(renamed.error().code, target, "目标已存在或无法写入"));
    }
    return {};
}

}  // namespace

std::expected<void, Error> CopyFileNoReplace(const std::string& source, const std::string& target, PosixApi& os) {
    return CopyFileNoReplaceInto(source, -1, target, os);
}

std::expected<void, Error> CopyFileNoReplaceInto(const std::string& source, int targetFolderFd,
                                                 const std::string& target, PosixApi& os) {
    struct stat info {};
    if (os.Lstat(source.c_str(), &info) != 0) return std::unexpected(MakeSystemError(errno, source, "无法访问"));
    if (S_ISLNK(info.st_mode)) return CopySymlink(os, source, info, target);
    if (!S_ISREG(info.st_mode)) return std::unexpected(Error{EINVAL, "只能复制普通文件", source});
    // Names of the target's folder are looked up in it where it is held.
    const bool held = targetFolderFd >= 0;
    const std::string name = GetFileNameOfPath(target);
    struct stat existing {};
    if ((held ? os.Fstatat(targetFolderFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW)
              : os.Lstat(target.c_str(), &existing)) == 0) {
        return std::unexpected(Error{EEXIST, "目标已存在", target});
    }
    // Not knowing whether the name is free (a share whose server is gone) is the reason.
    if (errno != ENOENT) return std::unexpected(MakeSystemError(errno, target, "无法访问"));

    // Opened as every user's file is: a pipe or device swapped in meanwhile is
    // refused with what it is, rather than waited on or copied without end; another
    // file swapped in is not copied under the first one's times and mode.
    struct stat opened {};
    const auto in = OpenUserFileForReading(source, os, &opened, false);
    if (!in) return std::unexpected(in.error());
    if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
        return std::unexpected(ChangedMeanwhileError(source));
    }
    // Private until it holds the whole copy: the source's mode comes last.
    OwnedFd out;
    const auto made = MakeAtTemporaryPath(target, [&](const std::string& candidate) {
        constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        out = OwnedFd(held ? os.Openat(targetFolderFd, GetFileNameOfPath(candidate).c_str(), kFlags, 0600)
                           : os.Open(candidate.c_str(), kFlags, 0600),
                      os);
        return out.IsOpen() ? 0 : -1;
    });
    if (!made) return std::unexpected(MakeSystemError(made.error().code, target, "无法创建文件"));
    const std::string& temporary = *made;
    const std::string temporaryName = GetFileNameOfPath(temporary);
    // A temporary that cannot be removed (the medium went away) stays in the
    // journal until it is gone; the copy's own failure is the reason.
    auto fail = [&](Error error) -> std::expected<void, Error> {
        out = OwnedFd();
        (void)DiscardTemporary(temporary, os);
        return std::unexpected(std::move(error));
    };
    if (auto copied = CopyData(os, in->Get(), out.Get(), source); !copied) return fail(copied.error());
    struct stat written {};
    if (os.Fstat(out.Get(), &written) != 0) return fail(MakeSystemError(errno, target, "无法读取文件信息"));
    if (written.st_size != info.st_size) return fail(Error{EIO, "复制后大小不符", target});
    if (auto kept = KeepMetadata(source, info, temporary, out.Get(), os); !kept) return fail(kept.error());
    if (os.Fsync(out.Get()) != 0) return fail(MakeSystemError(errno, target, "写入失败"));
    if (auto closed = out.Close(target); !closed) return fail(closed.error());
    const auto renamed = held ? RenameNoReplaceAt(targetFolderFd, temporaryName.c_str(), targetFolderFd, name.c_str(),
                                                  temporary, target, os)
                              : RenameNoReplace(temporary.c_str(), target.c_str(), os);
    if (!renamed) return fail(MakeSystemError(renamed.error().code, target, "目标已存在或无法写入"));
    return {};
}

namespace {

// Whether `target`, found taken, may be `source` itself under another spelling:
// a case-insensitive file system answers a lookup of the new spelling with the
// file itself, through the kernel under the same inode number, through FUSE under
// a number of its own but with all else equal. Only a guess: a wrong one costs
// RenameThroughTemporary a step aside and back, never another file.
bool MayBeSourceItself(PosixApi& os, const std::string& source, const std::string& target) {
    if (source == target) return false;
    struct stat first {};
    struct stat second {};
    if (os.Lstat(source.c_str(), &first) != 0 || os.Lstat(target.c_str(), &second) != 0) return false;
    if (first.st_dev != second.st_dev) return false;
    if (first.st_ino == second.st_ino) return true;
    return first.st_mode == second.st_mode && first.st_size == second.st_size && first.st_nlink == second.st_nlink &&
           first.st_mtim.tv_sec == second.st_mtim.tv_sec && first.st_mtim.tv_nsec == second.st_mtim.tv_nsec &&
           first.st_ctim.tv_sec == second.st_ctim.tv_sec && first.st_ctim.tv_nsec == second.st_ctim.tv_nsec;
}

// A change of spelling on a case-insensitive file system: the file steps aside
// under a free temporary name in the same folder first, then takes the new
// spelling by a no-replace rename. If another file holds that name after all, the
// file comes back under its old name.
std::expected<void, Error> RenameThroughTemporary(PosixApi& os, const std::string& source, const std::string& target) {
    // A name no start removes: the file stepping aside is the user's.
    const auto made = MakeAtStepAsidePath(target, [&](const std::string& candidate) {
        const auto aside = RenameNoReplace(source.c_str(), candidate.c_str(), os);
        if (aside) return 0;
        errno = aside.error().code;  // EEXIST: another name is tried
        return -1;
    });
    if (!made) return std::unexpected(MakeSystemError(made.error().code, source, "无法移动"));
    const std::string& temporary = *made;
    // No look at the new name first: through FUSE a look answers from the kernel's
    // cache, which still holds the new spelling for the file that just left it;
    // the no-replace rename asks the file system itself.
    const auto renamed = RenameNoReplace(temporary.c_str(), target.c_str(), os);
    if (renamed) return {};
    if (auto back = RenameNoReplace(temporary.c_str(), source.c_str(), os); !back) {
        return std::unexpected(MakeSystemError(back.error().code, temporary, "无法移动，文件暂存于此"));
    }
    return std::unexpected(MakeSystemError(renamed.error().code, source, "无法移动"));
}

// Why the source of a move stays where its copy could not be made durable.
Error CopyNotDurableError(const std::string& source, const Error& why) {
    return Error{why.code, "已复制，但副本未能确认写入磁盘（" + FailureReason(why) + "），源文件保留", source};
}

// A file read for its copy that stays where it was (it could not go) gets back
// the access time the read moved, which its copy holds as the file had it: a
// move that fails leaves its source as it was. Nothing more where even that fails.
void KeepSourceAsItWas(const std::string& source, const std::string& copy, PosixApi& os) {
    struct stat copied {};
    if (os.Lstat(copy.c_str(), &copied) != 0 || !S_ISREG(copied.st_mode)) return;
    const timespec times[2] = {copied.st_atim, {0, UTIME_OMIT}};
    (void)os.Utimensat(AT_FDCWD, source.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Why the source of a move stays beside its durable copy: it could not be removed.
Error SourceNotRemovedError(const std::string& source, int error) {
    return Error{error, "已复制，但无法删除源文件（" + SystemErrorReason(error) + "），源文件保留", source};
}

// Removes what a folder move copied from the source `source`, the paths `written`
// and `created` naming them under `copy`: files and links first, then folders
// innermost first, then `source` itself. Something another program put into the
// source meanwhile stays, with the folder holding it. The first failure, or none;
// `keptFiles`, when given, receives the paths under `copy` whose sources stayed.
std::expected<void, Error> RemoveCopiedSourceTree(const std::string& source, const std::string& copy,
                                                  const std::vector<std::string>& written,
                                                  const std::vector<std::string>& created, PosixApi& os,
                                                  std::vector<std::string>* keptFiles) {
    std::expected<void, Error> result;
    const auto sourceOf = [&](const std::string& path) { return source + path.substr(copy.size()); };
    const auto fail = [&](int error, const std::string& path) {
        if (result) result = std::unexpected(SourceNotRemovedError(path, error));
    };
    for (const std::string& path : written) {
        const std::string original = sourceOf(path);
        if (os.Unlink(original.c_str()) == 0) {
            (void)NoteNameLeft(original, os);
        } else if (errno != ENOENT) {
            fail(errno, original);
            if (keptFiles != nullptr) keptFiles->push_back(path);
        }
    }
    std::vector<std::string> folders;
    for (const std::string& path : created) {
        if (path.size() > copy.size() && path.starts_with(copy) && path[copy.size()] == '/') folders.push_back(path);
    }
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) { return a > b; });
    folders.push_back(copy);
    for (const std::string& path : folders) {
        const std::string original = sourceOf(path);
        if (os.Rmdir(original.c_str()) == 0) {
            (void)NoteNameLeft(original, os);
        } else {
            fail(errno, original);
        }
    }
    return result;
}

// The files of a folder moved by copying to `target` that stay in `source` (their
// copies named under the copy's `temporary` name, `files`): each gets back the
// access time its copy's read moved, and keptCopies, when given, the copy folder
// and those files' copies.
void KeepSourcesAsTheyWere(const std::string& source, const std::string& target, const std::string& temporary,
                           const std::vector<std::string>& files, PosixApi& os, std::vector<std::string>* keptCopies) {
    if (keptCopies != nullptr) keptCopies->push_back(target);
    for (const std::string& path : files) {
        const std::string copy = target + path.substr(temporary.size());
        KeepSourceAsItWas(source + path.substr(temporary.size()), copy, os);
        if (keptCopies != nullptr) keptCopies->push_back(copy);
    }
}

// A folder a rename cannot take where it is (overlayfs without redirect_dir
// answers EXDEV for a folder that came in the lower layer, even within one
// folder), or a folder sent to another file system: moved as `mv` moves it. The
// tree is copied into a fresh temporary folder beside the target (every file's
// data synced, owner, mode, times, attributes and the several names of one file
// kept), which then takes the target's name by a no-replace rename; once that
// name is durable the source's entries that were copied go. A copy that fails
// takes back the temporary folder and leaves the source whole.
std::expected<void, Error> MoveFolderByCopy(const std::string& source, const std::string& target,
                                            const struct stat& info, PosixApi& os,
                                            std::vector<std::string>* keptCopies) {
    // Recorded with its mark: a crash or a medium failing mid-copy leaves it to
    // the next try or start to remove, never another folder under its name.
    const auto made = MakeTemporaryTree(target, os);
    if (!made) return std::unexpected(MakeSystemError(made.error().code, target, kFolderChainWhat));
    const std::string& temporary = made->path;
    (void)NoteNameArrived(temporary, os);
    std::vector<std::string> failed;
    std::vector<std::string> created;
    std::vector<std::string> written;
    std::vector<Error> failures;
    std::expected<void, Error> copied;
    if (!CopyFolderTree(source, temporary, true, failed, created, os, &written, &failures)) {
        copied = std::unexpected(failures.empty() ? Error{EIO, "无法复制文件夹", source} : failures.front());
    } else {
        // The folder itself gets its owner, mode and times last, its content in.
        const OwnedFd fd(os.Open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0), os);
        copied = fd.IsOpen() ? KeepMetadata(source, info, temporary, fd.Get(), os)
                             : std::unexpected(MakeSystemError(errno, temporary, "无法访问"));
    }
    if (copied) {
        if (auto renamed = RenameNoReplace(temporary.c_str(), target.c_str(), os); !renamed) {
            copied = std::unexpected(MakeSystemError(renamed.error().code, target, "目标已存在或无法写入"));
        }
    }
    if (!copied) {
        // Only this copy's own folder goes (or stays recorded until it can); the
        // source is as it was.
        (void)DiscardTemporaryTree(*made, os);
        return copied;
    }
    // A power cut must find every file under one of its names at every instant.
    if (auto durable = MakeNameDurable(target, os); !durable) {
        // The source stays whole beside its copy.
        KeepSourcesAsTheyWere(source, target, temporary, written, os, keptCopies);
        return std::unexpected(CopyNotDurableError(source, durable.error()));
    }
    // The paths copied are named under the temporary folder's name, which maps
    // them back to the source as well as the target's would.
    std::vector<std::string> keptFiles;
    auto removed = RemoveCopiedSourceTree(source, temporary, written, created, os, &keptFiles);
    // The copy stays whole beside what is left of the source.
    if (!removed) KeepSourcesAsTheyWere(source, target, temporary, keptFiles, os, keptCopies);
    return removed;
}

// A move by rename (false), or, across file systems, a whole synced copy of a file
// whose source is still there to be removed (true). With `targetFolderFd` (the
// target's folder held open, or -1) the rename and a file's copy go through it.
std::expected<bool, Error> MoveOrCopyAcross(const std::string& source, const std::string& target, PosixApi& os,
                                            int targetFolderFd = -1, std::vector<std::string>* keptCopies = nullptr) {
    const auto renamed = targetFolderFd >= 0 ? RenameNoReplaceAt(AT_FDCWD, source.c_str(), targetFolderFd,
                                                                 GetFileNameOfPath(target).c_str(), source, target, os)
                                             : RenameNoReplace(source.c_str(), target.c_str(), os);
    if (renamed) return false;
    const int error = renamed.error().code;
    if (error == EEXIST && MayBeSourceItself(os, source, target)) {
        if (auto moved = RenameThroughTemporary(os, source, target); !moved) return std::unexpected(moved.error());
        return false;
    }
    if (error != EXDEV) return std::unexpected(MakeSystemError(error, source, "无法移动"));
    struct stat info {};
    if (os.Lstat(source.c_str(), &info) != 0) return std::unexpected(MakeSystemError(errno, source, "无法访问"));
    if (S_ISDIR(info.st_mode)) {
        if (auto moved = MoveFolderByCopy(source, target, info, os, keptCopies); !moved) {
            return std::unexpected(moved.error());
        }
        return false;
    }
    if (auto copied = CopyFileNoReplaceInto(source, targetFolderFd, target, os); !copied) {
        return std::unexpected(copied.error());
    }
    return true;
}

// The source of a move whose copy is durable goes; one that cannot go gets back
// the access time its copy's read moved (KeepSourceAsItWas).
std::expected<void, Error> UnlinkMovedSource(const std::string& source, const std::string& copy, PosixApi& os) {
    if (os.Unlink(source.c_str()) != 0) {
        // Both exist now; the copy stays, nothing is lost, and the caller hears of it.
        const int error = errno;
        KeepSourceAsItWas(source, copy, os);
        return std::unexpected(SourceNotRemovedError(source, error));
    }
    (void)NoteNameLeft(source, os);
    return {};
}

// MovePathNoReplace, telling in `copyKept` whether a failed move left the copy
// it made across file systems at `target`, beside the source that stays.
std::expected<void, Error> MoveKeepingCopy(const std::string& source, const std::string& target, PosixApi& os,
                                           bool& copyKept, int targetFolderFd = -1,
                                           std::vector<std::string>* keptFolderCopies = nullptr) {
    copyKept = false;
    const auto moved = MoveOrCopyAcross(source, target, os, targetFolderFd, keptFolderCopies);
    if (!moved) return std::unexpected(moved.error());
    if (!*moved) return {};
    // Across file systems: the source goes only once its copy is complete and durable.
    auto removed = RemoveMovedSource(source, target, os);
    copyKept = !removed;
    return removed;
}

// A folder moved by one rename (true), or not there (false) because its name is
// taken (the folder merges into the one there) or the system will not rename it
// there (EXDEV): then it is copied. Any other refusal is the reason: a copy would
// only meet it again, or answer for its own step instead.
// With `targetFolderFd` (the target's folder held open, or -1) the target is
// looked at and the rename made through it.
std::expected<bool, Error> RenameFolder(const std::string& source, const std::string& target, PosixApi& os,
                                        int targetFolderFd = -1) {
    const std::string name = GetFileNameOfPath(target);
    struct stat existing {};
    if ((targetFolderFd >= 0 ? os.Fstatat(targetFolderFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW)
                             : os.Lstat(target.c_str(), &existing)) == 0) {
        return false;
    }
    if (errno != ENOENT) return std::unexpected(MakeSystemError(errno, target, "无法访问"));
    const auto renamed = targetFolderFd >= 0 ? RenameNoReplaceAt(AT_FDCWD, source.c_str(), targetFolderFd, name.c_str(),
                                                                 source, target, os)
                                             : RenameNoReplace(source.c_str(), target.c_str(), os);
    if (renamed) return true;
    const int error = renamed.error().code;
    if (error == EXDEV || error == EEXIST) return false;
    return std::unexpected(MakeSystemError(error, source, "无法移动"));
}

}  // namespace

std::expected<void, Error> MovePathNoReplace(const std::string& source, const std::string& target, PosixApi& os,
                                             std::vector<std::string>* keptCopies) {
    bool copyKept = false;
    auto moved = MoveKeepingCopy(source, target, os, copyKept, -1, keptCopies);
    if (copyKept && keptCopies != nullptr) keptCopies->push_back(target);
    return moved;
}

std::expected<void, Error> RemoveMovedSource(const std::string& source, const std::string& target, PosixApi& os) {
    // A power cut must find the file under one of its names at every instant: the
    // copy's name is made durable on its own file system before the source goes.
    if (auto durable = MakeNameDurable(target, os); !durable) {
        KeepSourceAsItWas(source, target, os);
        return std::unexpected(CopyNotDurableError(source, durable.error()));
    }
    return UnlinkMovedSource(source, target, os);
}

std::expected<void, Error> MoveNameNoReplace(int folderFd, const std::string& folder, const std::string& oldName,
                                             const std::string& newName, PosixApi& os,
                                             std::vector<std::string>* keptCopies) {
    if (folderFd >= 0) {
        if (os.Renameat2At(folderFd, oldName.c_str(), folderFd, newName.c_str(), RENAME_NOREPLACE) == 0) {
            (void)NoteArrivalIn(folder, os);
            return {};
        }
        const int error = errno;
        // A taken name (perhaps the file itself under another spelling), another file
        // system or a system without renameat2: the full move knows what to do.
        if (error != EEXIST && error != EXDEV && error != EINVAL && error != ENOSYS) {
            return std::unexpected(MakeSystemError(error, folder + oldName, "无法移动"));
        }
    }
    return MovePathNoReplace(folder + oldName, folder + newName, os, keptCopies);
}

std::expected<std::string, Error> PlaceFileUnderFreeName(const std::string& temporary, const std::string& folder,
                                                         const std::string& name, PosixApi& os) {
    const std::optional<NameParts> parts = SplitMainAndExtension(name);
    // A name that is all extension (".profile") keeps its dot in front of the number.
    const bool hasExtension = parts && !parts->extension.empty() && !parts->main.empty();
    for (std::int64_t n = 0;; ++n) {
        std::string target = folder + name;
        if (n > 0) {
            const std::string suffix = " (" + std::to_string(n) + ")";
            target = hasExtension ? folder + parts->main + suffix + "." + parts->extension : folder + name + suffix;
        }
        const auto renamed = RenameNoReplace(temporary.c_str(), target.c_str(), os);
        if (renamed) return target;
        if (renamed.error().code != EEXIST) {
            return std::unexpected(MakeSystemError(renamed.error().code, target, "无法保存文件"));
        }
    }
}

std::expected<void, Error> MakeFolderChain(const std::string& path, std::vector<std::string>& createdFolders,
                                           PosixApi& os) {
    if (path.empty() || path.front() != '/') return std::unexpected(MakeSystemError(EINVAL, path, kFolderChainWhat));
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (prefix.empty() || prefix.back() == '/') continue;  // "//" adds nothing
        struct stat info {};
        if (os.Stat(prefix.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return std::unexpected(MakeSystemError(ENOTDIR, prefix, kFolderChainWhat));
            continue;
        }
        // Only a level that is not there is made. Any other answer is the reason:
        // the mount point of a share whose server is gone answers ENOTCONN here,
        // and a mkdir there only EEXIST.
        if (errno != ENOENT) return std::unexpected(MakeSystemError(errno, prefix, kFolderChainWhat));
        if (os.Mkdir(prefix.c_str(), 0777) != 0) {
            int error = errno;
            // Another program may have made the folder meanwhile; a file put there
            // instead is a level that is no folder, and one that cannot be looked at
            // says why. A link to nothing holds the name: EEXIST stands.
            if (error == EEXIST) {
                if (os.Stat(prefix.c_str(), &info) == 0) {
                    if (S_ISDIR(info.st_mode)) continue;
                    error = ENOTDIR;
                } else if (errno != ENOENT) {
                    error = errno;
                }
            }
            return std::unexpected(MakeSystemError(error, prefix, kFolderChainWhat));
        }
        (void)NoteNameArrived(prefix, os);
        createdFolders.push_back(prefix);
    }
    return {};
}

bool IsSameOrInside(const std::string& source, const std::string& target, PosixApi& os) {
    const std::string resolvedSource = os.Realpath(source.c_str());
    if (resolvedSource.empty()) return false;
    // The target may not exist yet: resolve its nearest existing ancestor.
    std::string existing = target;
    std::string rest;
    std::string resolvedTarget;
    while (!existing.empty()) {
        resolvedTarget = os.Realpath(existing.c_str());
        if (!resolvedTarget.empty()) break;
        rest = "/" + GetFileNameOfPath(existing) + rest;
        existing = GetParentOfPath(existing);
    }
    if (resolvedTarget.empty()) resolvedTarget = "/";
    const std::string full = WithoutTrailingSlash(resolvedTarget) + rest;
    return full == resolvedSource || full.starts_with(WithTrailingSlash(resolvedSource));
}

namespace {

// One copy or move of a tree. The files with several names it has copied, by the
// source's (device, inode), so that the other names inside the tree become names
// of the one copy again, and not copies of their own.
class TreeTransfer {
public:
    TreeTransfer(bool copy, std::vector<std::string>& failedPaths, std::vector<std::string>& createdFolders,
                 PosixApi& os, std::vector<std::string>* writtenFiles, std::vector<Error>* failures,
                 std::vector<CrossedStatus>* crossed, std::vector<std::string>* keptCopies)
        : m_copy(copy),
          m_failed(failedPaths),
          m_created(createdFolders),
          m_os(os),
          m_written(writtenFiles),
          m_failures(failures),
          m_crossed(crossed),
          m_kept(keptCopies) {}

    bool Folder(const std::string& source, const std::string& target) {
        if (IsSameOrInside(source, target, m_os)) {
            return Failed(source, Error{Error::kInvalidInput, kIntoItselfReason, source});
        }
        struct stat sourceInfo {};
        if (m_os.Lstat(source.c_str(), &sourceInfo) != 0) {
            return Failed(source, MakeSystemError(errno, source, "无法访问"));
        }
        if (!S_ISDIR(sourceInfo.st_mode)) return Failed(source, MakeSystemError(ENOTDIR, source, "无法访问"));
        const auto made = MakeTargetFolder(target);
        if (!made) return Failed(source, made.error());
        // Entries of this folder, without following links into folders.
        std::vector<std::string> files;
        std::vector<std::string> folders;
        WalkCounts counts;
        WalkFolder(
            source, WalkOptions{.depth = 1},
            [&](const WalkEntry& entry) {
                ((entry.isFolder && !entry.isLink) ? folders : files).emplace_back(entry.name);
                return true;
            },
            counts, m_os);
        bool result = true;
        // A folder that could not be listed (whole or in part) did not go whole:
        // what was listed still goes, and the folder fails with the reason.
        for (const UnreadableFolder& unreadable : counts.unreadable) {
            result = Failed(source, MakeSystemError(unreadable.error, unreadable.folder, "无法读取文件夹"));
        }
        const std::string sourceDir = WithTrailingSlash(source);
        const std::string targetDir = WithTrailingSlash(target);
        for (const std::string& name : files) {
            if (!File(sourceDir + name, targetDir + name)) result = false;
        }
        if (!RemoveSourcesCopiedAcross()) result = false;
        for (const std::string& name : folders) {
            if (!m_copy) {
                // A whole folder moves by one rename when it can.
                const auto renamed = RenameFolder(sourceDir + name, targetDir + name, m_os);
                if (!renamed) {
                    result = Failed(sourceDir + name, renamed.error());
                    continue;
                }
                if (*renamed) {
                    if (m_written != nullptr) m_written->push_back(targetDir + name);
                    continue;
                }
            }
            if (!Folder(sourceDir + name, targetDir + name)) result = false;
        }
        // A folder this copy made gets its source's owner, mode and times only now
        // that its content is in: a read-only folder could not take it otherwise,
        // and every entry written would move its times again. A folder that was
        // there already keeps its own.
        if (*made) {
            if (auto kept = KeepFolderMetadata(source, sourceInfo, target); !kept)
                result = Failed(source, kept.error());
            if (!m_copy && m_crossed != nullptr) m_crossed->push_back({target, sourceInfo});
        }
        // Only an emptied folder is removed: a file that failed to move stays with it.
        // An emptied folder that cannot go leaves the move unfinished.
        if (!m_copy) {
            if (m_os.Rmdir(source.c_str()) == 0) {
                (void)NoteNameLeft(source, m_os);
            } else if (result && errno != ENOTEMPTY && errno != EEXIST) {
                result = Failed(source, MakeSystemError(errno, source, "无法删除源文件夹"));
            }
        }
        return result;
    }

    // One file or link; false (and the source listed as failed) when it could not go.
    bool File(const std::string& source, const std::string& target) {
        struct stat info {};
        const bool regular = m_os.Lstat(source.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        const std::pair<dev_t, ino_t> key{info.st_dev, info.st_ino};
        // A move has taken the other names away by now, so the count may be down to
        // one: the same inode with the same size and time is the file copied before.
        if (const auto first = m_copies.find(key); regular && first != m_copies.end() &&
                                                   first->second.size == info.st_size &&
                                                   first->second.modified.tv_sec == info.st_mtim.tv_sec &&
                                                   first->second.modified.tv_nsec == info.st_mtim.tv_nsec) {
            if (m_os.Link(first->second.path.c_str(), target.c_str()) == 0) {
                (void)NoteNameArrived(target, m_os);
                // Every name a move took across is recorded with the object it
                // was: a file system that shows each name as a file of its own
                // (sshfs) cannot tell undo they are one file.
                if (!m_copy && m_crossed != nullptr) m_crossed->push_back({target, info});
                return LinkedToCopy(source, target);
            }
            // A file system without hard links (exFAT, FAT) gets this name as a
            // copy of its own: the content arrives, only not as one file.
            if (!HardLinksRefused(errno)) return Failed(source, MakeSystemError(errno, target, "无法创建链接"));
        }
        std::expected<void, Error> done;
        if (m_copy) {
            done = CopyFileNoReplace(source, target, m_os);
        } else if (const auto moved = MoveOrCopyAcross(source, target, m_os); !moved) {
            done = std::unexpected(moved.error());
        } else if (*moved) {
            // Copied across: the source goes with the folder's others once their
            // copies are durable, one sync of the folder for all of them.
            m_copiedAcross.push_back({source, target});
        }
        if (!done) return Failed(source, done.error());
        if (m_written != nullptr) m_written->push_back(target);
        // Only a name that arrived as a copy needs the others linked to it; one
        // moved by a rename is still the same file as its other names.
        const bool crossing = !m_copy && m_crossed != nullptr;
        struct stat arrived {};
        const bool asCopy = ((regular && info.st_nlink > 1) || crossing) && m_os.Lstat(target.c_str(), &arrived) == 0 &&
                            (arrived.st_dev != info.st_dev || arrived.st_ino != info.st_ino);
        if (regular && info.st_nlink > 1 && asCopy) m_copies.emplace(key, Copied{target, info.st_size, info.st_mtim});
        if (crossing && asCopy) m_crossed->push_back({target, info});
        return true;
    }

private:
    // The sources of one folder's files copied across file systems, removed once
    // their copies are durable (a failure keeps both and lists the source).
    bool RemoveSourcesCopiedAcross() {
        if (m_copiedAcross.empty()) return true;
        bool result = true;
        const auto durable = MakeNameDurable(m_copiedAcross.back().second, m_os);
        for (const auto& [source, target] : m_copiedAcross) {
            if (!durable) KeepSourceAsItWas(source, target, m_os);
            auto removed = durable ? UnlinkMovedSource(source, target, m_os)
                                   : std::unexpected(CopyNotDurableError(source, durable.error()));
            if (!removed) result = KeptCopy(source, target, removed.error());
        }
        m_copiedAcross.clear();
        return result;
    }

    // A copy made across file systems stays beside its source, which could not
    // go: the source is listed as failed with why, the copy as kept, and the
    // status it had before the move is not to be given back to the source,
    // which never left. Always false.
    bool KeptCopy(const std::string& source, const std::string& target, Error why) {
        if (m_kept != nullptr) m_kept->push_back(target);
        if (m_crossed != nullptr) {
            const auto recorded = std::find_if(m_crossed->rbegin(), m_crossed->rend(),
                                               [&](const CrossedStatus& item) { return item.path == target; });
            if (recorded != m_crossed->rend()) m_crossed->erase(std::next(recorded).base());
        }
        return Failed(source, std::move(why));
    }

    // The source is listed as failed, with why; always false.
    bool Failed(const std::string& source, Error why) {
        m_failed.push_back(source);
        if (m_failures != nullptr) m_failures->push_back(std::move(why));
        return false;
    }

    // Another name of a file already copied has become a name of that copy; a
    // move lets go of the source's name.
    bool LinkedToCopy(const std::string& source, const std::string& target) {
        if (m_written != nullptr) m_written->push_back(target);
        if (m_copy) return true;
        // Both names exist if it fails; nothing is lost, and the caller hears of it.
        if (auto removed = RemoveMovedSource(source, target, m_os); !removed) {
            return KeptCopy(source, target, removed.error());
        }
        return true;
    }

    // Makes the target folder, private until its content is in. True when this
    // made it, false when it was there already.
    std::expected<bool, Error> MakeTargetFolder(const std::string& target) {
        if (auto chain = MakeFolderChain(target, m_created, m_os); !chain) return std::unexpected(chain.error());
        if (m_os.Mkdir(target.c_str(), 0700) == 0) {
            (void)NoteNameArrived(target, m_os);
            m_created.push_back(target);
            return true;
        }
        int error = errno;
        struct stat existing {};
        if (error == EEXIST) {
            if (m_os.Lstat(target.c_str(), &existing) == 0) {
                if (S_ISDIR(existing.st_mode)) return false;
            } else if (errno != ENOENT) {
                error = errno;  // there, but it cannot be looked at: that is why
            }
        }
        return std::unexpected(MakeSystemError(error, target, kFolderChainWhat));
    }

    std::expected<void, Error> KeepFolderMetadata(const std::string& source, const struct stat& sourceInfo,
                                                  const std::string& target) {
        const OwnedFd fd(m_os.Open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0), m_os);
        if (!fd.IsOpen()) return std::unexpected(MakeSystemError(errno, target, "无法访问"));
        return KeepMetadata(source, sourceInfo, target, fd.Get(), m_os);
    }

    bool m_copy;
    std::vector<std::string>& m_failed;
    std::vector<std::string>& m_created;
    PosixApi& m_os;
    std::vector<std::string>* m_written;
    std::vector<Error>* m_failures;
    std::vector<CrossedStatus>* m_crossed;
    std::vector<std::string>* m_kept;
    struct Copied {
        std::string path;
        off_t size = 0;
        struct timespec modified {};
    };
    std::map<std::pair<dev_t, ino_t>, Copied> m_copies;
    std::vector<std::pair<std::string, std::string>> m_copiedAcross;
};

}  // namespace

bool CopyFolderTree(const std::string& source, const std::string& target, bool copy,
                    std::vector<std::string>& failedPaths, std::vector<std::string>& createdFolders, PosixApi& os,
                    std::vector<std::string>* writtenFiles, std::vector<Error>* failures,
                    std::vector<CrossedStatus>* crossed, std::vector<std::string>* keptCopies) {
    return TreeTransfer(copy, failedPaths, createdFolders, os, writtenFiles, failures, crossed, keptCopies)
        .Folder(source, target);
}

bool CopyOrMovePath(const std::string& source, const std::string& target, bool copy,
                    std::vector<std::string>& createdFolders, std::vector<std::string>& failedPaths, PosixApi& os,
                    std::vector<std::string>* writtenFiles, std::vector<Error>* failures,
                    std::vector<CrossedStatus>* crossed, std::vector<std::string>* keptCopies, int targetFolderFd) {
    const auto failed = [&](Error why) {
        failedPaths.push_back(source);
        if (failures != nullptr) failures->push_back(std::move(why));
        return false;
    };
    struct stat info {};
    if (os.Lstat(source.c_str(), &info) != 0) return failed(MakeSystemError(errno, source, "无法访问"));
    if (S_ISDIR(info.st_mode)) {
        if (IsSameOrInside(source, target, os)) return failed(Error{Error::kInvalidInput, kIntoItselfReason, source});
        if (!copy) {
            // The fast way first: one rename of the whole tree.
            if (auto chain = MakeFolderChain(target, createdFolders, os); !chain) return failed(chain.error());
            const auto renamed = RenameFolder(source, target, os, targetFolderFd);
            if (!renamed) return failed(renamed.error());
            if (*renamed) return true;
        }
        return CopyFolderTree(source, target, copy, failedPaths, createdFolders, os, writtenFiles, failures, crossed,
                              keptCopies);
    }
    if (auto chain = MakeFolderChain(target, createdFolders, os); !chain) return failed(chain.error());
    bool copyKept = false;
    const auto done = copy ? CopyFileNoReplaceInto(source, targetFolderFd, target, os)
                           : MoveKeepingCopy(source, target, os, copyKept, targetFolderFd);
    if (!done) {
        if (copyKept && writtenFiles != nullptr) writtenFiles->push_back(target);
        if (copyKept && keptCopies != nullptr) keptCopies->push_back(target);
        return failed(done.error());
    }
    if (writtenFiles != nullptr) writtenFiles->push_back(target);
    struct stat arrived {};
    if (!copy && crossed != nullptr && os.Lstat(target.c_str(), &arrived) == 0 &&
        (arrived.st_dev != info.st_dev || arrived.st_ino != info.st_ino)) {
        crossed->push_back({target, info});
    }
    return true;
}

bool RecycleFiles(const std::vector<std::string>& paths, std::vector<std::string>& failedPaths) {
    bool all = !paths.empty();
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        if (!MoveToTrash(path)) {
            failedPaths.push_back(path);
            all = false;
        }
    }
    return all;
}

}  // namespace varnel
