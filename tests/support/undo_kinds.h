// Every undo kind entered as the program enters it at start-up, and the entry
// types of them all, for tests that undo or show records of any kind.
#pragma once

#include "filetasks/attribute_undo.h"
#include "filetasks/content_undo.h"
#include "filetasks/file_task_undo_kinds.h"
#include "filetasks/file_times_undo.h"
#include "filetasks/shortcut_undo.h"
#include "filetasks/split_undo.h"
#include "id3/id3_undo_kinds.h"
#include "id3/tag_undo.h"
#include "runs/rename_undo.h"
#include "runs/run_undo_kinds.h"
#include "runs/transfer_undo.h"
#include "undo/undo_families.h"
#include "undo/undo_replay.h"

namespace varnel {

// The same calls the window's registrations make, one per family.
inline void RegisterEveryUndoKind(UndoFamilyRegistry& families) {
    RegisterRunUndoKinds(families);
    RegisterFileTaskUndoKinds(families);
    RegisterId3UndoKinds(families);
}

inline UndoFamilyRegistry EveryUndoKind() {
    UndoFamilyRegistry families;
    RegisterEveryUndoKind(families);
    return families;
}

// Hooks that undo every kind and list nothing again.
inline UndoHooks EveryUndoKindHooks() { return {{}, EveryUndoKind()}; }

}  // namespace varnel
