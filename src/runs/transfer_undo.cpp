#include "runs/transfer_undo.h"

#include <map>
#include <utility>

#include <sys/stat.h>

#include "fileops/copy_move.h"
#include "platform/file_io.h"
#include "platform/folder_sync.h"

namespace varnel {

namespace {

using Undone = std::expected<void, Error>;

void Delete(TransferEntry& entry, UndoSteps& undo) {
    bool undone = true;
    // What a copy was made from: a made path holds its source's bytes.
    const UndoSteps::SourceOf source = [&entry](const std::string& path) {
        if (entry.originalPath.empty() || !path.starts_with(entry.newPath)) return std::string();
        return entry.originalPath + path.substr(entry.newPath.size());
    };
    if (!entry.createdFiles.empty() || entry.newIdentity.isFolder) {
        // A folder copy: what it wrote goes; the folder itself goes with the
        // created folders only when the run made it, never when the copy merged
        // into a folder that was there.
        undone = undo.RemoveAllCreated(entry.createdFiles, source);
    } else if (Error why;
               undo.RemoveCreated(entry.newPath, entry.newIdentity, why, source) == UndoSteps::Removal::Kept) {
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

// The files with several names a replay has brought back as copies (across file
// systems), by the object they were where the run left them: another name of
// that object goes back as another name of the copy, as `mv` keeps two names of
// one file one file.
struct BroughtBack {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};
using BroughtBackFiles = std::map<std::pair<dev_t, ino_t>, BroughtBack>;

// Puts the name `entry.newPath` back as a second name of the copy `first` brought
// back before it: linked at the original path (which never replaces anything),
// made durable, then the name at the new path goes. False where the link cannot
// be made (the file system has none, or the copy is no longer there): the name
// then goes back on its own.
bool LinkBackToCopy(const TransferEntry& entry, const BroughtBack& first, UndoSteps& undo) {
    PosixApi& os = undo.Os();
    struct stat copy {};
    if (os.Lstat(first.path.c_str(), &copy) != 0 || copy.st_dev != first.device || copy.st_ino != first.inode) {
        return false;
    }
    if (os.Link(first.path.c_str(), entry.originalPath.c_str()) != 0) return false;
    (void)NoteNameArrived(entry.originalPath, os);
    if (auto removed = RemoveMovedSource(entry.newPath, entry.originalPath, os); !removed) {
        undo.Fail(entry.newPath, removed.error());
        return true;
    }
    undo.Report(entry.originalPath, {});
    return true;
}

void MoveBack(const TransferEntry& entry, UndoSteps& undo, BroughtBackFiles& broughtBack) {
    // Only what the run moved there goes back, not what replaced it since.
    const auto there = ReadPathIdentity(entry.newPath, undo.Os());
    if (!there) return undo.Fail(entry.newPath, there.error());
    if (!IsSameObject(entry.newIdentity, *there)) return undo.Fail(entry.newPath, UndoChangedError(entry.newPath));
    struct stat left {};
    const bool severalNames = undo.Os().Lstat(entry.newPath.c_str(), &left) == 0 && S_ISREG(left.st_mode) &&
                              (left.st_nlink > 1 || broughtBack.contains({left.st_dev, left.st_ino}));
    if (severalNames) {
        if (const auto first = broughtBack.find({left.st_dev, left.st_ino});
            first != broughtBack.end() && LinkBackToCopy(entry, first->second, undo)) {
            return;
        }
    }
    std::vector<std::string> madeOnTheWay;
    std::vector<std::string> failed;
    std::vector<Error> why;
    if (CopyOrMovePath(entry.newPath, entry.originalPath, false, madeOnTheWay, failed, undo.Os(), nullptr, &why)) {
        undo.Report(entry.originalPath, {});
        struct stat arrived {};
        if (severalNames && undo.Os().Lstat(entry.originalPath.c_str(), &arrived) == 0 &&
            (arrived.st_dev != left.st_dev || arrived.st_ino != left.st_ino)) {
            broughtBack.try_emplace({left.st_dev, left.st_ino},
                                    BroughtBack{entry.originalPath, arrived.st_dev, arrived.st_ino});
        }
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
        BroughtBackFiles broughtBack;
        for (std::size_t i = entries.size(); i-- > 0;) {
            if (record.copyFlag || entries[i].originalPath.empty()) {
                Delete(entries[i], undo);
            } else {
                MoveBack(entries[i], undo, broughtBack);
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
