// The step every rename task hands its new names to: meta-variables expanded on the
// row's path, the characters a file name may not hold replaced, then, by the run's
// mode, the preview written, the file renamed, or the file copied under its new
// name into the transfer folder. Execute runs record each change in the run's undo
// record and log each failed row by its full path, in row order; a failed row never
// stops the run. A large execute run renames the files of one folder a group at a
// time behind the names made (see ApplyMadeNameToRow). Used on the run's own
// thread; touches the list only through the run's rows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "naming/meta_expansion.h"
#include "platform/open_folder.h"
#include "platform/posix_api.h"
#include "runs/run_context.h"
#include "runs/run_rows.h"
#include "undo/identity_reader.h"
#include "utilities/shared_text.h"

namespace varnel {

// The status words of the preview column: the row changed, failed, had nothing to do.
inline constexpr const char* kStatusDone = "√";
inline constexpr const char* kStatusFailed = "×";
inline constexpr const char* kStatusNothing = "○";
// The status of a failed row: "×", then the reason where there is one.
std::string FailedStatus(std::string_view reason);

// The preview of a transfer: this text, then the target path.
inline constexpr const char* kTransferPreviewPrefix = "转移至：";
// Why a transfer fails before anything is copied.
inline constexpr const char* kNoTransferFolder = "没有设置转移目录";

// Replaces \ / : * ? < > | and " by their full-width forms and removes every CR LF
// pair (a lone CR or LF stays), so a name never holds a folder part.
void SanitizeFileName(std::string& name);
// The same for a caller that cleans name after name: a name that changes is made in
// `scratch`, which keeps the name's old buffer for the next one.
void SanitizeFileName(std::string& name, std::string& scratch);

// Why a cleaned name cannot name a file here: it holds a control character or a
// "/", is "." or "..", or is longer than 255 bytes. Nothing for a usable (or empty)
// name.
std::optional<std::string> FileNameProblem(std::string_view name);

class RenameStep {
public:
    // The run's transfer folder, mode and meta-variable parameters are read once here.
    RenameStep(RunContext& run, RunRows& rows, PosixApi& os = SystemPosix());
    // Waits for the identities still being read and puts them in the record.
    ~RenameStep();
    RenameStep(const RenameStep&) = delete;
    RenameStep& operator=(const RenameStep&) = delete;

    // The task's new name for run row `row`: expanded, cleaned, then renamed or
    // transferred. On return newName holds the expanded and cleaned name. A row
    // that has left the list is skipped.
    void ApplyNewNameToRow(std::size_t row, std::string& newName);
    // The same for a name a task made from the row's place, read in one lookup
    // before, and texts it expanded already (UserTextExpander): nothing in it is
    // expanded, so what it keeps of the old name stays as it was. Cleaned, then
    // renamed or transferred; an execute run leaves alone a row that left the list
    // before its file was renamed.
    // In an execute run of kQueueFrom rows or more, a file (never a folder) is
    // renamed a little later: the renames of one folder wait until kQueued of them
    // are made, a name was made kQueueFor after the first, a later row fails, a
    // folder or a file elsewhere is renamed, or the run pauses, stops or ends.
    // They then go back to back, each still in its row's turn; so every row the
    // progress counts as done when the run waits or ends is done on disk.
    void ApplyMadeNameToRow(std::size_t row, const RowPlace& place, std::string& newName);

    // Renames the row's file to newName (a preview only shows it). True when the
    // row needed no change or changed; false when the rename failed.
    bool RenameRowFile(std::size_t row, const std::string& newName);
    // Copies the row's file or folder to the transfer folder under newName; the row
    // then points at the copy (a preview only shows the target). False on a failed copy.
    bool TransferRowFile(std::size_t row, const std::string& newName);

    // A row that failed: its status shows "×" and the reason, in a preview as in
    // an execute run, which also logs it (after the renames still waiting).
    void FailRow(std::size_t row, const std::string& path, std::string reason = {});

