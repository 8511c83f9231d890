/*
 * Derives the undo manager's view of a record from the kinds it holds. The record line uses the
 * kind with the lowest record-list rank. The detail table, its cells and entry deletion all use
 * the kind with the lowest detail rank, so the rows deleted are the rows the table shows. Columns,
 * cells and images come from the family registry; moving records and clamping the selection work
 * on indices alone.
 */
#include "undo/undo_manager.h"

#include <algorithm>
#include <utility>

namespace varnel {

UndoRecordLine DescribeUndoRecord(const UndoRecord& record) {
    const std::optional<UndoKind> kind = FirstUndoKind(record, UndoOrder::RecordList);
    if (!kind) return {};
    return {std::string(UndoKindName(*kind)), record.Count(*kind)};
}

UndoDetailLayout UndoDetailLayoutOf(const UndoRecord& record, const UndoFamilyRegistry& families) {
    UndoDetailLayout layout;
    layout.kind = FirstUndoKind(record, UndoOrder::Detail);
    if (!layout.kind) return layout;
    layout.titles = families.Titles(record, *layout.kind);
    layout.rows = record.Count(*layout.kind);
    return layout;
}

std::vector<std::string> UndoDetailCells(const UndoRecord& record, UndoKind kind, std::size_t row,
                                         const UndoFamilyRegistry& families) {
    return families.Cells(record, kind, row);
}

std::string UndoDetailImagePath(const UndoRecord& record, UndoKind kind, std::size_t row,
                                const UndoFamilyRegistry& families) {
    return families.ImagePath(record, kind, row);
}

std::optional<std::size_t> MoveUndoRecord(std::vector<UndoRecord>& history, std::size_t index, bool up) {
    if (index >= history.size()) return std::nullopt;
    // An upward move at index 0, or a downward move at the last index, has no neighbour. With size
    // 3, moving index 2 down returns nothing, while moving it up swaps it with 1 and returns 1.
    if (up ? index == 0 : index + 1 == history.size()) return std::nullopt;
    const std::size_t other = up ? index - 1 : index + 1;
    std::swap(history[index], history[other]);
    return other;
}

std::string UndoMoveRefusedText(bool up) {
    return std::string("这是") + (up ? "第一个" : "最后一个") + "撤销记录，不能" + (up ? "上移" : "下移") + "啦！";
}

std::size_t DeleteUndoEntries(UndoRecord& record, std::vector<std::size_t> rows) {
    const std::optional<UndoKind> kind = FirstUndoKind(record, UndoOrder::Detail);
    if (!kind) return 0;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Because the rows are sorted and unique, lower_bound cuts every row at or past the entry
    // count. For example, rows {4,1,1,7} with 5 entries become {1,4}, and 2 is returned.
    rows.erase(std::lower_bound(rows.begin(), rows.end(), record.Count(*kind)), rows.end());
    record.EraseEntries(*kind, rows);
    return rows.size();
}

int ClampUndoSelection(int index, std::size_t size) {
    if (size == 0 || index < 0) return -1;
    // An index of 9 with size 3 gives 2; a negative index or an empty history gives -1.
    return std::min(index, static_cast<int>(size) - 1);
}

}  // namespace varnel
