/*
 * Dispatches undo replay and the undo manager's table to the family registered for a record's
 * kind, found by map lookup. A kind with no family falls back to failing every entry on replay and
 * to a single path column in the table.
 */
#include "undo/undo_families.h"

namespace varnel {

void UndoFamilyRegistry::Replay(UndoRecord& record, UndoKind kind, UndoSteps& undo) const {
    if (const Entered* entered = Find(kind)) return entered->replay(record, undo);
    FailAll(record, kind, undo);
}

void UndoFamilyRegistry::FailAll(const UndoRecord& record, UndoKind kind, UndoSteps& undo) {
    // `i-- > 0` counts from Count-1 down to 0 without wrapping below zero; with a count of 0 the
    // body never runs.
    for (std::size_t i = record.Count(kind); i-- > 0;) {
        const std::string path = record.EntryPath(kind, i);
        undo.Fail(path, Error{Error::kInvalidInput, kUndoKindUnknownReason, path});
    }
}

std::vector<std::string> UndoFamilyRegistry::Titles(const UndoRecord& record, UndoKind kind) const {
    const Entered* entered = Find(kind);
    std::vector<std::string> titles = entered ? entered->titles(record) : std::vector<std::string>{};
    // An unregistered kind, or a family that gives no titles, still gets one path column.
    if (titles.empty()) titles.push_back("路径");
    return titles;
}

std::vector<std::string> UndoFamilyRegistry::Cells(const UndoRecord& record, UndoKind kind, std::size_t row) const {
    if (row >= record.Count(kind)) return {};
    const Entered* entered = Find(kind);
    std::vector<std::string> cells =
        entered ? entered->cells(record, row) : std::vector<std::string>{record.EntryPath(kind, row)};
    // The row is padded with empty texts, or cut, to match the title count. For example, one title
    // and a three-cell row keep only the first cell.
    cells.resize(Titles(record, kind).size());
    return cells;
}

std::string UndoFamilyRegistry::ImagePath(const UndoRecord& record, UndoKind kind, std::size_t row) const {
    const Entered* entered = Find(kind);
    return entered ? entered->imagePath(record, row) : std::string();
}

std::vector<UndoKind> UndoFamilyRegistry::Kinds() const {
    std::vector<UndoKind> kinds;
    kinds.reserve(m_families.size());
    for (const auto& [kind, entered] : m_families) kinds.push_back(kind);
    return kinds;
}

const UndoFamilyRegistry::Entered* UndoFamilyRegistry::Find(UndoKind kind) const {
    const auto found = m_families.find(kind);
    return found == m_families.end() ? nullptr : &found->second;
}

}  // namespace varnel
