// An undo as the window runs it, without the window: the replay on the caller's
// thread, each restored path going into the list as it comes back (through the
// list's filters, with what the undo read of it rather than read again), and the
// count of entries done as the run control's current row, which the progress bar
// and the status line follow. Entries are undone last to first, so their rows
// arrive in that order; RestoredRowOrder turns them back into the record's order
// once the undo has ended. The replay runs on a worker; the order is applied on
// the thread that owns the list's view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filelist/list_load.h"
#include "jobs/run_control.h"
#include "undo/undo_replay.h"

namespace varnel {

// Replays `record` (ReplayUndoRecord) into `load`, setting control.currentRow to
// the entries done as it goes. `hooks` gives the kinds (and a progress hook, told
// after the current row); its list hooks are this.
UndoOutcome ReplayUndoIntoList(UndoRecord& record, UndoHooks hooks, ListLoad& load, RunControl& control,
                               PosixApi& os = SystemPosix());

// The order (RowStore::ApplyOrder) of `rowCount` rows that turns rows `first` and
// after around and leaves those before in place.
std::vector<std::uint32_t> RestoredRowOrder(std::size_t first, std::size_t rowCount);

}  // namespace varnel
