#include "runs/recorded_transfer.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "fileops/copy_move.h"
#include "fileops/folder_walk.h"
#include "runs/transfer_undo.h"
#include "undo/undo_record.h"
#include "utilities/error.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// Whether the path is a folder itself (a link to one is not).
bool IsRealFolder(const std::string& path, PosixApi& os) {
    struct stat info {};
    return os.Lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The row's reason when several paths inside a folder failed: the first one's,
// how many there were, and the first by name.
std::string SeveralFailedReason(const std::vector<std::string>& failedPaths, const std::vector<Error>& failures) {
    std::string reason = FailureReason(failures.front());
    if (failedPaths.size() > 1) {
        reason += "（共 " + std::to_string(failedPaths.size()) + " 项未完成，首项：" + failedPaths.front() + "）";
    }
    return reason;
}

// What one copy or move did, recorded where it goes: the folders it made are in
// the run's record already.
struct Transferred {
    bool done = false;
    std::vector<std::string> failedPaths;
    std::vector<std::string> written;
    std::vector<Error> failures;
    std::vector<CrossedStatus> crossed;
    // Copies a move made and kept beside sources that stayed (in written too).
    std::vector<std::string> kept;
};

// A whole path (merge false) or a folder's content into a folder that is there.
Transferred TransferTree(RunContext& run, const std::string& oldPath, const std::string& newPath, bool copy, bool merge,
                         PosixApi& os, int newFolderFd = -1) {
    Transferred out;
    std::vector<std::string> createdFolders;
    out.done = merge ? CopyFolderTree(oldPath, newPath, copy, out.failedPaths, createdFolders, os, &out.written,
                                      &out.failures, &out.crossed, &out.kept)
                     : CopyOrMovePath(oldPath, newPath, copy, createdFolders, out.failedPaths, os, &out.written,
                                      &out.failures, &out.crossed, &out.kept, newFolderFd);
    AppendCreatedPaths(run.Record().Entries<TransferEntry>().createdFolders, createdFolders, os);
    return out;
}

// A folder sent onto a folder of the same name that exists: its content merges
// in. Existing folders stay (and are not recorded), each file that exists fails
// its own path, everything else arrives; the record holds exactly what came. When
// something arrived and something was left, the merge was made in part.
std::expected<TransferMade, std::string> MergeFolderRecorded(RunContext& run, const std::string& oldPath,
                                                             const std::string& newPath, bool copy, PosixApi& os) {
    auto [done, failedPaths, written, failures, crossed, kept] = TransferTree(run, oldPath, newPath, copy, true, os);
    UndoRecord& record = run.Record();
    if (copy) {
        TransferEntry entry{newPath, oldPath, ReadPathIdentity(newPath, os).value_or(PathIdentity{}), {}};
        AppendCreatedPaths(entry.createdFiles, written, os);
        if (!entry.createdFiles.empty()) record.Entries<TransferEntry>().push_back(std::move(entry));
    } else {
        // Each file, or folder moved by one rename, goes back on its own: the
        // folder it came into holds the user's own files too.
        std::map<std::string_view, const CrossedStatus*> before;
        for (const CrossedStatus& item : crossed) before.emplace(item.path, &item);
        const std::unordered_set<std::string_view> keptCopies(kept.begin(), kept.end());
        for (const std::string& path : written) {
            if (keptCopies.contains(path)) continue;
            const std::string original = oldPath + path.substr(newPath.size());
            TransferEntry entry{path, original, ReadPathIdentity(path, os).value_or(PathIdentity{}), {}};
            if (const auto status = before.find(path); status != before.end()) entry.crossed.push_back(*status->second);
            record.Entries<TransferEntry>().push_back(std::move(entry));
        }
        RecordKeptCopies(record, oldPath, newPath, kept, os);
    }
    if (done) return TransferMade{};
    for (std::size_t i = 0; i < failedPaths.size() && i < failures.size(); ++i) {
        run.LogFailure(failedPaths[i], FailureReason(failures[i]));
    }
    // A copy kept beside its source did not arrive in its place: its source is left.
    const std::size_t arrived = written.size() - kept.size();
    if (arrived > 0 && !failedPaths.empty()) {
        const std::string firstReason =
            failures.empty() ? (copy ? kCopyFailed : kMoveFailed) : FailureReason(failures.front());
        return TransferMade{PartialMergeStatus(arrived, failedPaths.size(), failedPaths.front(), firstReason)};
    }
    if (!failures.empty()) return std::unexpected(SeveralFailedReason(failedPaths, failures));
    return std::unexpected(copy ? kCopyFailed : kMoveFailed);
}

// The status of `folder` and of every folder below it, innermost first.
std::vector<CrossedStatus> FolderStatuses(const std::string& folder, PosixApi& os) {
    std::vector<std::string> folders{folder};
    WalkCounts counts;
    WalkFolder(
        folder, WalkOptions{.depth = -1, .ignoreFiles = true},
        [&](const WalkEntry& entry) {
            if (entry.isFolder && !entry.isLink) folders.push_back(WithTrailingSlash(entry.folder) + entry.name.data());
            return true;
        },
        counts, os);
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) { return a > b; });
    std::vector<CrossedStatus> statuses;
    for (const std::string& path : folders) {
        struct stat info {};
        if (os.Lstat(path.c_str(), &info) == 0) statuses.push_back({path, info});
    }
    return statuses;
}

}  // namespace

