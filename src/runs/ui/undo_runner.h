// Runs an undo replay as the one task of the program, on a worker thread, so that a
// large undo leaves the window responsive. The restored paths go into the list as
// they come back (the list's filters decide), with what the undo read of them; the
// view learns of them every 100 ms, when the runner also tells how many entries are
// done, and once the undo has ended they are put in their record's order. The
// result arrives queued on the UI thread. The worker ends the task itself, so a
// closing program may wait for the task to end on the UI thread. A replay's result
// is never lost: one still queued when the next undo starts is shown first.
#pragma once

#include <QObject>

#include <cstddef>
#include <functional>

#include "filelist/list_load.h"
#include "filelist/ui/file_list_model.h"
#include "jobs/run_control.h"
#include "jobs/ui/ui_job_runner.h"
#include "undo/undo_replay.h"

namespace varnel {

class UndoRunner final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(UndoRecord record, UndoOutcome outcome)>;

    UndoRunner(RunControl& control, FileListModel& model, QObject* parent = nullptr);
    // Waits for a replay still running; its result is dropped.
    ~UndoRunner() override;

    // Replays `record` on a worker. The caller has begun the undo task; the worker
    // ends it. Unless append, the list is emptied first. `done` gets the replayed
    // record (a split's entries edited) and the outcome, on the UI thread.
    void Start(UndoRecord record, ListLoadSettings settings, bool append, UndoHooks hooks, Done done);
    bool IsRunning() const { return m_jobs.IsRunning(); }

signals:
    // Every 100 ms while a replay runs: the entries done of those it goes through
    // (UndoReplayCount).
    void progress(qint64 done, qint64 total);

private:
    RunControl& m_control;
    FileListModel& m_model;
    std::size_t m_total = 0;
    UiJobRunner m_jobs;
};

}  // namespace varnel
