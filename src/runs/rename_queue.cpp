#include "runs/rename_queue.h"

#include "fileops/copy_move.h"
#include "runs/recorded_transfer.h"
#include "runs/rename_step.h"
#include "runs/rename_undo.h"
#include "undo/undo_record.h"

namespace varnel {

RenameQueue::RenameQueue(RunContext& run, RunRows& rows, PosixApi& os)
    : m_run(run), m_rows(rows), m_os(os), m_identities(run, rows.Count(), os) {
    // An execute run records a rename for most of its rows: room for them at once,
    // so the record is not copied as it grows.
    if (!m_run.IsExecute() || m_run.Settings().transferMode) return;
    RenameList& renames = m_run.Record().Entries<RenameEntry>();
    renames.reserve(renames.size() + m_rows.Count());
    // Renames back to back keep the kernel's work on the folder together: a large
    // run pays for its own steps between them no more than it must.
    m_on = m_rows.Count() >= kQueueFrom;
    if (!m_on) return;
    m_waiting.reserve(kQueued);
    m_results.reserve(kQueued);
    m_run.SetHeldWork([this] {
        RenameWaiting();
        m_identities.HandOverDue(true);  // read while the run waits
    });
}

RenameQueue::~RenameQueue() {
    RenameWaiting();
    if (m_on) m_run.SetHeldWork({});
    m_identities.Finish();
}

void RenameQueue::Rename(std::size_t row, const std::string& folder, const std::string& oldName,
                         const std::string& newName, bool isFolder, std::uint64_t changes) {
    // A folder is renamed at once: the rows under it must name it as it is now.
    if (m_on && !isFolder) {
        Queue(row, folder, oldName, newName, changes);
        return;
    }
    RenameWaiting();  // the renames made before this one come first
    // What was renamed inside a folder (listed before it) is read before the
    // folder's rename takes its path away.
    if (isFolder) m_identities.ReadUnder(folder + oldName + "/");
    // Through the folder held open: a run renames many names of one folder.
    const int folderFd = m_folder.Get(folder);
    Renamed(row, folder, oldName, newName, isFolder, folderFd, ReadAndRename(folderFd, folder, oldName, newName),
            false);
}

std::expected<PathIdentity, Error> RenameQueue::ReadAndRename(int folderFd, const std::string& folder,
                                                              const std::string& oldName, const std::string& newName) {
    // Read before the rename as well as after it: a read after it may fail (the
    // share went away in between) where the rename did not.
    auto before = ReadNamedIdentity(folderFd, folder, oldName, m_os);
    if (!before) return before;
    std::vector<std::string> kept;
    if (auto moved = MoveNameNoReplace(folderFd, folder, oldName, newName, m_os, &kept); !moved) {
        // A move by copying whose source could not go keeps its copy: undo takes
        // it back and puts the source back as it was.
        RecordKeptMove(m_run.Record(), folder + oldName, folder + newName, kept, m_os);
        return std::unexpected(std::move(moved.error()));
    }
    return before;
}

void RenameQueue::Renamed(std::size_t row, const std::string& folder, const std::string& oldName,
                          const std::string& newName, bool isFolder, int folderFd,
                          const std::expected<PathIdentity, Error>& renamed, bool waited) {
    if (!renamed) {
        MarkFailed(row, folder + oldName, FailureReason(renamed.error()), waited);
        return;
    }
    m_rows.SetCell(row, ListColumn::Name, newName);
    // The rows under a renamed folder are renamed later in the run: they must name it as it is now.
    if (isFolder) m_rows.FollowFolderMove(folder + oldName, folder + newName);
    // The entries of one folder share its path.
    if (m_recordFolder.str() != folder) m_recordFolder = SharedText(folder);
    RenameList& renames = m_run.Record().Entries<RenameEntry>();
    renames.push_back({newName, oldName, m_recordFolder, isFolder, *renamed});
    // Which object now bears the new name, so that undo renames back only that one.
    m_identities.Record(renames.size() - 1, folderFd, m_recordFolder, newName);
    if (!waited) m_identities.HandOverDue(false);  // RenameWaiting hands a group's over after it
}

void RenameQueue::Queue(std::size_t row, const std::string& folder, const std::string& oldName,
                        const std::string& newName, std::uint64_t changes) {
    if (!m_waiting.empty() && m_waitingFolder != folder) RenameWaiting();
    if (m_waiting.empty()) {
        m_waitingFolder = folder;
        m_waitingFd = m_folder.Get(folder);
        m_waitingChanges = changes;
        m_waitingStart = std::chrono::steady_clock::now();
    }
    m_waiting.push_back({row, oldName, newName});
    if (m_waiting.size() >= kQueued) {
        RenameWaiting();
    } else if (std::chrono::steady_clock::now() - m_waitingStart >= kQueueFor) {
        // A name maker that takes its time holds neither the renames nor the
        // reads of what they renamed back.
        RenameWaiting();
        m_identities.HandOverDue(true);
    }
}

void RenameQueue::RenameWaiting() {
    // Once at a time: a checkpoint reached inside a rename waits for no other.
    if (m_waiting.empty() || m_renamingWaiting) return;
    m_renamingWaiting = true;
    // Each row is looked for again only when the list changed since the first was
    // found still there.
    const bool recheck = m_rows.ListChanges() != m_waitingChanges;
    m_results.clear();
    for (const Waiting& waiting : m_waiting) {
        if (recheck && !m_rows.Place(waiting.row)) {
            m_results.emplace_back(std::nullopt);
            continue;
        }
        m_results.emplace_back(ReadAndRename(m_waitingFd, m_waitingFolder, waiting.oldName, waiting.newName));
    }
    for (std::size_t i = 0; i < m_waiting.size(); ++i) {
        const Waiting& waiting = m_waiting[i];
        if (m_results[i]) {
            Renamed(waiting.row, m_waitingFolder, waiting.oldName, waiting.newName, false, m_waitingFd, *m_results[i],
                    true);
        }
    }
    m_waiting.clear();
    m_renamingWaiting = false;
    m_identities.HandOverDue(false);
}

void RenameQueue::FailRow(std::size_t row, const std::string& path, std::string reason) {
    // The log lists the rows in their order: the renames made before come first.
    RenameWaiting();
    MarkFailed(row, path, std::move(reason));
}

void RenameQueue::MarkFailed(std::size_t row, const std::string& path, std::string reason, bool afterStop) {
    // A row the user's stop gave up inside (a copy or a content read cut short) is
    // no failure: it stays as the rows not reached.
    if (m_run.IsExecute() && m_run.Stopped() && !afterStop) return;
    m_rows.SetCell(row, ListColumn::Preview, FailedStatus(reason));
    if (m_run.IsExecute()) m_run.LogFailure(path, std::move(reason));
}

}  // namespace varnel
