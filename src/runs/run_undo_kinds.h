// The undo kinds of the runs' own steps, transfers and renames, entered in one
// call that the window's start-up and the tests both make.
#pragma once

#include "undo/undo_families.h"

namespace varnel {

// Enters how transfers (with the folders a run made) and renames are undone and shown.
void RegisterRunUndoKinds(UndoFamilyRegistry& families);

}  // namespace varnel
