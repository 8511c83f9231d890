// The undo kinds of the file tasks (attributes, times, content, splits,
// shortcuts), entered in one call that the window's start-up and the tests both
// make.
#pragma once

#include "undo/undo_families.h"

namespace varnel {

// Enters how the file tasks' changes are undone and shown.
void RegisterFileTaskUndoKinds(UndoFamilyRegistry& families);

}  // namespace varnel
