#include "runs/transfer_undo.h"

#include "fileops/copy_move.h"
#include "platform/file_io.h"

namespace varnel {

namespace {

using Undone = std::expected<void, Error>;

void Delete(TransferEntry& entry, UndoSteps& undo) {
    bool undone = true;
    if (!entry.createdFiles.empty() || entry.newIdentity.isFolder) {
        // A folder copy: what it wrote goes; the folder itself goes with the
        // created folders only when the run made it, never when the copy merged
        // into a folder that was there.
        undone = undo.RemoveAllCreated(entry.createdFiles);
    } else if (Error why; undo.RemoveCreated(entry.newPath, entry.newIdentity, why) == UndoSteps::Removal::Kept) {
        undo.Fail(entry.newPath, why);
        undone = false;
    }
    if (undone) undo.Count();
    if (!entry.originalPath.empty() && PathExists(entry.originalPath, undo.Os())) undo.Readd(entry.originalPath);
}

// What a move across file systems took from each object it moved (the mode,
// owner and fine times a card could not hold) goes back to the object now back
// at its place, folders after what they hold.
Undone GiveBackCrossedStatus(const TransferEntry& entry, PosixApi& os) {
    Undone given;
    for (const CrossedStatus& item : entry.crossed) {
        if (!item.path.starts_with(entry.newPath)) continue;
        const std::string back = entry.originalPath + item.path.substr(entry.newPath.size());
        if (auto restored = RestoreMetadata(back, item.status, os); !restored && given) given = restored;
    }
    return given;
}

void MoveBack(const TransferEntry& entry, UndoSteps& undo) {
    // Only what the run moved there goes back, not what replaced it since.
    const auto there = ReadPathIdentity(entry.newPath, undo.Os());
    if (!there) return undo.Fail(entry.newPath, there.error());
    if (!IsSameObject(entry.newIdentity, *there)) return undo.Fail(entry.newPath, UndoChangedError(entry.newPath));
    std::vector<std::string> madeOnTheWay;
    std::vector<std::string> failed;
    std::vector<Error> why;
    if (CopyOrMovePath(entry.newPath, entry.originalPath, false, madeOnTheWay, failed, undo.Os(), nullptr, &why)) {
        undo.Report(entry.originalPath, {});
        // The file is back whatever happens to its status: a status that could
        // not be given back is said on its own.
        if (auto given = GiveBackCrossedStatus(entry, undo.Os()); !given) undo.Fail(entry.originalPath, given.error());
        return;
    }
    // Each file that stayed, with the reason the system gave for it.
    for (std::size_t i = 0; i < failed.size(); ++i) {
        undo.Fail(failed[i], i < why.size() ? why[i] : Error{EIO, "无法移回原位置", failed[i]});
    }
}

}  // namespace

void RefreshTransferIdentity(UndoRecord& record, const std::string& path, PosixApi& os) {
    if (record.Count(&kTransferUndoKind) == 0) return;
    std::vector<TransferEntry>& transfers = record.Entries<TransferEntry>();
    if (transfers.back().newPath != path) return;
    if (auto now = ReadPathIdentity(path, os)) transfers.back().newIdentity = *now;
}

void RegisterTransferUndoKind(UndoFamilyRegistry& families) {
    UndoFamily<TransferEntry> transfers;
    transfers.replay = [](std::vector<TransferEntry>& entries, UndoRecord& record, UndoSteps& undo) {
        for (std::size_t i = entries.size(); i-- > 0;) {
            if (record.copyFlag || entries[i].originalPath.empty()) {
                Delete(entries[i], undo);
            } else {
                MoveBack(entries[i], undo);
            }
        }
        // Folders the run made, innermost first; one that holds anything else stays.
        undo.RemoveAllCreated(record.createdFolders);
    };
    transfers.titles = [](const TransferEntry&) { return std::vector<std::string>{"原路径", "新路径"}; };
    transfers.cells = [](const TransferEntry& e) { return std::vector<std::string>{e.originalPath, e.newPath}; };
    transfers.imagePath = [](const TransferEntry& e) { return e.originalPath.empty() ? e.newPath : e.originalPath; };
    families.Register(std::move(transfers));
}

}  // namespace varnel
