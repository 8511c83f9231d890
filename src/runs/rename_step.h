// The step every rename task hands its new names to: the characters a file name may
// not hold replaced, then, by the run's mode, the preview written, the file renamed
// (by the rename queue, runs/rename_queue.h), or the file copied under its new name
// into the transfer folder. Execute runs record each change in the run's undo
// record and log each failed row by its full path, in row order; a failed row never
// stops the run. Used on the run's own thread; touches the list only through the
// run's rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix_api.h"
#include "runs/rename_queue.h"
#include "runs/run_context.h"
#include "runs/run_rows.h"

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
    // The run's transfer folder and mode are read once here.
    RenameStep(RunContext& run, RunRows& rows, PosixApi& os = SystemPosix());
    RenameStep(const RenameStep&) = delete;
    RenameStep& operator=(const RenameStep&) = delete;

    // The task's new name for run row `row`, made from the row's place, read in one
    // lookup before, and texts it expanded already (UserTextExpander): nothing in
    // it is expanded, so what it keeps of the old name stays as it was. Cleaned,
    // then renamed (through the rename queue, which may rename it a little later
    // in a large run) or transferred; an execute run leaves alone a row that left
    // the list before its file was renamed. On return newName holds the cleaned name.
    void ApplyMadeNameToRow(std::size_t row, const RowPlace& place, std::string& newName);

    // Copies the row's file or folder to the transfer folder under newName; the row
    // then points at the copy (a preview only shows the target). False on a failed copy.
    bool TransferRowFile(std::size_t row, const std::string& newName);

    // A row that failed: its status shows "×" and the reason, in a preview as in
    // an execute run, which also logs it (after the renames still waiting).
    void FailRow(std::size_t row, const std::string& path, std::string reason = {});

private:
    // `changes`: the list's count of changes read before the row was found still there.
    void Rename(std::size_t row, const std::string& folder, const std::string& oldName, const std::string& newName,
                bool isFolder, std::uint64_t changes);
    // A preview's cell: the new name, or why no file can have it.
    void ShowNewName(std::size_t row, const std::string& folder, const std::string& oldName,
                     const std::string& newName);
    bool Transfer(std::size_t row, const std::string& folder, const std::string& oldName, const std::string& newName);

    RunContext& m_run;
    RunRows& m_rows;
    PosixApi& m_os;
    RenameQueue m_queue;
};

}  // namespace varnel
