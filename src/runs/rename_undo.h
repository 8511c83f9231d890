// What a rename records for undo, and how its undo puts the names back: only while
// the new name still names the object the run renamed, never over a path that
// exists now, last entry first so that chains of renames come back whole.
#pragma once

#include <string>

#include "runs/rename_list.h"
#include "undo/undo_families.h"
#include "undo/undo_kind.h"
#include "undo/undo_record.h"
#include "utilities/shared_text.h"

namespace varnel {

inline constexpr UndoKindInfo kRenameUndoKind{"文件改名", 100, 100, 0};

// The file is now folder + newName and was folder + oldName; folder is a folder path,
// held once by all the entries of a run in that folder. isFolder: what the list knew
// it to be, so that undo lists it again without asking the disk. identity: the
// renamed file just after the rename; undo renames back only that object. A record
// keeps its renames in a RenameList, which hands them out as these values.
struct RenameEntry {
    static constexpr UndoKind kKind = &kRenameUndoKind;
    using List = RenameList;
    std::string newName;
    std::string oldName;
    SharedText folder;
    bool isFolder = false;
    PathIdentity identity{};

    std::string UndoPath() const { return folder + newName; }
};

// Enters how renames are undone and shown.
void RegisterRenameUndoKind(UndoFamilyRegistry& families);

}  // namespace varnel
