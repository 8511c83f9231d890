/*
 * A table view over a FileListModel that selects whole rows, several at a time, and never edits in
 * place. Row heights are fixed, sized from the icon size and the font. Columns after the name
 * column can be hidden and later shown again at the width they had when hidden. Home and End jump
 * to the first or last row in the current column. Enter emits enterPressed unless an edit is open.
 * SetListSelection selects all, none, the inverse, or just the rows a predicate passes.
 */
#include "filelist/ui/file_list_view.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>

namespace varnel {

FileListView::FileListView(FileListModel& model, QWidget* parent) : QTableView(parent), m_model(model) {
    setObjectName(QString::fromUtf8("列表框"));
    setAccessibleName(QString::fromUtf8("文件列表"));
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed row heights let the view place a million rows without measuring them.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // The width each column had when ToggleListColumn last hid it; a column shown before ever
    // being hidden that way gets 120.
    m_hiddenWidths.fill(120);
    SetIconSize(true);
}

void FileListView::SetIconSize(bool large) {
    const int size = FileListIcons::IconSize(large);
    setIconSize(QSize(size, size));
    // Row height is the larger of icon plus 4 and font line plus 6. For example, a 16 px icon with
    // a 17 px font line gives max(20, 23) = 23.
    verticalHeader()->setDefaultSectionSize(std::max(size + 4, fontMetrics().height() + 6));
}

void FileListView::ToggleListColumn(int column, bool shown) {
    // Indices up to the name column's, and any past the last column, are ignored, so this never
    // hides the name column.
    if (column <= ColumnIndex(ListColumn::Name) || column >= kListColumnCount) return;  // the name stays
    if (shown) {
        if (isColumnHidden(column)) {
            setColumnHidden(column, false);
            setColumnWidth(column, m_hiddenWidths[static_cast<std::size_t>(column)]);
        }
    } else if (!isColumnHidden(column)) {
        // The width is saved before hiding so that showing the column restores it rather than a
        // default.
        m_hiddenWidths[static_cast<std::size_t>(column)] = columnWidth(column);
        setColumnHidden(column, true);
    }
}

QModelIndex FileListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action != MoveHome && action != MoveEnd) return QTableView::moveCursor(action, modifiers);
    const int rows = m_model.rowCount();
    // An empty list gives an invalid index, so the cursor stays where it is.
    if (rows == 0) return {};
    const QModelIndex current = currentIndex();
    // The column is kept; with no current index the name column is used.
    const int column = current.isValid() ? current.column() : ColumnIndex(ListColumn::Name);
    return m_model.index(action == MoveHome ? 0 : rows - 1, column);
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    // A name being edited takes its own Enter (it ends the edit); the view's Enter
    // opens the chosen rows, whatever the modifiers.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // While an edit is open, Enter goes to the base handler and on to the editor.
    if (enter && state() != EditingState) {
        event->accept();
        emit enterPressed();
        return;
    }
    QTableView::keyPressEvent(event);
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    // The current row changes inside the base handler; the flag covers just that.
    m_rightButtonDown = event->button() == Qt::RightButton;
    QTableView::mousePressEvent(event);
    m_rightButtonDown = false;
}

bool FileListView::IsColumnShown(int column) const { return !isColumnHidden(column); }

void FileListView::AutoSizeFileListColumns() {
    for (int column = 0; column < kListColumnCount; ++column) {
        if (isColumnHidden(column)) continue;
        // Each shown column gets the larger of its title's hint and its widest content's hint;
        // hidden columns keep their saved width.
        const int title = horizontalHeader()->sectionSizeHint(column);
        const int content = sizeHintForColumn(column);
        setColumnWidth(column, std::max(title, content));
    }
}

void FileListView::SetListSelection(SelectionMode mode, const std::function<bool(std::size_t)>& passes) {
    const int rows = m_model.rowCount();
    if (rows == 0) return;
    // One range that covers every row and every column.
    const QItemSelection everything(m_model.index(0, 0), m_model.index(rows - 1, kListColumnCount - 1));
    QItemSelectionModel* selection = selectionModel();
    switch (mode) {
        case SelectionMode::All: selection->select(everything, QItemSelectionModel::Select); break;
        case SelectionMode::None: selection->clearSelection(); break;
        // Toggle flips each cell, so selected rows become unselected and the rest become selected.
        case SelectionMode::Invert: selection->select(everything, QItemSelectionModel::Toggle); break;
        case SelectionMode::ByFilters: {
            // Runs of passing rows become one range each.
            QItemSelection chosen;
            int runStart = -1;
            // The loop runs one step past the last row so that a run reaching the end is closed.
            // For example, if rows 2–4 of 5 pass, the range 2..4 is added at row 5. A null
            // predicate passes no row, which empties the selection.
            for (int row = 0; row <= rows; ++row) {
                const bool in = row < rows && passes && passes(static_cast<std::size_t>(row));
                if (in && runStart < 0) runStart = row;
                if (!in && runStart >= 0) {
                    chosen.select(m_model.index(runStart, 0), m_model.index(row - 1, kListColumnCount - 1));
                    runStart = -1;
                }
            }
            // ClearAndSelect drops whatever was selected before.
            selection->select(chosen, QItemSelectionModel::ClearAndSelect);
            break;
        }
    }
}

}  // namespace varnel
