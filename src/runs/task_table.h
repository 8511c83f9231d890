// The batch tasks: the task table (number, place in the task box, panel, INI
// section, toolbar flags), assembled from the rows each task family hands in when it
// registers, the task box's tree built from it, and the registry where each task's
// runner is entered with the type of its parameters.
//
// Adding a task touches only its family's folder:
//   - the parameter struct: a plain struct of what the panel's controls say;
//   - the core runner, a plain function
//         void RunMyTask(RunContext& run, RunRows& rows, const MyParams& params);
//     It loops with ForEachRunRow, writes previews and status words through
//     rows.SetCell, records undo entries in run.Record() and failures with
//     run.LogFailure (execute runs only), and never touches a widget;
//   - the Qt panel, a TypedTaskPanel<MyParams> (runs/ui/task_panel.h), whose
//     MakeParams turns its controls into that struct on the UI thread when a run
//     starts;
//   - one line in its family's registrations (renames/, filetasks/ or id3/, in
//     ui/*_task_registrations.cpp):
//         area.RegisterTask<MyParams>(kTaskMine, panelFactory, RunMyTask);
//     The panel and the runner must name the same MyParams, or it does not compile;
//   - a change is recorded as an entry of the family's own type, which names its
//     kind (an UndoKindInfo: name and ranks; undo/undo_kind.h), in
//     run.Record().Entries<MyEntry>(), and the family's registration of its undo
//     kinds (RegisterFileTaskUndoKinds and its like, which the window and the
//     tests both call) enters how the kind is undone and shown:
//         RegisterMyUndoKind(families);   (undo/undo_families.h)
//   - its number in its family's numbers (as renames/rename_task_numbers.h) and
//     its row in its family's rows (as renames/rename_task_rows.*), with a free
//     place in the task box between the two items it goes between.
// A task without a runner is not available yet: its task box item is disabled and
// a run of it is refused. One with a runner but no panel shows an empty page, and
// its runner gets a default-made parameter struct.
// The registry is filled and read on the UI thread; a run takes its own copy of the
// runner when it starts.
#pragma once

#include <any>
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "runs/run_context.h"
#include "runs/run_rows.h"
#include "utilities/error.h"

namespace varnel {

// The task numbers. The current one is stored in the settings, so they never change.
// Each family defines its tasks' numbers in its own folder, beside its rows
// (renames/rename_task_numbers.h and its like); only the number of no task is here.
inline constexpr int kNoTask = 0;

struct TaskDefinition {
    int number;
    // Orders the task box: an item comes where the smallest place below it puts
    // it. Places are sparse (today's in steps of 100), so a new task takes a free
    // place between its neighbours and moves no other task.
    int place;
    std::string_view itemPath;   // the task box item that carries the number
    std::string_view panelName;  // the panel's object name
    std::string_view section;    // the panel's INI section
    std::string_view flags;      // the panel's designed toolbar flags (see ParsePanelFlags)
    bool renamesFiles;           // produces a new name per row for the rename step
};

// A panel's flags: three comma-separated parts for the toolbar's 预览, name scope
// and 转移 buttons; a part equal to "真" disables its button, any other (or a
// missing one) enables it.
struct PanelFlags {
    bool previewDisabled = false;
    bool scopeDisabled = false;
    bool transferDisabled = false;
};
PanelFlags ParsePanelFlags(std::string_view flags);

// The task box in item order: each item's depth (0 for the four groups), caption
// and task number; a group carries the number of one of its children.
struct TaskBoxEntry {
    int depth;
    std::string_view caption;
    int number;
};

// The task table: the rows the task families hand in, checked as they come, and
// the task box's tree made from their item paths and places. A group carries the
// lowest task number below it, so a task added later never changes what a group
// opens.
class TaskTable {
public:
    // Enters a family's rows, all or none: refused (with the reason) when a number
    // or place is 0 or taken, an item path is empty, has an empty caption or is
    // taken, or an item would sit below another task's item or hold one. A row
    // entered again as it stands is left as it is, so a family may register twice.
    std::expected<void, Error> Enter(std::span<const TaskDefinition> rows);
    // In the order of the task numbers.
    std::span<const TaskDefinition> Rows() const { return m_rows; }
    // nullptr for a number not in the table.
    const TaskDefinition* Find(int number) const;
    // The task box in item order.
    std::span<const TaskBoxEntry> BoxEntries() const { return m_box; }

private:
    std::vector<TaskDefinition> m_rows;
    std::vector<TaskBoxEntry> m_box;
};

// A task's parameter struct on its way from the panel to the runner, in the one
// form all tasks share. Only the registry opens it, with the type its task entered.
class TaskParameters {
public:
    TaskParameters() = default;
    template <typename Params>
    static TaskParameters Of(Params params) {
        TaskParameters made;
        made.m_value = std::move(params);
        return made;
    }
    // No panel handed anything over.
    bool Empty() const { return !m_value.has_value(); }
    // The parameter struct's type (void's when empty).
    std::type_index Type() const { return std::type_index(m_value.type()); }

private:
    friend class TaskRegistry;
    template <typename Params>
    const Params* As() const {
        return std::any_cast<Params>(&m_value);
    }

