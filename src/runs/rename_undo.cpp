#include "runs/rename_undo.h"

#include <cerrno>
#include <deque>
#include <optional>
#include <vector>

#include "fileops/copy_move.h"
#include "undo/identity_reader.h"

namespace varnel {

namespace {

// Why an entry's name was not put back, and the path left as it is; nothing when it was.
using NotBack = std::optional<std::pair<std::string, Error>>;

// Renames one entry's file back, only while its new name still names the object
// the run renamed; `seenAhead`: a read of that name earlier showed the object.
NotBack RenameBack(const RenameEntry& e, bool seenAhead, UndoSteps& undo) {
    PosixApi& os = undo.Os();
    // Read through the folder held open: a record holds many names of one folder.
    const int folderFd = undo.Folder(e.folder);
    // A name not read ahead, or read without the object, is read now: the undo of
    // an entry after it in the record may have just put the object back there.
    if (!seenAhead) {
        const auto identity = folderFd >= 0 ? ReadPathIdentityAt(folderFd, e.newName.c_str(), os)
                                            : ReadPathIdentity(e.folder + e.newName, os);
        // Another file under the new name (the renamed one replaced since) stays
        // put; a name that cannot be looked at says why.
        if (!identity || !IsSameObject(e.identity, *identity)) {
            std::string now = e.folder + e.newName;
            Error why = !identity         ? identity.error()
                        : identity->known ? UndoChangedError(now)
                                          : MakeSystemError(ENOENT, now);
            return std::pair{std::move(now), std::move(why)};
        }
    }
    if (auto moved = MoveNameNoReplace(folderFd, e.folder, e.newName, e.oldName, os); !moved) {
        return std::pair{e.folder + e.newName, std::move(moved.error())};
    }
    return std::nullopt;
}

// The entry counted and listed again, or its failure.
void ReportBack(const RenameEntry& e, NotBack notBack, UndoSteps& undo) {
    if (notBack) {
        undo.Fail(notBack->first, notBack->second);
    } else {
        undo.Report(e.folder + e.oldName, {}, e.isFolder);
    }
}

void RenameAllBack(const std::vector<RenameEntry>& renames, UndoSteps& undo) {
    const std::size_t count = renames.size();
    if (count < IdentityReader::kBackgroundFrom) {
        for (std::size_t i = count; i-- > 0;) ReportBack(renames[i], RenameBack(renames[i], false, undo), undo);
        return;
    }
    // A large record: the names are looked up some batches ahead on a reader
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
    const auto refill = [&] {
        if (tickets.size() >= IdentityReader::kAheadLeast) return;
        while (submitted < count && tickets.size() < IdentityReader::kAheadMost) submitNext();
    };
    refill();
    // A batch's identities are compared in one go, its names put back one after
    // the other, then reported in the same order: the kernel's work on the folder
    // stays together, and what the reader thread wrote is read in one sweep.
    std::vector<char> seen;
    std::vector<NotBack> notBack;
    for (std::size_t first = 0; first < count; first += IdentityReader::kBatch) {
        const std::vector<PathIdentity> identities = reader.Take(tickets.front());
        tickets.pop_front();
        refill();
        seen.clear();
        for (std::size_t i = 0; i < identities.size(); ++i) {
            seen.push_back(IsSameObject(entry(first + i).identity, identities[i]) ? 1 : 0);
        }
        notBack.clear();
        for (std::size_t i = 0; i < identities.size(); ++i) {
            notBack.push_back(RenameBack(entry(first + i), seen[i] != 0, undo));
        }
        for (std::size_t i = 0; i < identities.size(); ++i) ReportBack(entry(first + i), std::move(notBack[i]), undo);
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
