// The task box (任务框): the tree of batch tasks in their groups, as the task table
// the families entered makes it (TaskTable::BoxEntries). Every item carries
// a task number; a group carries the number of one of its children. Tasks that
// cannot run yet are shown disabled. The current item is the chosen task, however
// it is chosen: a click, the arrow keys, or a screen reader selecting an item;
// a selection taken away leaves the chosen task selected. UI thread only.
#pragma once

#include <QItemSelection>
#include <QStringList>
#include <QTreeWidget>

#include <cstddef>

namespace varnel {

class TaskRegistry;

class TaskBox final : public QTreeWidget {
    Q_OBJECT
public:
    explicit TaskBox(QWidget* parent = nullptr);

    // The item's task number; 0 for none.
    static int TaskOf(const QTreeWidgetItem* item);
    // The item reached by the captions from a group down; nullptr when there is none.
    QTreeWidgetItem* FindItem(const QStringList& captions) const;
    // Shows the tree of the registry's task table (remade when rows were entered
    // since, keeping the current item). Items of tasks without a runner say so in
    // their tooltip and are disabled; a group stays enabled while a task below it
    // has a runner, so that it can be reached.
    void ShowAvailableTasks(const TaskRegistry& registry);

private:
    void ShowTaskTree(const TaskRegistry& registry);

    void FollowSelection(const QItemSelection& selected);

    // The number of items the tree was last made of.
    std::size_t m_shownEntries = 0;
};

}  // namespace varnel
