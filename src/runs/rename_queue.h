// The renames of a run's rename step and what each comes to: the row's name cell,
// the undo entry with the identity of what the rename left (read just before the
// rename, then after it by RenameIdentities), or the row's failure, cells and
// failure log in row order. In an execute run of kQueueFrom rows or more, a file
// (never a folder) is renamed a little later: the renames of one folder wait until
// kQueued of them are made, a name was made kQueueFor after the first, a later row
// fails, a folder or a file elsewhere is renamed, or the run pauses, stops or ends
// (held work the run does at its checkpoint). They then go back to back, each still
// in its row's turn; so every row the progress counts as done when the run waits or
// ends is done on disk. Used on the run's own thread; touches the list only through
// the run's rows.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/open_folder.h"
#include "platform/posix_api.h"
#include "runs/rename_identities.h"
#include "runs/run_context.h"
#include "runs/run_rows.h"
#include "undo/identity_reader.h"
#include "undo/undo_record.h"
#include "utilities/error.h"
#include "utilities/shared_text.h"

namespace varnel {

class RenameQueue {
public:
    // An execute run that renames (rather than transfers) makes room in its record
    // for a rename a row and, from kQueueFrom rows on, renames behind the names made.
    RenameQueue(RunContext& run, RunRows& rows, PosixApi& os);
    // Renames the files still waiting, then waits for the identities being read.
    ~RenameQueue();
    RenameQueue(const RenameQueue&) = delete;
    RenameQueue& operator=(const RenameQueue&) = delete;

    // Renames oldName in `folder` to newName, a usable name that differs, for a
    // row of an execute run found still in the list; `changes`: the list's count of
    // changes read before it was found. A file may wait to be renamed.
    void Rename(std::size_t row, const std::string& folder, const std::string& oldName, const std::string& newName,
                bool isFolder, std::uint64_t changes);
    // Renames the files waiting, back to back, then writes their cells, undo
    // entries and failures in row order.
    void RenameWaiting();

    // A row that failed: its status shows "×" and the reason, in a preview as in
    // an execute run, which also logs it (after the renames still waiting).
    void FailRow(std::size_t row, const std::string& path, std::string reason);
    // FailRow without the renames waiting; `afterStop`: logged also once the user's
    // stop came (a waiting rename is not given up by it).
    void MarkFailed(std::size_t row, const std::string& path, std::string reason, bool afterStop = false);

    // Execute runs from this many rows rename behind the names made, at most
    // kQueued at a time and never more than kQueueFor after the first was made.
    static constexpr std::size_t kQueueFrom = IdentityReader::kBackgroundFrom;
    static constexpr std::size_t kQueued = IdentityReader::kBatch;
    static constexpr std::chrono::milliseconds kQueueFor{50};

private:
    // A rename made and waiting for its turn.
    struct Waiting {
        std::size_t row;
        std::string oldName;
        std::string newName;
    };

    void Queue(std::size_t row, const std::string& folder, const std::string& oldName, const std::string& newName,
               std::uint64_t changes);
    // Reads what oldName in `folder` (held open as folderFd, or -1) is, then renames
    // it: the identity it had just before, or why it was not renamed. A file the
    // run cannot read is not renamed: its undo could never tell it from another.
    std::expected<PathIdentity, Error> ReadAndRename(int folderFd, const std::string& folder,
                                                     const std::string& oldName, const std::string& newName);
    // What a rename done came to (`renamed`: ReadAndRename's answer): the name cell,
    // the undo entry and the identity, or the row's failure (`waited`: logged also
    // after the user's stop).
    void Renamed(std::size_t row, const std::string& folder, const std::string& oldName, const std::string& newName,
                 bool isFolder, int folderFd, const std::expected<PathIdentity, Error>& renamed, bool waited);

    RunContext& m_run;
    RunRows& m_rows;
    PosixApi& m_os;
    OpenFolder m_folder{m_os};
    SharedText m_recordFolder;  // the folder of the last rename recorded
    RenameIdentities m_identities;

    // The renames waiting (an execute run of kQueueFrom rows or more): all of one
    // folder, held open as m_waitingFd; the list's count of changes and the time
    // when the first was queued.
    bool m_on = false;
    std::vector<Waiting> m_waiting;
    std::string m_waitingFolder;
    int m_waitingFd = -1;
    std::uint64_t m_waitingChanges = 0;
    std::chrono::steady_clock::time_point m_waitingStart;
    bool m_renamingWaiting = false;
    std::vector<std::optional<std::expected<PathIdentity, Error>>> m_results;  // nothing: the row left the list
};

}  // namespace varnel
