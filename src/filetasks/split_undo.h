// What a split records for undo, and how its undo takes it back: the removed
// source under its name again first (its pieces are the only copy of its data until
// then), then the pieces and the folders the split made, each only while it is
// still what the split wrote.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <time.h>

#include "undo/undo_families.h"
#include "undo/undo_kind.h"
#include "undo/undo_record.h"
#include "undo/undo_spool.h"

namespace varnel {

inline constexpr UndoKindInfo kSplitUndoKind{"文件分割", 700, 600, 600};

// The mode, owner and times a removed file had, to give them back with its bytes.
struct RemovedFileState {
    mode_t mode = 0600;
    uid_t owner = 0;
    gid_t group = 0;
    timespec accessed{};
    timespec modified{};
};

// sourceBytes holds the source only when the split removed it, and sourceState
// what it was besides its bytes. Where the spool could give the removed object a
// second name, sourceBytes is that very object (sourceIdentity tells), and undo
// links it back under its name: the same inode with its other names, mode, owner,
// times and extended attributes. A row that was a symbolic link removed only the
// link: sourceLinkTarget is what it pointed to, so that undo can make the same
// link again where the kept one cannot be linked back.
struct SplitEntry {
    static constexpr UndoKind kKind = &kSplitUndoKind;
    std::string sourcePath;
    SpooledBytes sourceBytes;
    RemovedFileState sourceState;
    std::vector<CreatedPath> pieceFiles;
    // Where inode numbers do not last (a FUSE share, an exFAT stick), the bytes
    // each piece was written with, by its path: what tells it there once the
    // kernel has shown it under another number.
    std::map<std::string, WrittenContent> pieceContents;
    std::vector<CreatedPath> createdFolders;
    PathIdentity sourceIdentity{};
    std::optional<std::string> sourceLinkTarget{};

    const std::string& UndoPath() const { return sourcePath; }
    void ReleaseSpooledData() { sourceBytes = {}; }
};

// Enters how splits are undone and shown.
void RegisterSplitUndoKind(UndoFamilyRegistry& families);

}  // namespace varnel
