// What the shortcut properties task records for undo, per shortcut: its old
// properties, its whole old bytes and times, and what the run wrote. The record
// holds it as an entry of the shortcut kind, which the task enters how to undo
// and show (shortcut_task.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <time.h>

#include "filetasks/shortcut_file.h"
#include "undo/undo_kind.h"
#include "undo/undo_record.h"

namespace varnel {

// The shortcut's properties before the change, and its times, which undo gives
// back with them (nothing: not read). originalBytes: the whole file before the
// change (a shortcut is a few KB), put back byte for byte, so that every block the
// properties do not describe and the text's encoding and line ends come back too;
// written: what the run left in it; identity: the file (a link's target) as the
// run left it, so that undo writes only while the path names that object
// unchanged (a mode or times set since, or another file of the same bytes, stay).
inline constexpr UndoKindInfo kShortcutUndoKind{"快捷方式", 2, 7, 7};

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

}  // namespace varnel