    std::any m_value;
};

// A task's runner as it is written, over its own parameter struct.
template <typename Params>
using TypedTaskRunner = std::function<void(RunContext& run, RunRows& rows, const Params& params)>;
// A runner as the dispatcher calls it.
using TaskRunner = std::function<void(RunContext& run, RunRows& rows, const TaskParameters& params)>;

// Said by a task box item, and by the refused run, of a task that has no runner yet.
inline constexpr const char* kTaskNotAvailableText = "此任务尚在开发中，暂不可用";
// Said by the refused run whose panel handed over parameters of a type its runner
// does not take: the run would otherwise do nothing and report nothing.
inline constexpr const char* kTaskParametersMismatchText = "任务面板的参数与任务不符，运行未开始";

class TaskRegistry {
public:
    // Enters a family's task rows into the registry's table (TaskTable::Enter).
    std::expected<void, Error> EnterTasks(std::span<const TaskDefinition> rows) { return m_table.Enter(rows); }
    const TaskTable& Table() const { return m_table; }

    // Enters (or replaces) the runner of a task, with its parameter type given
    // explicitly (RegisterRunner<MyParams>(number, runner)); false for a number the
    // table has no row for. A registry given no rows (a dispatcher without a task
    // box: a test's, a benchmark's) takes any number above 0. An empty runner
    // leaves the task without one. A run without parameters (the task has no
    // panel) gets a default-made struct.
    template <typename Params>
    bool RegisterRunner(int number, TypedTaskRunner<Params> runner) {
        if (!runner) return Enter(number, {}, typeid(Params));
        return Enter(
            number,
            [runner = std::move(runner)](RunContext& run, RunRows& rows, const TaskParameters& params) {
                if (params.Empty()) {
                    runner(run, rows, Params{});
                } else if (const Params* typed = params.As<Params>()) {
                    runner(run, rows, *typed);
                }
            },
            typeid(Params));
    }
    // The task's runner; empty when it has none.
    TaskRunner Runner(int number) const;
    // True when the task has a (non-empty) runner: only then can it run.
    bool HasRunner(int number) const;
    // True when the task's runner takes these parameters: they are of the type it
    // was entered with, or empty (it then gets a default-made struct).
    bool TakesParameters(int number, const TaskParameters& params) const;

private:
    struct Entry {
        TaskRunner runner;
        std::type_index params = typeid(void);
    };
    bool Enter(int number, TaskRunner runner, std::type_index params);

    TaskTable m_table;
    std::map<int, Entry> m_runners;
};

}  // namespace varnel
