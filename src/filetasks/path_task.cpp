#include "filetasks/path_task.h"

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include <sys/stat.h>

#include "fileops/copy_move.h"
#include "filetasks/shortcut_file.h"
#include "filetasks/starter_script.h"
#include "platform/atomic_write.h"
#include "platform/no_replace_rename.h"
#include "runs/recorded_transfer.h"
#include "runs/rename_step.h"
#include "runs/run_meta.h"
#include "runs/transfer_undo.h"
#include "undo/undo_record.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

bool IsFolderCopyOrMove(PathMode mode) { return mode == PathMode::Move || mode == PathMode::Copy; }

// A "." or ".." part: the new folder would not be where the template puts it (a
// file named "...txt" gives "#主名" the value "..").
bool ClimbsOrStays(std::string_view folder) {
    const auto parts = SplitAtSeparator(folder, "/");
    return std::any_of(parts.begin(), parts.end(), [](std::string_view part) { return part == "." || part == ".."; });
}

// The path the row's action makes inside `folder` (which ends in "/").
std::string TargetOf(PathMode mode, const std::string& folder, const std::string& name) {
    switch (mode) {
        case PathMode::Shortcut: return folder + name + kShortcutExtension;
        case PathMode::StarterScript: return folder + name + kStarterScriptExtension;
        case PathMode::FoldersOnly: return folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
        default: return folder + name;
    }
}

// Said without asking the disk: the target is the source or lies inside it.
bool LexicallyInside(const std::string& source, const std::string& target) {
    return target == source || target.starts_with(source + "/");
}

class PathRow {
public:
    PathRow(RunContext& run, RunRows& rows, std::size_t row, PosixApi& os)
        : m_run(run), m_rows(rows), m_row(row), m_os(os) {}

    void Fail(const std::string& path, std::string reason) {
        // A row the user's stop gave up inside (a copy cut short) is no failure: it
        // stays as the rows not reached.
        if (m_run.IsExecute() && m_run.Stopped()) return;
        m_rows.SetCell(m_row, ListColumn::Preview, FailedStatus(reason));
        m_run.LogFailure(path, std::move(reason));
    }
    void Done() { m_rows.SetCell(m_row, ListColumn::Preview, kStatusDone); }
    // Done in part: the paths left are in the failure log already.
    void Partly(const std::string& status) { m_rows.SetCell(m_row, ListColumn::Preview, status); }

    // Records a file the run made from the row's path; read after its last write.
    void RecordMade(const std::string& made, const std::string& original) {
        m_run.Record().Entries<TransferEntry>().push_back(
            {made, original, ReadPathIdentity(made, m_os).value_or(PathIdentity{}), {}});
    }

private:
    RunContext& m_run;
    RunRows& m_rows;
    std::size_t m_row;
    PosixApi& m_os;
};

}  // namespace

std::string PathShortcutDescription(const std::string& name) { return GetMainNameOfPath(name) + "(创建:Varnel更名)"; }

std::expected<void, Error> WriteBatchFile(const std::string& scriptPath, const std::vector<std::string>& paths,
                                          bool relative, PosixApi& os) {
    std::string text = StarterScriptHeader(relative);
    for (const std::string& path : paths) {
        text += FormatStarterLine(relative ? PathRelativeToMountPoint(path, os) : path);
        text += '\n';
    }
    if (auto written = WriteNewFileAtomically(scriptPath, text, os); !written) return written;
    // A file system without modes (FAT through FUSE) keeps the script all the same.
    if (os.Chmod(scriptPath.c_str(), 0755) != 0 && !MetadataNotHeld(errno)) {
        const Error error = MakeSystemError(errno, scriptPath, "无法设置文件权限");
        os.Unlink(scriptPath.c_str());
        return std::unexpected(error);
    }
    return {};
}

void TransferPathOfFile(RunContext& run, RunRows& rows, std::size_t row, const PathTaskParams& params,
                        const MetaEnvironment& meta, std::vector<std::string>& created, PosixApi& os) {
    DestinationFolders destinations(os);
    TransferPathOfFile(run, rows, row, params, meta, created, destinations, os);
}

