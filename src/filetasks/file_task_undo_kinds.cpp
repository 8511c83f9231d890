/*
 * Enters the undo kinds of five file tasks into one registry, in a fixed order: attributes, times,
 * content, splits, then shortcuts.
 */
#include "filetasks/file_task_undo_kinds.h"

#include "filetasks/attribute_undo.h"
#include "filetasks/content_undo.h"
#include "filetasks/file_times_undo.h"
#include "filetasks/shortcut_undo.h"
#include "filetasks/split_undo.h"

namespace varnel {

void RegisterFileTaskUndoKinds(UndoFamilyRegistry& families) {
    RegisterAttributeUndoKind(families);
    RegisterTimeUndoKind(families);
    RegisterContentUndoKind(families);
    RegisterSplitUndoKind(families);
    RegisterShortcutUndoKind(families);
}

}  // namespace varnel
