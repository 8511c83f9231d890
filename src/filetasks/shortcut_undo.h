// What the shortcut properties task records for undo, per shortcut (its old
// properties, its whole old bytes and times, and what the run wrote), and how its
// undo writes them back: only into the shortcut the run left, unchanged since.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <time.h>

#include "filetasks/shortcut_file.h"
#include "platform/posix_api.h"
#include "undo/undo_families.h"
#include "undo/undo_kind.h"
#include "undo/undo_record.h"
#include "utilities/error.h"

namespace varnel {

// The shortcut's properties before the change, and its times, which undo gives
// back with them (nothing: not read). originalBytes: the whole file before the
// change (a shortcut is a few KB), put back byte for byte, so that every block the
// properties do not describe and the text's encoding and line ends come back too;
// written: what the run left in it; identity: the file (a link's target) as the
// run left it, so that undo writes only while the path names that object
// unchanged (a mode or times set since, or another file of the same bytes, stay).
inline constexpr UndoKindInfo kShortcutUndoKind{"快捷方式", 200, 700, 700};

struct ShortcutEntry {
    static constexpr UndoKind kKind = &kShortcutUndoKind;
    std::string path;
    std::shared_ptr<const ShortcutProperties> oldProperties;
    std::optional<timespec> oldModified{};
    std::optional<timespec> oldAccessed{};
    std::shared_ptr<const std::string> originalBytes{};
    WrittenContent written{};
    PathIdentity identity{};

    // A record that has been undone lets go of the old bytes and properties.
    void ReleaseSpooledData() {
        oldProperties.reset();
        originalBytes.reset();
    }
};

// Undo of one entry: the old properties written back into the shortcut, which must
// still be there (undo never makes a new file).
// `undone`: what the undo it belongs to has put back so far (UndoneObjects).
std::expected<void, Error> RestoreShortcutEntry(const ShortcutEntry& entry, PosixApi& os = SystemPosix(),
                                                UndoneObjects* undone = nullptr);

// Enters the shortcut kind: its entries are undone by RestoreShortcutEntry, and the
// undo manager shows a shortcut's old target, icon, description and arguments.
void RegisterShortcutUndoKind(UndoFamilyRegistry& families);

}  // namespace varnel
