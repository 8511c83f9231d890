// Moving or copying one path to a new path that must not exist yet, as the tasks
// that send a row's file elsewhere do it, with the change written into the run's
// undo record. Execute runs only; used on the run's own thread.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "fileops/copy_move.h"
#include "platform/posix_api.h"
#include "runs/run_context.h"
#include "undo/undo_record.h"

namespace varnel {

// Why a transfer is refused or failed, as a row's status shows it.
inline constexpr const char* kTargetExists = "新路径已存在";
inline constexpr const char* kIntoItself = kIntoItselfReason;
inline constexpr const char* kMoveFailed = "无法移动到新路径";
inline constexpr const char* kCopyFailed = "无法复制到新路径";

// A transfer that was made, whole or in part.
struct TransferMade {
    // A folder merged onto a folder of the same name that left some of its paths
    // behind (files there already, or ones that failed) while the rest arrived:
    // what the row says instead of √ (PartialMergeStatus). Empty when all of it
    // arrived. Each path left is in the run's failure log with its reason.
    std::string partial;
};

// Moves (or, with copy, copies) the file or folder at oldPath to newPath, creating
// missing folders (recorded as created). An existing newPath, or a folder sent into
// itself or its own subtree, is refused before anything is touched; but a folder
// sent onto a folder of the same name merges into it, and when some of it arrived
// that is a partial transfer, not a failure. What reached newPath is recorded even
// when part of it failed, so that undo can take it back: also a copy a failed move
// kept beside its source (its copy not durable, or the source not removable),
// which undo removes while it is what the run made. The reason on failure: the
// system's, for the first file that failed (for a kept copy, that it was kept).
// `newFolderFd`, where the caller holds newPath's folder open, is the folder a
// file's move or copy, and a folder's move by one rename, go into and are read
// back from (CopyOrMovePath), whatever that folder's path leads to meanwhile.
std::expected<TransferMade, std::string> TransferPathRecorded(RunContext& run, const std::string& oldPath,
                                                              const std::string& newPath, bool copy,
                                                              PosixApi& os = SystemPosix(), int newFolderFd = -1);

// The copies a failed move kept beside their sources (`kept`, paths under
// newPath, from under oldPath): each an entry of its own, which undo removes as a
// copy while it is what the run made. Recorded after the rest of the move, so that
// undo takes them away before what moved goes back where their sources are.
void RecordKeptCopies(UndoRecord& record, const std::string& oldPath, const std::string& newPath,
                      const std::vector<std::string>& kept, PosixApi& os = SystemPosix());

// What a move of oldPath to newPath that failed once its copy was made kept
// (MovePathNoReplace's keptCopies; nothing when empty), so that undo puts back the
// source as it was: a file's copy is a kept copy; a folder's copy is moved back
// into what is left of its source, every folder given back its mode and times,
// after the copies of the files whose sources stayed were removed.
void RecordKeptMove(UndoRecord& record, const std::string& oldPath, const std::string& newPath,
                    const std::vector<std::string>& kept, PosixApi& os = SystemPosix());

// The row's status after a merge that moved or copied `arrived` paths and left
// `left` (the first named with its reason) behind.
std::string PartialMergeStatus(std::size_t arrived, std::size_t left, const std::string& firstLeft,
                               const std::string& firstReason);

}  // namespace varnel
