#include "runs/transfer_undo.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include <sys/stat.h>

#include "fileops/copy_move.h"
#include "platform/folder_sync.h"
#include "platform/paths_on_disk.h"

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
    } else if (Error why; undo.RemoveCreated(entry.newPath, entry.newIdentity, why, source,
                                             entry.written.digest.empty() ? nullptr : &entry.written) ==
                          UndoSteps::Removal::Kept) {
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
// systems). Each is known by the object it was before the move took it across,
// as the move recorded it, or, where the move recorded nothing, by the object it
// was where the run left it: another name of that object goes back as another
// name of the copy, as `mv` keeps two names of one file one file. The record
// counts where the file system there shows two names of one file as two files
// (sshfs: a link count of 1 and an inode number each).
struct BroughtBack {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    // What the move recorded of the object: a number given again to another
    // file has another size or time.
    off_t size = 0;
    timespec modified{};
    nlink_t links = 0;
};
// (known by the move's record, device, inode)
using NameKey = std::tuple<bool, dev_t, ino_t>;
using BroughtBackFiles = std::map<NameKey, BroughtBack>;

NameKey KeyOf(const struct stat* recorded, const struct stat& left) {
    return recorded != nullptr ? NameKey{true, recorded->st_dev, recorded->st_ino}
                               : NameKey{false, left.st_dev, left.st_ino};
}

// The status the move recorded, before it crossed, of the regular file it left
// at `path`; nullptr where it recorded none.
const struct stat* RecordedFileStatus(const TransferEntry& entry, const std::string& path) {
    for (const CrossedStatus& item : entry.crossed) {
        if (item.path == path && S_ISREG(item.status.st_mode)) return &item.status;
    }
    return nullptr;
}

// Puts the name `there` back at `back` as another name of the copy `first`
// brought back before it: linked at `back` (which never replaces anything), made
// durable, then the name there goes. Where only the move's record says they are
// one file (byNumbers false), the name there must still hold the copy's bytes.
// False where the link is not made (the file system has none, the copy is no
// longer the one brought back, the bytes differ): the name then goes back on its
// own. With `report`, the name back is reported as undone.
bool LinkBackToCopy(const std::string& there, const std::string& back, const BroughtBack& first, bool byNumbers,
                    bool report, UndoSteps& undo) {
    PosixApi& os = undo.Os();
    struct stat copy {};
    if (os.Lstat(first.path.c_str(), &copy) != 0 || !S_ISREG(copy.st_mode) || copy.st_dev != first.device ||
        copy.st_ino != first.inode) {
        return false;
    }
    if (!byNumbers) {
        const auto digest = FileContentDigest(first.path, os);
        if (!digest || !HoldsWrittenContent(there, WrittenContent{copy.st_size, *digest}, os)) return false;
    }
    std::vector<std::string> madeOnTheWay;
    if (!MakeFolderChain(back, madeOnTheWay, os)) return false;
    if (os.Link(first.path.c_str(), back.c_str()) != 0) return false;
    (void)NoteNameArrived(back, os);
    if (auto removed = RemoveMovedSource(there, back, os); !removed) {
        undo.Fail(there, removed.error());
        return true;
    }
    if (report) undo.Report(back, {});
    return true;
}

// The name `there` (a regular file, status `left`) back at `back` as another name
// of a copy brought back before, where the move's record (or the numbers there)
// show they are one file. False where there is no such copy or it cannot be
// linked.
bool BackAsAnotherName(const std::string& there, const std::string& back, const struct stat& left,
                       const struct stat* recorded, const BroughtBackFiles& broughtBack, bool report, UndoSteps& undo) {
    const auto first = broughtBack.find(KeyOf(recorded, left));
    if (first == broughtBack.end()) return false;
    const BroughtBack& copy = first->second;
    if (recorded != nullptr &&
        (copy.size != recorded->st_size || copy.modified.tv_sec != recorded->st_mtim.tv_sec ||
         copy.modified.tv_nsec != recorded->st_mtim.tv_nsec || (copy.links < 2 && recorded->st_nlink < 2))) {
        return false;
    }
    return LinkBackToCopy(there, back, copy, recorded == nullptr, report, undo);
}

// A regular file (status `left` there) has come back at `back`: as a copy, its
// other names going back later are linked to it.
void NoteBroughtBack(const std::string& back, const struct stat& left, const struct stat* recorded,
                     BroughtBackFiles& broughtBack, PosixApi& os) {
    if (recorded == nullptr && left.st_nlink < 2) return;
    struct stat arrived {};
    // Moved back by a rename, it is still one file with its other names.
    if (os.Lstat(back.c_str(), &arrived) != 0 || (arrived.st_dev == left.st_dev && arrived.st_ino == left.st_ino)) {
        return;
    }
    const struct stat& known = recorded != nullptr ? *recorded : left;
    broughtBack.try_emplace(KeyOf(recorded, left), BroughtBack{back, arrived.st_dev, arrived.st_ino, known.st_size,
                                                               known.st_mtim, known.st_nlink});
}

// Names of one file inside a folder going back, which the file system there shows
// as files of their own, go back first, one by one, each after the first as
// another name of its copy: the folder's own move, which knows names of one file
// only by their numbers there, would bring them back as separate files. Names
// that are one file there, and a name that is gone, are left to the folder's move.
void NamesOfOneFileBack(const TransferEntry& entry, UndoSteps& undo, BroughtBackFiles& broughtBack) {
    PosixApi& os = undo.Os();
    // The move's records of files, by the object each was before it crossed; a
    // number given again to another file has another size or time.
    using Object = std::tuple<dev_t, ino_t, off_t, time_t, long>;
    std::map<Object, std::vector<const CrossedStatus*>> files;
    const std::string inside = entry.newPath + "/";
    for (const CrossedStatus& item : entry.crossed) {
        const struct stat& s = item.status;
        if (!S_ISREG(s.st_mode) || !item.path.starts_with(inside)) continue;
        files[{s.st_dev, s.st_ino, s.st_size, s.st_mtim.tv_sec, s.st_mtim.tv_nsec}].push_back(&item);
    }
    for (const auto& [object, names] : files) {
        if (names.size() < 2 ||
            std::ranges::none_of(names, [](const CrossedStatus* item) { return item->status.st_nlink > 1; })) {
            continue;
        }
        std::vector<struct stat> lefts(names.size());
        bool allThere = true;
        bool oneThere = true;
        for (std::size_t i = 0; i < names.size(); ++i) {
            allThere = allThere && os.Lstat(names[i]->path.c_str(), &lefts[i]) == 0 && S_ISREG(lefts[i].st_mode);
            oneThere = oneThere && allThere && lefts[i].st_dev == lefts[0].st_dev && lefts[i].st_ino == lefts[0].st_ino;
        }
        if (!allThere || oneThere) continue;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& there = names[i]->path;
            const std::string back = entry.originalPath + there.substr(entry.newPath.size());
            if (BackAsAnotherName(there, back, lefts[i], &names[i]->status, broughtBack, false, undo)) continue;
            std::vector<std::string> madeOnTheWay;
            std::vector<std::string> failed;
            if (CopyOrMovePath(there, back, false, madeOnTheWay, failed, os)) {
                NoteBroughtBack(back, lefts[i], &names[i]->status, broughtBack, os);
            }
        }
    }
}