void TransferPathOfFile(RunContext& run, RunRows& rows, std::size_t row, const PathTaskParams& params,
                        const MetaEnvironment& meta, std::vector<std::string>& created,
                        DestinationFolders& destinations, PosixApi& os) {
    // Name and folder in one lookup: a row that leaves the list meanwhile never
    // names a file of the program's working folder.
    const std::optional<RowPlace> place = rows.Place(row);
    if (!place) return;  // the row has left the list
    const std::string& name = place->name;
    const std::string path = place->folder + name;
    PathRow result(run, rows, row, os);

    MetaExpansionRequest request;
    request.path = path;
    request.text = params.newFolder;
    request.row = static_cast<std::int64_t>(row) + 1;
    std::expected<std::string, Error> expanded = ExpandMetaVariables(meta, request);
    if (!expanded) return result.Fail(path, FailureReason(expanded.error()));
    if (expanded->empty() || expanded->front() != '/') return result.Fail(path, kNewFolderNotAbsolute);
    if (ClimbsOrStays(*expanded)) return result.Fail(path, kNewFolderClimbs);
    const std::string folder = WithTrailingSlash(*expanded);
    const std::string target = TargetOf(params.mode, folder, name);
    // A folder copied into its own subtree, or moved onto itself; a file whose new
    // folder would be the file.
    if (LexicallyInside(path, target) && target != path) {
        if (!place->isFolder) return result.Fail(path, kNewFolderIsTheFile);
        if (IsFolderCopyOrMove(params.mode)) return result.Fail(path, kIntoItself);
    }
    if (IsFolderCopyOrMove(params.mode) && place->isFolder && target == path) return result.Fail(path, kIntoItself);
    if (!run.IsExecute()) {
        rows.SetCell(row, ListColumn::Preview, target);
        return;
    }
    // Checked before the folders are made: none of them may land inside the source.
    if (IsFolderCopyOrMove(params.mode) && IsSameOrInside(path, target, os)) return result.Fail(path, kIntoItself);

    std::vector<std::string> madeFolders;
    const auto chain = MakeFolderChain(folder, madeFolders, os);
    AppendCreatedPaths(run.Record().Entries<TransferEntry>().createdFolders, madeFolders, os);
    if (!chain) return result.Fail(path, FailureReason(chain.error()));
    // The new folder is held from the first row that makes or finds it: a link or
    // another folder put at its path since fails this row and the ones after it.
    const auto held = destinations.Hold(folder);
    if (!held) return result.Fail(path, FailureReason(held.error()));

    switch (params.mode) {
        case PathMode::Move:
        case PathMode::Copy: {
            const bool copy = params.mode == PathMode::Copy;
            // A file, and a folder moved by one rename, go into the folder held.
            auto moved = TransferPathRecorded(run, path, target, copy, os, *held);
            if (!moved) return result.Fail(path, std::move(moved.error()));
            // A folder merged in part stays where the paths it left are; its row
            // says what arrived and what was left.
            if (!moved->partial.empty()) return result.Partly(moved->partial);
            // The row follows its moved file, and the rows under a moved folder follow it.
            if (!copy) {
                rows.SetCell(row, ListColumn::Folder, folder);
                // Moved across file systems, the folders below are copies.
                if (place->isFolder) rows.FollowFolderMove(path, target, false);
            }
            break;
        }
        case PathMode::Shortcut: {
            struct stat existing {};
            if (os.Lstat(target.c_str(), &existing) == 0) return result.Fail(path, kTargetExists);
            const std::string description = PathShortcutDescription(name);
            if (auto made = CreateLnkShortcut(target, path, &description, nullptr, nullptr, os); !made) {
                return result.Fail(path, FailureReason(made.error()));
            }
            result.RecordMade(target, path);
            created.push_back(target);
            break;
        }
        case PathMode::StarterScript: {
            struct stat existing {};
            if (os.Lstat(target.c_str(), &existing) == 0) return result.Fail(path, kTargetExists);
            if (auto written = WriteBatchFile(target, {path}, params.relativePath, os); !written) {
                return result.Fail(path, FailureReason(written.error()));
            }
            result.RecordMade(target, path);
            created.push_back(target);
            break;
        }
        case PathMode::FoldersOnly:
            // Undo may remove the folder only when this run made it.
            if (std::find(madeFolders.begin(), madeFolders.end(), target) != madeFolders.end()) {
                result.RecordMade(target, path);
            }
            created.push_back(target);
            break;
    }
    result.Done();
}

void RunPathTask(RunContext& run, RunRows& rows, const PathTaskParams& params, std::vector<std::string>* created,
                 PosixApi& os) {
    if (run.IsExecute()) run.Record().Entries<TransferEntry>().copyFlag = params.mode != PathMode::Move;
    RunMetaEnvironment meta(run, os);
    std::vector<std::string> made;
    DestinationFolders destinations(os);
    ForEachRunRow(run, rows, [&](std::size_t row) {
        TransferPathOfFile(run, rows, row, params, meta.Get(), made, destinations, os);
    });
    if (created == nullptr || !run.IsExecute()) return;
    // One row per path, in the order they were first made.
    std::unordered_set<std::string> seen;
    for (std::string& path : made) {
        if (seen.insert(path).second) created->push_back(std::move(path));
    }
}

}  // namespace varnel
