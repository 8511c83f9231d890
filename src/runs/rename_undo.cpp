#include "runs/rename_undo.h"

#include <cerrno>
#include <deque>
#include <optional>
#include <vector>

#include "fileops/copy_move.h"
#include "undo/identity_reader.h"

namespace varnel {

namespace {

// Renames one entry's file back, only while its new name still names the object
// the run renamed; `readAhead` is that name's identity when it was read earlier.
void RenameBack(const RenameEntry& e, std::optional<PathIdentity> readAhead, UndoSteps& undo) {
    PosixApi& os = undo.Os();
    // Read through the folder held open: a record holds many names of one folder.
    const int folderFd = undo.Folder(e.folder);
    // A name read ahead that did not show the object is read again: the undo of
    // an entry after it in the record may have just put the object back there.
    std::optional<Error> unreadable;
    if (!readAhead || !IsSameObject(e.identity, *readAhead)) {
        const auto identity = folderFd >= 0 ? ReadPathIdentityAt(folderFd, e.newName.c_str(), os)
                                            : ReadPathIdentity(e.folder + e.newName, os);
        if (!identity) unreadable = identity.error();
        readAhead = identity.value_or(PathIdentity{});
    }
    // Another file under the new name (the renamed one replaced since) stays put;
    // a name that cannot be looked at says why.
    if (!IsSameObject(e.identity, *readAhead)) {
        const std::string now = e.folder + e.newName;
        undo.Fail(now, readAhead->known ? UndoChangedError(now) : unreadable.value_or(MakeSystemError(ENOENT, now)));
        return;
    }
    if (auto moved = MoveNameNoReplace(folderFd, e.folder, e.newName, e.oldName, os)) {
        undo.Report(e.folder + e.oldName, moved, e.isFolder);
    } else {
        undo.Fail(e.folder + e.newName, moved.error());
    }
}

void RenameAllBack(const std::vector<RenameEntry>& renames, UndoSteps& undo) {
    const std::size_t count = renames.size();
    if (count < IdentityReader::kBackgroundFrom) {
        for (std::size_t i = count; i-- > 0;) RenameBack(renames[i], std::nullopt, undo);
        return;
    }
    // A large record: the names are looked up a batch or two ahead on a reader
    // thread while the renames go on, last entry first as always.
    const auto entry = [&](std::size_t undone) -> const RenameEntry& { return renames[count - 1 - undone]; };
    IdentityReader reader(undo.Os());
    std::deque<std::size_t> tickets;
    std::size_t submitted = 0;
    const auto submitNext = [&] {
        std::vector<IdentityRequest> batch;
        batch.reserve(IdentityReader::kBatch);
        for (; submitted < count && batch.size() < IdentityReader::kBatch; ++submitted) {
            batch.push_back({entry(submitted).folder, entry(submitted).newName});
        }
        tickets.push_back(reader.Submit(std::move(batch)));
    };
    submitNext();
    if (submitted < count) submitNext();
    for (std::size_t first = 0; first < count; first += IdentityReader::kBatch) {
        const std::vector<PathIdentity> identities = reader.Take(tickets.front());
        tickets.pop_front();
        if (submitted < count) submitNext();
        for (std::size_t i = 0; i < identities.size(); ++i) RenameBack(entry(first + i), identities[i], undo);
    }
}

}  // namespace

void RegisterRenameUndoKind(UndoFamilyRegistry& families) {
    UndoFamily<RenameEntry> renames;
    renames.replay = [](std::vector<RenameEntry>& entries, UndoRecord&, UndoSteps& undo) {
        RenameAllBack(entries, undo);
    };
    renames.titles = [](const RenameEntry&) { return std::vector<std::string>{"原文件名", "新文件名", "目录"}; };
    renames.cells = [](const RenameEntry& e) { return std::vector<std::string>{e.oldName, e.newName, e.folder}; };
    renames.imagePath = [](const RenameEntry& e) { return e.folder + e.newName; };
    families.Register(std::move(renames));
}

}  // namespace varnel
