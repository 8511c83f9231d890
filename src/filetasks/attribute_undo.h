// What the attribute task records for undo, and how its undo gives the old DOS
// attributes and mode back: only to the object the run changed, unchanged since,
// through a handle whose object was checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

#include "undo/undo_families.h"
#include "undo/undo_kind.h"
#include "undo/undo_record.h"

namespace varnel {

inline constexpr UndoKindInfo kAttributeUndoKind{"文件属性", 300, 200, 200};

// The DOS attribute word before the change and the whole mode (permission and
// set-id bits), which undo gives back exactly; nothing: the mode was not read.
// identity: the object the run changed as the run left it (a link's target), so
// that undo changes only that object while it is unchanged since.
struct AttributeEntry {
    static constexpr UndoKind kKind = &kAttributeUndoKind;
    std::string path;
    std::uint32_t oldAttributes = 0;
    std::optional<mode_t> oldMode{};
    PathIdentity identity{};
    // The stored-attribute value as it was, byte for byte (also a form only another
    // program reads), when the run read it; undo writes exactly that back.
    bool storedValueKnown = false;
    std::optional<std::string> oldStoredValue{};
    // Where times may move after the run (ContentLeftWhereTimesMove), the bytes
    // the file held as the run left it.
    std::optional<WrittenContent> written{};
};

// Why an attribute entry was left alone where /proc is not mounted: its object
// could not be reached through the handle whose identity was checked.
inline constexpr const char* kUndoUnreachableObjectReason = "无法确认文件未被替换（/proc 不可用），未写回属性";

// Enters how attribute changes are undone and shown.
void RegisterAttributeUndoKind(UndoFamilyRegistry& families);

}  // namespace varnel
