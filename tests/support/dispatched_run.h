// What a core test needs to run a task through the run dispatcher: the list's
// rows, the task registry, the undo history and the pumping host, as the window
// holds them, and the undo of the last execute run. A test that plays more of the
// window's side gives its own host, made from the pumping one.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "filelist/row_store.h"
#include "jobs/run_control.h"
#include "runs/run_dispatcher.h"
#include "support/pumping_run_host.h"
#include "support/undo_kinds.h"
#include "undo/undo_replay.h"
#include "undo/undo_spool.h"

namespace varnel::testing {

template <typename Host = PumpingRunHost>
struct BasicDispatchedRun {
    BasicDispatchedRun() = default;
    // Runs whose undo keeps old contents and removed files in `undoSpool`.
    explicit BasicDispatchedRun(UndoSpool* undoSpool) : spool(undoSpool) {}

    // A preview or execute run of task with these parameters, waited for.
    void Run(int task, TaskParameters parameters, bool execute) {
        host.Run(dispatcher, task, std::move(parameters), execute);
    }
    // Undoes the newest kept record; false when there was none or anything failed.
    bool UndoLast() {
        auto record = TakeUndoRecord(history);
        return record.has_value() && ReplayUndoRecord(*record, EveryUndoKindHooks()).failedPaths.empty();
    }

    UndoSpool* spool = nullptr;
    RunControl control;
    RowStore store;
    TaskRegistry tasks;
    UndoRecord current;
    std::vector<UndoRecord> history;
    Host host;
    RunDispatcher dispatcher{{control, store, tasks, spool, current, history}, host};
};

using DispatchedRun = BasicDispatchedRun<>;

}  // namespace varnel::testing
