// The runners of the rename tasks: the row loop they share, which hands each row's
// new name from the task's name maker to the rename step, and each task's runner.
// Runners run on the run's own thread.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "naming/common_name.h"
#include "naming/name_parts.h"
#include "platform/posix_api.h"
#include "runs/rename_step.h"
#include "runs/run_context.h"
#include "runs/run_rows.h"
#include "runs/user_text.h"
#include "utilities/error.h"

namespace varnel {

// The part of a name the run's name scope chooses.
NamePart NamePartOf(NameScope scope);

// A made name, as a maker returns it (a name, or a name or the error that fails
// the row), put into the loop's buffer.
template <typename Made>
std::expected<void, Error> TakeMadeName(Made&& made, std::string& into) {
    if constexpr (std::is_same_v<std::decay_t<Made>, std::expected<std::string, Error>>) {
        if (!made) return std::unexpected(made.error());
        into = std::move(*made);
    } else {
        into = std::move(made);
    }
    return {};
}

// The runner loop: for each run row, the maker's new name from (row, place), the
// row's name, folder and kind read in one lookup, handed to the rename step; the
// checkpoint after each row. A row that has left the list is skipped. A maker that
// can fail returns std::expected: an error fails the row. A maker of (row, place,
// into) writes the name into a buffer the loop keeps from row to row, and returns
// std::expected<void, Error>. The name is not expanded: a maker expands the texts
// the user typed itself (UserTextExpander), so the old name is never read as a
// template.
template <typename MakeName>
void RunRenameTask(RunContext& run, RunRows& rows, MakeName&& makeName, PosixApi& os = SystemPosix()) {
    // A preview's cells are written a block at a time; the block's cells are all
    // written before the run ends.
    const RunRows::PreviewBlocks blocks(rows, !run.IsExecute());
    RenameStep step(run, rows, os);
    std::string newName;
    const auto make = [&](std::size_t row, const KeptRowPlace& place) -> std::expected<void, Error> {
        if constexpr (std::is_invocable_v<MakeName&, std::size_t, const KeptRowPlace&, std::string&>) {
            return makeName(row, place, newName);
        } else {
            return TakeMadeName(makeName(row, place), newName);
        }
    };
    ForEachRunRow(run, rows, [&](std::size_t row) {
        const KeptRowPlace* place = rows.PlaceInTurn(row);
        if (place == nullptr) return;  // the row has left the list
        if (auto made = make(row, *place); !made) {
            step.FailRow(row, place->Path(), FailureReason(made.error()));
            return;
        }
        step.ApplyMadeNameToRow(row, *place, newName);
    });
}

// The runner loop for a maker of (row, place, params) whose text members the user
// typed: those members are expanded for each row before the maker sees them. A
// maker of (row, place, params, into) writes the name into the loop's buffer.
template <typename Params, typename Make, typename... Members>
void RunRenameTaskWithTexts(RunContext& run, RunRows& rows, const Params& params, Make&& make, PosixApi& os,
                            Members... members) {
    const UserTextExpander user(run, os);
    UserTexts texts(user, params, members...);
    RunRenameTask(
        run, rows,
        [&](std::size_t row, const RowPlace& place, std::string& into) -> std::expected<void, Error> {
            auto forRow = texts.ForRow(place.folder, place.name, row);
            if (!forRow) return std::unexpected(forRow.error());
            if constexpr (std::is_invocable_v<Make&, std::size_t, const RowPlace&, const Params&, std::string&>) {
                make(row, place, **forRow, into);
                return {};
            } else {
                return TakeMadeName(make(row, place, **forRow), into);
            }
        },
        os);
}

// The runner of the common rename task.
void RunCommonRenameTask(RunContext& run, RunRows& rows, const CommonRenameParams& params);

}  // namespace varnel
