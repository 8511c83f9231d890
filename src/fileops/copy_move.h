// Copying and moving files and folder trees, and making the missing folders of a
// path, as every file-moving feature shares them. Nothing here ever replaces an
// existing path, follows a symbolic link into a folder, moves or copies a folder
// into itself, or loses a file that failed to move. No messages: callers report.
// Safe on any thread; every system call goes through PosixApi.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "fileops/kept_metadata.h"
#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// Moves one path (a file, a link, or a whole folder by one rename) to a target that
// must not exist. Across file systems a file is copied, checked, then its source is
// removed. A folder the system will not rename there (EXDEV: another file system,
// or overlayfs without redirect_dir for a folder of its lower layer) moves as `mv`
// moves it: its tree is copied whole into a temporary folder beside the target,
// which takes the target's name without replacing anything; once that is durable
// the source's copied entries go. A copy that fails leaves the source whole.
// A target that is the source itself under another spelling (a change of letter
// case on a case-insensitive file system) is reached through a temporary name.
// keptCopies, when given, receives what a failed move kept at the target beside
// a source that stays (its removal failed): a file's copy; for a folder moved by
// copying, the copy folder first, then each file copy whose source could not go
// (the copies of the others are their files now).
std::expected<void, Error> MovePathNoReplace(const std::string& source, const std::string& target,
                                             PosixApi& os = SystemPosix(),
                                             std::vector<std::string>* keptCopies = nullptr);

// The last step of a move across file systems, once `target` holds a whole, synced
// copy of `source`: the copy's name is made durable (with whatever this thread
// noted before it), then the source goes. A failure leaves both, and says why
// (that the copy was made and the source kept, with the system's reason).
std::expected<void, Error> RemoveMovedSource(const std::string& source, const std::string& target,
                                             PosixApi& os = SystemPosix());

// The same move for a rename inside one folder (the folder path `folder`), with both
// names looked up through `folderFd`, that folder held open by the caller: a run
// renaming many names of one folder walks its path once. With folderFd < 0, or
// when the plain rename cannot finish the move, it is MovePathNoReplace (and
// keptCopies is its).
std::expected<void, Error> MoveNameNoReplace(int folderFd, const std::string& folder, const std::string& oldName,
                                             const std::string& newName, PosixApi& os = SystemPosix(),
                                             std::vector<std::string>* keptCopies = nullptr);

// Copies one file (or a symbolic link as a link) to a target that must not exist:
// written to a temporary file beside the target, synced, given the source's mode and
// times, then put in place only if the target is still absent. The user's stop
// during the copy (WorkGoesOn) removes the temporary: Error::kStopped.
std::expected<void, Error> CopyFileNoReplace(const std::string& source, const std::string& target,
                                             PosixApi& os = SystemPosix());
// The same into the target's folder held open by the caller as `targetFolderFd`
// (-1: reached by its path): the temporary is made, and takes the target's name,
// through that descriptor, so that the folder's path swapped meanwhile for a link
// to another folder cannot lead the copy there. The temporary is made private
// (0600) and given the source's mode only once it holds the whole copy.
std::expected<void, Error> CopyFileNoReplaceInto(const std::string& source, int targetFolderFd,
                                                 const std::string& target, PosixApi& os = SystemPosix());

// Creates every missing folder of path before its last "/" (all of them for a path
// ending in "/"), appending each created one to createdFolders, outermost first.
// Stops at the first folder it cannot make, with the system's reason and that
// folder (ENOTDIR where a level is a file). Only a level that is not there is
// made: one that cannot be looked at (a share whose server is gone, ENOTCONN; a
// failing disk, EIO) stops the chain with that reason, never with what a mkdir
// would answer there. A relative path fails.
std::expected<void, Error> MakeFolderChain(const std::string& path, std::vector<std::string>& createdFolders,
                                           PosixApi& os = SystemPosix());

// Puts the finished file `temporary` in the folder path `folder` under `name`, or,
// when that is taken, under "main (n).ext" for the first n = 1, 2, ... that is free:
// nothing that exists is ever replaced, even by a name taken meanwhile. The path it
// now has, or why it could not be placed (`temporary` is then left where it is).
std::expected<std::string, Error> PlaceFileUnderFreeName(const std::string& temporary, const std::string& folder,
                                                         const std::string& name, PosixApi& os = SystemPosix());

// Why a folder is not sent into itself or its own subtree.
inline constexpr const char* kIntoItselfReason = "目录不能转移到自身之内";

// True when target is source itself or lies inside it (compared by resolved path).
bool IsSameOrInside(const std::string& source, const std::string& target, PosixApi& os = SystemPosix());

// Copies (copy true) or moves a file or folder tree to target. Files are never
// written over: an existing target file fails. A file that fails is appended to
// failedPaths and the result is false, the rest goes on. After a move, source
// folders left empty are removed innermost first; a folder still holding a file that
// failed stays with it. writtenFiles, when given, receives every file and link
// written at the target one by one, and every folder a move took by one rename
// (not walked), so that an undo can take back exactly those. failures, when given, receives why each
// entry of failedPaths failed, in the same order (a folder that could not be
// listed, or not removed once emptied, is an entry of its own). crossed, when
// given, receives the status each file, link and folder a move took across file
// systems had before, by the path it arrived at, folders after what they hold:
// what the target's file system could not hold can be given back on the way back.
// keptCopies, when given, receives every copy a move made across file systems
// and kept beside its source, which stays: the copy's name could not be made
// durable, or the source could not be removed. Such a copy is in writtenFiles
// too, and its source is listed as failed with that reason; nothing of it is
// in crossed. A folder is moved by copying only where the system will not
// rename it there (EXDEV) or its name is taken (a merge): any other refusal of
// the rename is the folder's reason. `targetFolderFd`, where the caller holds the
// target's folder open, is the folder a file's move or copy and a folder's one
// rename go into, whatever its path leads to meanwhile (a folder copied goes by
// its path).
bool CopyOrMovePath(const std::string& source, const std::string& target, bool copy,
                    std::vector<std::string>& createdFolders, std::vector<std::string>& failedPaths,
                    PosixApi& os = SystemPosix(), std::vector<std::string>* writtenFiles = nullptr,
                    std::vector<Error>* failures = nullptr, std::vector<CrossedStatus>* crossed = nullptr,
                    std::vector<std::string>* keptCopies = nullptr, int targetFolderFd = -1);

// The folder-tree half of CopyOrMovePath (source and target without trailing "/").
bool CopyFolderTree(const std::string& source, const std::string& target, bool copy,
                    std::vector<std::string>& failedPaths, std::vector<std::string>& createdFolders,
                    PosixApi& os = SystemPosix(), std::vector<std::string>* writtenFiles = nullptr,
                    std::vector<Error>* failures = nullptr, std::vector<CrossedStatus>* crossed = nullptr,
                    std::vector<std::string>* keptCopies = nullptr);

// Moves each path to the trash; a path that cannot go there (a file system without
// a trash) is listed in failedPaths and left where it is, never deleted for good.
// False for an empty list or when any path failed.
bool RecycleFiles(const std::vector<std::string>& paths, std::vector<std::string>& failedPaths);

}  // namespace varnel
