/*
 * Wires an undo replay into the file list. The readd hooks send each restored path to the
 * ListLoad, and the read variant passes on the facts the undo already gathered. The progress hook
 * mirrors the done count into the run control before handing it to any hook the caller gave.
 * RestoredRowOrder then puts the rows the replay appended back into record order.
 */
#include "runs/undo_into_list.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace varnel {

UndoOutcome ReplayUndoIntoList(UndoRecord& record, UndoHooks hooks, ListLoad& load, RunControl& control, PosixApi& os) {
    hooks.readd = [&load](std::string path, std::optional<bool> isFolder) {
        load.AddPathToFileList(path, {}, false, isFolder);
    };
    hooks.readdRead = [&load](std::string path, const RestoredStatus& status) {
        EntryFacts facts;
        facts.isFolder = status.isFolder;
        facts.size = status.size;
        facts.created = status.created;
        facts.modified = status.modified;
        facts.accessed = status.accessed;
        // An unknown attribute set goes in as 0; the has_value flag tells the list whether that 0
        // is real.
        facts.attributes = status.attributes.value_or(0);
        load.AddReadPathToFileList(path, facts, status.attributes.has_value());
    };
    hooks.listAttributes = load.NeedsAttributes();
    // A progress figure: no other memory is published with it.
    control.currentRow.store(0, std::memory_order_relaxed);
    hooks.progress = [&control, told = std::move(hooks.progress)](std::size_t done) {
        control.currentRow.store(static_cast<std::int64_t>(done), std::memory_order_relaxed);
        if (told) told(done);
    };
    return ReplayUndoRecord(record, hooks, os);
}

std::vector<std::uint32_t> RestoredRowOrder(std::size_t first, std::size_t rowCount) {
    std::vector<std::uint32_t> order(rowCount);
    std::iota(order.begin(), order.end(), 0U);
    // Example: first 2, rowCount 5 gives 0,1,4,3,2. A first at or past rowCount leaves the order
    // unchanged.
    if (first < rowCount) std::reverse(order.begin() + static_cast<std::ptrdiff_t>(first), order.end());
    return order;
}

}  // namespace varnel
