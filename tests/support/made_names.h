// Hands run rows their new names through the rename step as a rename task's loop
// does: each row's place read in one lookup in its turn, then the name as made
// (nothing in it is expanded). A row that has left the list is skipped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/posix_api.h"
#include "runs/rename_step.h"
#include "runs/run_context.h"
#include "runs/run_rows.h"

namespace varnel::testing {

// Row i gets newNames[i], which then holds the name as the step cleaned it. The
// step ends before this returns: every identity is in the record.
inline void ApplyMadeNames(RunContext& run, RunRows& rows, std::vector<std::string>& newNames,
                           PosixApi& os = SystemPosix()) {
    RenameStep step(run, rows, os);
    for (std::size_t row = 0; row < newNames.size(); ++row) {
        const KeptRowPlace* place = rows.PlaceInTurn(row);
        if (place == nullptr) continue;
        step.ApplyMadeNameToRow(row, *place, newNames[row]);
    }
}

}  // namespace varnel::testing
