// What a move, a copy or a path made from nothing records for undo, and how its
// undo takes it back: a copy or a made path is deleted only while it is still
// what the run made, a move goes back only while the object the run moved is
// there, and the folders the run made go last, only when empty.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fileops/kept_metadata.h"
#include "platform/posix_api.h"
#include "undo/undo_families.h"
#include "undo/undo_kind.h"
#include "undo/undo_record.h"

namespace varnel {

// The kind of moves, copies and paths made from nothing: the folders a run made
// on the way to its targets are undone, and listed, with it.
inline constexpr UndoKindInfo kTransferUndoKind{"变更路径", 0, 0, 100};

struct TransferList;

// A path the run produced and the one it came from. originalPath is empty for a
// file or folder made from nothing (create, download). newIdentity is the produced
// path as the run left it, read after the run's last write to it: a task that
// changes the produced file afterwards reads it again, or undo will not delete it.
// A folder copy also lists the files and links it wrote; undo removes those and
// leaves anything else in the folder alone. The folder itself, and every folder
// below it, goes only through the list's createdFolders, that is only when this
// run's mkdir made it: a copy merged into a folder that was there leaves it there.
// A move across file systems also keeps the status each object had before, by
// the path it arrived at: a file system that could not hold a mode, an owner or
// fine times (an exFAT card) does not take them from the file for good, as undo
// gives them back. A copy such a move made and kept beside its source, which
// could not go (sourceKept), is undone as a copy is: removed while it is still
// what the run made, its source left where it always was.
struct TransferEntry {
    static constexpr UndoKind kKind = &kTransferUndoKind;
    using List = TransferList;
    std::string newPath;
    std::string originalPath;
    PathIdentity newIdentity;
    std::vector<CreatedPath> createdFiles{};
    std::vector<CrossedStatus> crossed{};
    // The bytes a run saved into a file it made from nothing (a download), kept
    // where the file system's numbers do not last: undo removes the file only
    // while it holds exactly those. Empty digest: none kept.
    WrittenContent written{};
    // newPath is a copy of originalPath that a failed move left, both kept.
    bool sourceKept = false;

    const std::string& UndoPath() const { return newPath; }
};

// A record's transfers (`record.Entries<TransferEntry>()`), with what holds for
// them all: whether they copied or moved, and the folders the run made on the way
// to its targets. Those folders keep the record even without a transfer (a run
// that failed after making them) and are undone last, with the transfers.
struct TransferList : std::vector<TransferEntry> {
    // Folders made on the way to a target, outermost first.
    std::vector<CreatedPath> createdFolders;
    // True: the transfers made new files (copies, created files), and undo deletes
    // them. False: they moved files, and undo moves them back. An execute run starts
    // with its transfer mode; a task that moves or creates files by itself sets it.
    bool copyFlag = false;

    std::size_t BesideEntries() const { return createdFolders.size(); }
};

// The copy a transfer made at `path` was changed afterwards (content, times, mode):
// the record's last transfer, when it made that path, takes its identity as it is
// now, since undo deletes the copy only while it matches what the run left.
void RefreshTransferIdentity(UndoRecord& record, const std::string& path, PosixApi& os = SystemPosix());

// Enters how transfers (and the folders a run made) are undone and shown.
void RegisterTransferUndoKind(UndoFamilyRegistry& families);

}  // namespace varnel
