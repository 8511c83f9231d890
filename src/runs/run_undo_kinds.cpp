/*
 * Enters the transfer undo kind and then the rename undo kind in the registry.
 */
#include "runs/run_undo_kinds.h"

#include "runs/rename_undo.h"
#include "runs/transfer_undo.h"

namespace varnel {

void RegisterRunUndoKinds(UndoFamilyRegistry& families) {
    RegisterTransferUndoKind(families);
    RegisterRenameUndoKind(families);
}

}  // namespace varnel