void RecordKeptCopies(UndoRecord& record, const std::string& oldPath, const std::string& newPath,
                      const std::vector<std::string>& kept, PosixApi& os) {
    for (const std::string& path : kept) {
        TransferEntry entry{
            path, oldPath + path.substr(newPath.size()), ReadPathIdentity(path, os).value_or(PathIdentity{}), {}};
        entry.sourceKept = true;
        record.Entries<TransferEntry>().push_back(std::move(entry));
    }
}

void RecordKeptMove(UndoRecord& record, const std::string& oldPath, const std::string& newPath,
                    const std::vector<std::string>& kept, PosixApi& os) {
    if (kept.empty()) return;
    const auto copy = ReadPathIdentity(newPath, os);
    if (kept.front() != newPath || !copy || !copy->isFolder) {
        RecordKeptCopies(record, oldPath, newPath, kept, os);
        return;
    }
    // A folder moved by copying: what went of its source comes back from the copy
    // into what is left of it, each folder with the mode and times it had (the
    // copy's, which it was given), and the copies of the files that stayed go
    // first, as kept copies.
    TransferEntry entry{newPath, oldPath, *copy, {}};
    entry.crossed = FolderStatuses(newPath, os);
    record.Entries<TransferEntry>().push_back(std::move(entry));
    RecordKeptCopies(record, oldPath, newPath, std::vector<std::string>(kept.begin() + 1, kept.end()), os);
}

std::string PartialMergeStatus(std::size_t arrived, std::size_t left, const std::string& firstLeft,
                               const std::string& firstReason) {
    std::string text = "部分完成：已合并 " + std::to_string(arrived) + " 项，留下 " + std::to_string(left) + " 项";
    text += left > 1 ? "，首项：" : "：";
    return text + firstLeft + "（" + firstReason + "）";
}

std::expected<TransferMade, std::string> TransferPathRecorded(RunContext& run, const std::string& oldPath,
                                                              const std::string& newPath, bool copy, PosixApi& os,
                                                              int newFolderFd) {
    const std::string newName = GetFileNameOfPath(newPath);
    // What arrived is read where it arrived: in the folder held, when there is one.
    const auto arrivedIdentity = [&] {
        return (newFolderFd >= 0 ? ReadPathIdentityAt(newFolderFd, newName.c_str(), os) : ReadPathIdentity(newPath, os))
            .value_or(PathIdentity{});
    };
    struct stat existing {};
    if ((newFolderFd >= 0 ? os.Fstatat(newFolderFd, newName.c_str(), &existing, AT_SYMLINK_NOFOLLOW)
                          : os.Lstat(newPath.c_str(), &existing)) == 0) {
        if (!S_ISDIR(existing.st_mode) || !IsRealFolder(oldPath, os)) return std::unexpected(kTargetExists);
        if (IsSameOrInside(oldPath, newPath, os)) return std::unexpected(kIntoItself);
        return MergeFolderRecorded(run, oldPath, newPath, copy, os);
    }
    if (errno != ENOENT) return std::unexpected(SystemErrorReason(errno));
    if (IsSameOrInside(oldPath, newPath, os)) return std::unexpected(kIntoItself);

    auto [done, failedPaths, written, failures, crossed, kept] =
        TransferTree(run, oldPath, newPath, copy, false, os, newFolderFd);
    UndoRecord& record = run.Record();
    if (!done && !kept.empty() && kept.front() == newPath) {
        // A file whose move left its copy beside the source: the copy is all it made.
        RecordKeptCopies(record, oldPath, newPath, kept, os);
        return std::unexpected(FailureReason(failures.front()));
    }
    TransferEntry entry{newPath, oldPath, arrivedIdentity(), {}};
    entry.crossed = std::move(crossed);
    const bool folderCopy = copy && entry.newIdentity.known && entry.newIdentity.isFolder;
    if (folderCopy) AppendCreatedPaths(entry.createdFiles, written, os);
    if (!done) {
        // What got there already can still be undone: the files a folder copy
        // wrote, or the part of a folder that moved (its kept copies on their own).
        if (folderCopy ? !entry.createdFiles.empty() : (!copy && written.size() > kept.size())) {
            record.Entries<TransferEntry>().push_back(std::move(entry));
        }
        RecordKeptCopies(record, oldPath, newPath, kept, os);
        // The first file that failed says why; the row stands for all of them.
        if (!failures.empty()) return std::unexpected(FailureReason(failures.front()));
        return std::unexpected(copy ? kCopyFailed : kMoveFailed);
    }
    record.Entries<TransferEntry>().push_back(std::move(entry));
    return TransferMade{};
}

}  // namespace varnel
