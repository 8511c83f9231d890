#include "filetasks/property_rows.h"

#include <optional>

#include "runs/rename_step.h"

namespace varnel {

void ForEachPropertyRow(RunContext& run, RunRows& rows, const std::function<void(const PropertyRow& row)>& work,
                        PosixApi& os) {
    const bool transfer = run.Settings().transferMode;
    std::optional<RenameStep> step;
    if (transfer) step.emplace(run, rows, os);
    // One row record for the whole run: its path's room is reused row after row.
    PropertyRow row;
    row.transfer = transfer;
    ForEachRunRow(run, rows, [&](std::size_t index) {
        const std::optional<RowPlace> place = rows.Place(index);
        if (!place || place->name.empty()) return;  // the row has left the list
        const std::string& name = place->name;
        row.index = index;
        row.isFolder = place->isFolder;
        row.transferText.clear();
        if (transfer) {
            // The transfer step shows its target in a preview, and marks and logs a
            // failed copy with its reason.
            if (!step->TransferRowFile(index, name)) {
                return;
            }
            if (!run.IsExecute()) row.transferText = rows.Preview(index);
        }
        // A transfer has moved the row to its copy's folder (a row that has left the
        // list meanwhile is done with).
        std::optional<RowPlace> moved;
        if (transfer && !(moved = rows.Place(index))) return;
        row.place = transfer ? std::move(*moved) : *place;
        row.path.assign(row.place.folder).append(name);
        work(row);
    });
}

void FailPropertyRow(RunContext& run, RunRows& rows, const PropertyRow& row, std::string_view reason) {
    rows.SetCell(row.index, ListColumn::Preview, FailedStatus(reason));
    if (run.IsExecute()) run.LogFailure(row.path, std::string(reason));
}

}  // namespace varnel