void MoveBack(const TransferEntry& entry, UndoSteps& undo, BroughtBackFiles& broughtBack) {
    // Only what the run moved there goes back, not what replaced it since.
    const auto there = ReadPathIdentity(entry.newPath, undo.Os());
    if (!there) return undo.Fail(entry.newPath, there.error());
    if (!IsSameObject(entry.newIdentity, *there)) return undo.Fail(entry.newPath, UndoChangedError(entry.newPath));
    struct stat left {};
    const bool file = undo.Os().Lstat(entry.newPath.c_str(), &left) == 0 && S_ISREG(left.st_mode);
    const struct stat* recorded = file ? RecordedFileStatus(entry, entry.newPath) : nullptr;
    if (file && BackAsAnotherName(entry.newPath, entry.originalPath, left, recorded, broughtBack, true, undo)) return;
    if (there->isFolder) NamesOfOneFileBack(entry, undo, broughtBack);
    std::vector<std::string> madeOnTheWay;
    std::vector<std::string> failed;
    std::vector<Error> why;
    if (CopyOrMovePath(entry.newPath, entry.originalPath, false, madeOnTheWay, failed, undo.Os(), nullptr, &why)) {
        undo.Report(entry.originalPath, {});
        if (file) NoteBroughtBack(entry.originalPath, left, recorded, broughtBack, undo.Os());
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
    TransferList& transfers = record.Entries<TransferEntry>();
    if (transfers.back().newPath != path) return;
    if (auto now = ReadPathIdentity(path, os)) transfers.back().newIdentity = *now;
}

void RegisterTransferUndoKind(UndoFamilyRegistry& families) {
    UndoFamily<TransferEntry> transfers;
    transfers.replay = [](TransferList& entries, UndoRecord&, UndoSteps& undo) {
        BroughtBackFiles broughtBack;
        for (std::size_t i = entries.size(); i-- > 0;) {
            if (entries.copyFlag || entries[i].originalPath.empty() || entries[i].sourceKept) {
                Delete(entries[i], undo);
            } else {
                MoveBack(entries[i], undo, broughtBack);
            }
        }
        // Folders the run made, innermost first; one that holds anything else stays.
        undo.RemoveAllCreated(entries.createdFolders);
    };
    transfers.titles = [](const TransferEntry&) { return std::vector<std::string>{"原路径", "新路径"}; };
    transfers.cells = [](const TransferEntry& e) { return std::vector<std::string>{e.originalPath, e.newPath}; };
    transfers.imagePath = [](const TransferEntry& e) { return e.originalPath.empty() ? e.newPath : e.originalPath; };
    families.Register(std::move(transfers));
}

}  // namespace varnel
