// Undo: one record of the history put back on disk from what its run recorded. Only
// the record's first kind in the undo order is restored, its entries last to first,
// so that chains of renames come back whole, by what the kind's family entered.
// Nothing is ever replaced or deleted that the run did not make: renames and moves
// back never replace a path and move only the object the run left under the new
// name, created paths are deleted only while their identity still matches, created
// folders are removed only when empty, innermost first. An entry that cannot be
// undone stays as it is and is reported by its path. Runs on the undo's worker
// thread; holds no state.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_api.h"
#include "undo/undo_families.h"
#include "undo/undo_record.h"
#include "undo/undo_steps.h"
#include "utilities/error.h"

namespace varnel {

// What the replay needs from around it.
struct UndoHooks {
    UndoReaddHook readd;
    // How each kind's entries are put back; an entry of a kind without one cannot
    // be undone.
    UndoFamilyRegistry families;
    // A list that shows the restored paths as they come back: the paths with what
    // the undo read of them (UndoListing), and how many entries are done.
    UndoReaddStatusHook readdRead{};
    bool listAttributes = false;
    UndoProgressHook progress{};
};

// Restores the record's first kind in the replay order. A kind that removes what
// its run made (a copy's files, a split's pieces) drops from its entries what is
// gone afterwards (the caller's copy is edited, never the history's), and the
// record lets go of its spooled data (ReleaseSpooledData).
UndoOutcome ReplayUndoRecord(UndoRecord& record, const UndoHooks& hooks, PosixApi& os = SystemPosix());

// How many entries a replay of the record goes through (its progress runs to this):
// those of its first kind in the replay order, with what that kind's list keeps
// beside them (the folders a run made, with its transfers).
std::size_t UndoReplayCount(const UndoRecord& record);

// Takes record `number` (1-based, oldest first; 0 the newest) out of the history.
// Nothing for an empty history or a number out of range.
std::optional<UndoRecord> TakeUndoRecord(std::vector<UndoRecord>& history, int number = 0);

// Status texts of an undo.
inline constexpr const char* kUndoStartedText = "撤销开始，请稍候... ...";
inline constexpr const char* kUndoDoneText = "撤销更改完成";
inline constexpr const char* kUndoFailureTitle = "撤销未全部完成";
// "正在撤销… done / total" while an undo goes on.
std::string UndoProgressText(std::size_t done, std::size_t total);
// "撤销更改完成，还原 N 项", or "撤销结束，还原 N 项，M 项未能撤销"; either says how
// many removed files came back only as a copy.
std::string UndoStatusText(const UndoOutcome& outcome);
// The failure notice: what could not be undone, one path a line, each with its
// reason where it is known.
std::string UndoFailureMessage(const std::vector<std::string>& failedPaths,
                               const std::vector<std::string>& reasons = {});

}  // namespace varnel
