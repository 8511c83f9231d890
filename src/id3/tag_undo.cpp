#include "id3/tag_undo.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>

#include "id3/id3v1_tag.h"
#include "id3/id3v2_tag.h"
#include "id3/tag_file.h"
#include "id3/tag_run.h"
#include "id3/tag_undo_bytes.h"
#include "undo/written_file_match.h"

namespace varnel {

namespace {

// The old tags and times back, only into the object the run left, unchanged since.
std::expected<void, Error> RestoreTagsAndTimes(const TagEntry& entry, PosixApi& os, UndoneObjects* undone) {
    if (!entry.oldTags && !entry.oldBytes)
        return std::unexpected(Error{Error::kInvalidInput, "没有原标签", entry.path});
    // The object the tags were written into: through a link, its target.
    auto now = ReadObjectIdentity(entry.path, os);
    if (!now) return std::unexpected(now.error());
    // As the run left it (its times alone may have moved since, where the bytes
    // show they are still the run's), or as this undo left it for a later entry
    // of the same file.
    const bool asRun = MatchesIdentity(entry.identity, *now) ||
                       (entry.written && StillAsWritten(entry.identity, *now, entry.path, *entry.written, os));
    if (!asRun && (undone == nullptr || !undone->AsLeft(entry.identity, *now))) {
        return std::unexpected(Error{Error::kInvalidInput, kUndoChangedReason, entry.path});
    }
    if (entry.oldBytes) {
        // Checked against what was just read: the numbers the run saw may be gone
        // on a file system that does not keep them.
        auto restored =
            RestoreReplacedTagBytes(entry.path, *now, *entry.oldBytes, os, entry.written ? &*entry.written : nullptr);
        if (!restored) return restored;
    } else {
        // Only the parsed tags are known: they are built again.
        const Id3TagPair& old = *entry.oldTags;
        std::expected<void, Error> put1;
        std::expected<void, Error> put2;
        if (WritesVersion1(entry.which)) put1 = PutBackId3v1Tag(entry.path, old.v1, os);
        if (WritesVersion2(entry.which)) put2 = PutBackId3v2Tag(entry.path, old.v2, old.v2Room, os);
        if (!put1) return put1;
        if (!put2) return put2;
    }
    // The file is as it was before the run, its times too.
    if (entry.oldTimes && os.Utimensat(AT_FDCWD, entry.path.c_str(), entry.oldTimes->data(), 0) != 0) {
        return std::unexpected(MakeSystemError(errno, entry.path, "无法恢复文件时间"));
    }
    return {};
}

}  // namespace

std::expected<void, Error> RestoreTagEntry(const TagEntry& entry, PosixApi& os, UndoneObjects* undone) {
    auto restored = RestoreTagsAndTimes(entry, os, undone);
    if (restored && undone != nullptr) undone->NoteObjectAt(entry.path, os);
    return restored;
}

void RegisterTagUndoKind(UndoFamilyRegistry& families) {
    UndoFamily<TagEntry> tags;
    tags.restore = [](const TagEntry& entry, UndoSteps& undo) {
        return RestoreTagEntry(entry, undo.Os(), &undo.Undone());
    };
    // The file is listed again whatever the tag writers managed.
    tags.listAgainOnFailure = true;
    tags.titles = [](const TagEntry& first) {
        std::vector<std::string> titles = {"MP3文件"};
        if (WritesVersion1(first.which)) titles.push_back("原ID3v1");
        if (WritesVersion2(first.which)) titles.push_back("原ID3v2");
        return titles;
    };
    tags.cells = [](const TagEntry& entry) {
        std::vector<std::string> cells = {entry.path};
        if (!entry.oldTags) return cells;
        if (WritesVersion1(entry.which)) cells.push_back(FormatId3v1Text(entry.oldTags->v1));
        if (WritesVersion2(entry.which)) cells.push_back(FormatId3v2Text(entry.oldTags->v2));
        return cells;
    };
    families.Register(std::move(tags));
}

}  // namespace varnel
