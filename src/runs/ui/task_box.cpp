#include "runs/ui/task_box.h"

#include <QHeaderView>
#include <QSignalBlocker>

#include <span>
#include <vector>

#include "runs/task_table.h"

namespace varnel {

TaskBox::TaskBox(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QString::fromUtf8("任务框"));
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A selection made on an item selects that item: by rows, a screen reader's
    // selection of a task would take the row of that number counted from the top.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Named after the menu item that shows and hides it.
    setAccessibleName(QString::fromUtf8("批量任务"));
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) { FollowSelection(selected); });
}

void TaskBox::ShowTaskTree(const TaskRegistry& registry) {
    const std::span<const TaskBoxEntry> entries = registry.Table().BoxEntries();
    if (entries.size() == m_shownEntries) return;
    QStringList current;
    for (const QTreeWidgetItem* item = currentItem(); item != nullptr; item = item->parent()) {
        current.prepend(item->text(0));
    }
    const QSignalBlocker quiet(this);
    clear();
    std::vector<QTreeWidgetItem*> parents;
    for (const TaskBoxEntry& entry : entries) {
        const auto depth = static_cast<std::size_t>(entry.depth);
        parents.resize(depth);
        auto* item = depth == 0 ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parents.back());
        item->setText(0, QString::fromUtf8(entry.caption.data(), static_cast<qsizetype>(entry.caption.size())));
        item->setData(0, Qt::UserRole, entry.number);
        parents.push_back(item);
    }
    expandAll();
    m_shownEntries = entries.size();
    if (QTreeWidgetItem* kept = current.isEmpty() ? nullptr : FindItem(current)) setCurrentItem(kept);
}

void TaskBox::FollowSelection(const QItemSelection& selected) {
    // A task selected without becoming current (a screen reader's select action)
    // is chosen as a click chooses it; a disabled one is never selectable.
    for (const QModelIndex& index : selected.indexes()) {
        QTreeWidgetItem* item = itemFromIndex(index);
        if (item != nullptr && item != currentItem() && !item->isDisabled()) {
            setCurrentItem(item);
            return;
        }
    }
    // Nothing selected (a toggle on the chosen task): the chosen task stays chosen.
    if (selectedItems().isEmpty() && currentItem() != nullptr && !currentItem()->isDisabled()) {
        setCurrentItem(currentItem());
    }
}

int TaskBox::TaskOf(const QTreeWidgetItem* item) {
    return item == nullptr ? kNoTask : item->data(0, Qt::UserRole).toInt();
}

QTreeWidgetItem* TaskBox::FindItem(const QStringList& captions) const {
    QTreeWidgetItem* found = nullptr;
    for (const QString& caption : captions) {
        const int count = found == nullptr ? topLevelItemCount() : found->childCount();
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < count && next == nullptr; ++i) {
            QTreeWidgetItem* item = found == nullptr ? topLevelItem(i) : found->child(i);
            if (item->text(0) == caption) next = item;
        }
        if (next == nullptr) return nullptr;
        found = next;
    }
    return found;
}

namespace {

// Sets the item's state and tells whether it, or an item below it, can run.
bool ShowAvailability(QTreeWidgetItem* item, const TaskRegistry& registry) {
    bool below = false;
    for (int i = 0; i < item->childCount(); ++i) below = ShowAvailability(item->child(i), registry) || below;
    const bool own = registry.HasRunner(TaskBox::TaskOf(item));
    // Qt disables the children of a disabled item: the group's state comes last.
    item->setDisabled(!own && !below);
    item->setToolTip(0, own ? QString() : QString::fromUtf8(kTaskNotAvailableText));
    return own || below;
}

}  // namespace

void TaskBox::ShowAvailableTasks(const TaskRegistry& registry) {
    ShowTaskTree(registry);
    for (int i = 0; i < topLevelItemCount(); ++i) ShowAvailability(topLevelItem(i), registry);
}

}  // namespace varnel
