// The undo kinds of the MP3 tag tasks, entered in one call that the window's
// start-up and the tests both make.
#pragma once

#include "undo/undo_families.h"

namespace varnel {

// Enters how changed tags are undone and shown.
void RegisterId3UndoKinds(UndoFamilyRegistry& families);

}  // namespace varnel
