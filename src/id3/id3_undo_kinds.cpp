/*
 * Passes the MP3 tag undo kinds to the shared tag undo registration.
 */
#include "id3/id3_undo_kinds.h"

#include "id3/tag_undo.h"

namespace varnel {

void RegisterId3UndoKinds(UndoFamilyRegistry& families) { RegisterTagUndoKind(families); }

}  // namespace varnel
