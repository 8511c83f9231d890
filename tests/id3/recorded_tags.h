// The tag entries of an undo record as the tag runs recorded them, for the tests
// that look at what a run kept.
#pragma once

#include <vector>

#include "id3/tag_undo.h"
#include "undo/undo_record.h"

namespace varnel::testing {

inline std::vector<TagEntry> RecordedTags(const UndoRecord& record) { return record.Entries<TagEntry>(); }

}  // namespace varnel::testing