    // Execute runs from this many rows rename behind the names made, at most
    // kQueued at a time and never more than kQueueFor after the first was made.
    static constexpr std::size_t kQueueFrom = IdentityReader::kBackgroundFrom;
    static constexpr std::size_t kQueued = IdentityReader::kBatch;
    static constexpr std::chrono::milliseconds kQueueFor{50};
    // A large run hands the names it renamed to the identity reader up to
    // kReadAtOnce at once, or those it has once the first was renamed kReadWithin
    // ago, once the renames slow down (a slow name maker) and when the run waits:
    // the reader wakes once for a few milliseconds of renames, not for every
    // batch, and each name is read soon after its rename.
    static constexpr std::size_t kReadAtOnce = 4 * IdentityReader::kBatch;
    static constexpr std::chrono::milliseconds kReadWithin{10};

private:
    // A rename made and waiting for its turn.
    struct QueuedRename {
        std::size_t row;
        std::string oldName;
        std::string newName;
    };

    // `changes`, given for a name the task made in the row's turn: the file may
    // wait to be renamed; the list's count of changes read before the row was
    // found still there.
    bool Rename(std::size_t row, const std::string& folder, const std::string& oldName, const std::string& newName,
                bool isFolder, std::optional<std::uint64_t> changes = std::nullopt);
    // A preview's cell: the new name, or why no file can have it.
    void ShowNewName(std::size_t row, const std::string& folder, const std::string& oldName,
                     const std::string& newName);
    void Queue(std::size_t row, const std::string& folder, const std::string& oldName, const std::string& newName,
               std::uint64_t changes);
    // Renames the files waiting, back to back, then writes their cells, undo
    // entries and failures in row order.
    void RenameQueued();
    // What a rename done came to: the name cell, the undo entry and the identity,
    // or the row's failure (`queued`: logged also after the user's stop).
    bool Renamed(std::size_t row, const std::string& folder, const std::string& oldName, const std::string& newName,
                 bool isFolder, int folderFd, const std::expected<void, Error>& moved, bool queued);
    // FailRow without waiting renames; `afterStop`: logged also once the user's
    // stop came (a queued rename is not given up by it).
    void MarkFailed(std::size_t row, const std::string& path, std::string reason, bool afterStop = false);
    bool Transfer(std::size_t row, const std::string& folder, const std::string& oldName, const std::string& newName);
    // The identity of the file just renamed into the record's last rename entry:
    // read at once in a small run, behind the renames on a reader thread in a large one.
    void RecordIdentity(int folderFd, const std::string& newName);
    void SubmitIdentityBatch();
    // SubmitIdentityBatch once kReadWithin passed since the first name waiting was
    // renamed, or at once when `now`.
    void SubmitIdentitiesDue(bool now);
    // The identities read of the oldest batch on its way, into its rename entries.
    void StoreIdentities(const IdentityBatch& batch);
    void FinishIdentities();
    // Before folder `path` (with its trailing "/") is renamed: the names under it
    // still waiting to be read are read now, while their paths still name them.
    void ReadIdentitiesUnder(const std::string& path);

    RunContext& m_run;
    RunRows& m_rows;
    PosixApi& m_os;
    OpenFolder m_folder{m_os};
    std::atomic<bool> m_symbolsEnabled;
    MetaEnvironment m_meta;
    SharedText m_recordFolder;  // the folder of the last rename recorded
    std::unique_ptr<IdentityReader> m_reader;
    std::vector<IdentityRequest> m_batch;
    std::vector<std::size_t> m_batchEntries;             // the rename entries m_batch's names belong to
    std::vector<SharedText> m_batchFolders;              // the folders of m_batch's names, each once
    std::chrono::steady_clock::time_point m_batchStart;  // when m_batch's first name was renamed
    // The batches being read, oldest first: entries, folders.
    struct InFlight {
        std::vector<std::size_t> entries;
        std::vector<SharedText> folders;
    };
    std::deque<InFlight> m_inFlight;

    // The renames waiting (an execute run of kQueueFrom rows or more): all of one
    // folder, held open as m_queueFd; the list's count of changes and the time when
    // the first was queued.
    bool m_queueOn = false;
    std::vector<QueuedRename> m_queue;
    std::string m_queueFolder;
    int m_queueFd = -1;
    std::uint64_t m_queueChanges = 0;
    std::chrono::steady_clock::time_point m_queueStart;
    bool m_renamingQueued = false;
    std::vector<std::optional<std::expected<void, Error>>> m_queueResults;  // nothing: the row left the list
};

}  // namespace varnel
