// What a tag run records for undo, per file (the tag versions it wrote, the old
// tags and the exact bytes it replaced, the file as the run left it and its old
// times), and how its undo puts them back: only into the file the run left,
// unchanged since. The undo runs on the undo's thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <time.h>

#include "id3/id3_tag_pair.h"
#include "platform/posix_api.h"
#include "undo/undo_families.h"
#include "undo/undo_kind.h"
#include "undo/undo_record.h"
#include "undo/undo_spool.h"
#include "utilities/error.h"

namespace varnel {

enum class TagVersions : int { Both = 0, Version1 = 1, Version2 = 2 };

// The exact bytes a tag run replaced, so that undo gives back a tag any tool wrote
// byte for byte. The head is the file's start up to the end of its old ID3v2 tag
// and the zero bytes after it that a write may take up or drop (headLength; none
// when there was no tag); its bytes are kept only when the run wrote an ID3v2 tag,
// in `head` or, when large, in `spooledHead`, without the zero bytes that end it
// (they are headLength's rest). v1: the old last 128 bytes when they
// were an ID3v1 block (null: none). size: the file's old size.
struct KeptTagBytes {
    std::uint64_t headLength = 0;
    bool headKept = false;
    std::shared_ptr<const std::string> head;
    SpooledBytes spooledHead;
    std::shared_ptr<const std::string> v1;
    std::uint64_t size = 0;
};

// The tags of the versions in `which` as they were before the run; identity: the
// file as the run left it, so that undo writes back only into that file.
// oldTimes: the file's access and modification times before the run, which undo
// puts back with the tags (nothing: not known). oldBytes: what the run replaced,
// put back as it was (nothing: the tags are rebuilt from oldTags). written: the
// size and digest of the whole file as the run left it, kept where the file
// system may stamp its own times on the file after the write (one whose inode
// numbers do not last: FUSE, FAT, exFAT), so that its undo tells the run's own
// write from another program's change by the bytes.
inline constexpr UndoKindInfo kTagUndoKind{"MP3标签", 500, 400, 400};

struct TagEntry {
    static constexpr UndoKind kKind = &kTagUndoKind;
    std::string path;
    std::shared_ptr<const Id3TagPair> oldTags;
    TagVersions which = TagVersions::Both;
    PathIdentity identity{};
    std::optional<std::array<timespec, 2>> oldTimes{};
    std::optional<KeptTagBytes> oldBytes{};
    std::optional<WrittenContent> written{};

    // The old tags and bytes are large: a record that has been undone lets go of them.
    void ReleaseSpooledData() {
        oldTags.reset();
        oldBytes.reset();
    }
};

// Puts back the tags an entry recorded, while the file is still the one the run
// left: a tag the file did not have before the run is removed.
// `undone`: what the undo it belongs to has put back so far (UndoneObjects).
std::expected<void, Error> RestoreTagEntry(const TagEntry& entry, PosixApi& os = SystemPosix(),
                                           UndoneObjects* undone = nullptr);

// Enters the tag kind: its entries are undone by RestoreTagEntry, and the undo
// manager shows a file's old tags of the versions the run wrote.
void RegisterTagUndoKind(UndoFamilyRegistry& families);

}  // namespace varnel
