#include "runs/rename_undo.h"

#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>

#include "fileops/copy_move.h"
#include "undo/identity_reader.h"

namespace varnel {

namespace {

// Why an entry's name was not put back, and the path left as it is; nothing when it was.
using NotBack = std::optional<std::pair<std::string, Error>>;

bool DotName(std::string_view name) { return name.starts_with('.'); }

// Renames one entry's file back, only while its new name still names the object
// the run renamed; `seenAhead`: a read of that name earlier showed the object (and
// `status` holds what that read saw for the list, when the list wants it).
NotBack RenameBack(const RenameEntry& e, bool seenAhead, RestoredStatus& status, UndoSteps& undo) {
    PosixApi& os = undo.Os();
    // Read through the folder held open: a record holds many names of one folder.
    const int folderFd = undo.Folder(e.folder);
    // A name not read ahead, or read without the object, is read now: the undo of
    // an entry after it in the record may have just put the object back there.
    if (!seenAhead) {
        std::expected<PathIdentity, Error> identity;
        if (undo.ListsStatus()) {
            const std::string path = folderFd >= 0 ? std::string() : e.folder + e.newName;
            identity = ReadListedIdentityAt(folderFd >= 0 ? folderFd : AT_FDCWD,
                                            folderFd >= 0 ? e.newName.c_str() : path.c_str(), undo.ListsAttributes(),
                                            status, os);
        } else {
            identity = ReadNamedIdentity(folderFd, e.folder, e.newName, os);
        }
        // Another file under the new name (the renamed one replaced since) stays
        // put; a name that cannot be looked at says why, and so does an entry
        // whose run could not read what it renamed: nothing says it changed.
        if (!identity || !IsSameObject(e.identity, *identity)) {
            std::string now = e.folder + e.newName;
            Error why = !identity          ? identity.error()
                        : e.identity.known ? UndoChangedError(now)
                                           : UndoUnknownIdentityError(now);
            return std::pair{std::move(now), std::move(why)};
        }
    }
    if (auto moved = MoveNameNoReplace(folderFd, e.folder, e.newName, e.oldName, os); !moved) {
        return std::pair{e.folder + e.newName, std::move(moved.error())};
    }
    // A leading dot hides a name: the word read under the new name holds for the
    // old one only when both agree on it; otherwise the list reads it itself.
    if (DotName(e.newName) != DotName(e.oldName)) status.attributes.reset();
    return std::nullopt;
}

// The entry counted and listed again, with what was read of it, or its failure.
void ReportBack(const RenameEntry& e, NotBack notBack, const RestoredStatus& status, UndoSteps& undo) {
    if (notBack) {
        undo.Fail(notBack->first, notBack->second);
    } else {
        undo.Restored(e.folder + e.oldName, status, e.isFolder);
    }
}

void RenameAllBack(const RenameList& renames, UndoSteps& undo) {
    const std::size_t count = renames.size();
    RestoredStatus status;
    if (count < IdentityReader::kBackgroundFrom) {
        for (std::size_t i = count; i-- > 0;) {
            const RenameEntry e = renames[i];
            status = {};
            NotBack notBack = RenameBack(e, false, status, undo);
            ReportBack(e, std::move(notBack), status, undo);
        }
        return;
    }
    // A large record: the names are looked up some batches ahead on a reader
    // thread while the renames go on, last entry first as always; a list that
    // shows them again gets what the same reads saw.
    const auto entry = [&](std::size_t undone) { return renames[count - 1 - undone]; };
    const bool listed = undo.ListsStatus();
    // A batch's identities are compared in one go, its names put back one after
    // the other, then reported in the same order: the kernel's work on the folder
    // stays together, and what the reader thread wrote is read in one sweep.
    std::size_t first = 0;  // the first entry of the batch taken back next
    std::vector<RenameEntry> entries;
    std::vector<char> seen;
    std::vector<NotBack> notBack;
    std::vector<RestoredStatus> statuses;
    const auto putBack = [&](IdentityBatch batch) {
        const std::vector<PathIdentity>& identities = batch.identities;
        if (listed) statuses = std::move(batch.statuses);
        statuses.resize(identities.size());
        entries.clear();
        seen.clear();
        for (std::size_t i = 0; i < identities.size(); ++i) {
            entries.push_back(entry(first + i));
            seen.push_back(IsSameObject(entries[i].identity, identities[i]) ? 1 : 0);
        }
        notBack.clear();
        for (std::size_t i = 0; i < identities.size(); ++i) {
            if (seen[i] == 0) statuses[i] = {};
            notBack.push_back(RenameBack(entries[i], seen[i] != 0, statuses[i], undo));
        }
        for (std::size_t i = 0; i < identities.size(); ++i) {
            ReportBack(entries[i], std::move(notBack[i]), statuses[i], undo);
        }
        first += identities.size();
    };
    IdentityReader reader = listed
                                ? IdentityReader(undo.Os(), undo.ListsAttributes(), IdentityReader::kAheadMost, putBack)
                                : IdentityReader(undo.Os(), IdentityReader::kAheadMost, putBack);
    for (std::size_t submitted = 0; submitted < count;) {
        std::vector<IdentityRequest> batch;
        batch.reserve(IdentityReader::kBatch);
        for (; submitted < count && batch.size() < IdentityReader::kBatch; ++submitted) {
            RenameEntry e = entry(submitted);
            batch.push_back({std::move(e.folder), std::move(e.newName)});
        }
        reader.Submit(std::move(batch));
    }
    reader.TakeAll();
}

}  // namespace

void RegisterRenameUndoKind(UndoFamilyRegistry& families) {
    UndoFamily<RenameEntry> renames;
    renames.replay = [](RenameList& entries, UndoRecord&, UndoSteps& undo) { RenameAllBack(entries, undo); };
    renames.titles = [](const RenameEntry&) { return std::vector<std::string>{"原文件名", "新文件名", "目录"}; };
    renames.cells = [](const RenameEntry& e) { return std::vector<std::string>{e.oldName, e.newName, e.folder}; };
    renames.imagePath = [](const RenameEntry& e) { return e.folder + e.newName; };
    families.Register(std::move(renames));
}

}  // namespace varnel
