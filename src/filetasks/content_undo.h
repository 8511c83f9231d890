// What a content edit records for undo, and how its undo puts the old content back:
// only while the file still holds exactly what the run wrote, never over an edit
// made since, the replaced file itself where the spool still holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <time.h>

#include "platform/posix_api.h"
#include "undo/undo_families.h"
#include "undo/undo_kind.h"
#include "undo/undo_record.h"
#include "undo/undo_spool.h"

namespace varnel {

inline constexpr UndoKindInfo kContentUndoKind{"修改内容", 600, 500, 500};

// originalBytes: the whole content before the change. written: what the run left
// in the file, so that undo puts the old content back only while the file still
// holds exactly that, never over an edit made since. oldModified: the file's
// modification time before the change, given back with the content (nothing: not
// known, the undo's own time stays). identity: the file (a link's target) as the
// run left it, read after its last write; undo writes only while the path still
// names that object unchanged, so that a mode or times set since, or another file
// of the same bytes put there, stay the user's.
struct ContentEntry {
    static constexpr UndoKind kKind = &kContentUndoKind;
    std::string path;
    SpooledBytes originalBytes;
    std::int64_t writtenSize = 0;
    std::string writtenDigest{};  // ContentDigest of the written bytes
    std::optional<timespec> oldModified{};
    PathIdentity identity{};
    // originalBytes is a second name of the very file the run replaced: undo puts
    // that file back (its inode, mode, owner and attributes), not a copy of it.
    bool keptObject = false;

    void ReleaseSpooledData() { originalBytes = {}; }
};

// Whether the file at `path` holds exactly the bytes the entry's run wrote.
bool StillHoldsWrittenContent(const ContentEntry& entry, PosixApi& os = SystemPosix());

// Enters how content changes are undone and shown.
void RegisterContentUndoKind(UndoFamilyRegistry& families);

}  // namespace varnel
