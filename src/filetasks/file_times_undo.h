// What the file time task records for undo, and how its undo gives the old times
// back: only to the object the run gave its times, unchanged since.
#pragma once

#include <optional>
#include <string>

#include <time.h>

#include "undo/undo_families.h"
#include "undo/undo_kind.h"
#include "undo/undo_record.h"

namespace varnel {

inline constexpr UndoKindInfo kTimeUndoKind{"文件时间", 400, 300, 300};

// The times before the change, to the nanosecond; undo puts back the modification
// and access times (no file system here lets a creation time be set). identity:
// the object the run changed, with the times the run set; undo writes only while
// the path still names it unchanged.
struct FileTimesEntry {
    static constexpr UndoKind kKind = &kTimeUndoKind;
    std::string path;
    std::optional<timespec> created;
    timespec modified{};
    timespec accessed{};
    PathIdentity identity{};
    // Where times may move after the run (ContentLeftWhereTimesMove), the bytes
    // the file held as the run left it.
    std::optional<WrittenContent> written{};
};

// Enters how time changes are undone and shown.
void RegisterTimeUndoKind(UndoFamilyRegistry& families);

}  // namespace varnel
