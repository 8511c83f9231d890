/*
 * Carries out a run's checkpoints. The constructor sets the undo record's copy flag from transfer
 * mode and builds the action a pause or stop runs first: the held work, then the folder sync. In
 * an execute run, both checkpoints pass that action to the run control's poll and, when it says to
 * stop, fix the rows-done count once. Failures are logged only in execute runs.
 */
#include "runs/run_context.h"

#include "platform/folder_sync.h"
#include "runs/transfer_undo.h"

namespace varnel {

TaskKind TaskKindOf(RunMode mode) {
    switch (mode) {
        case RunMode::Execute: return TaskKind::Execute;
        case RunMode::FullPreview: return TaskKind::Preview;
        case RunMode::AutoPreview: return TaskKind::AutoPreview;
    }
    // Reached only by a value outside the enum.
    return TaskKind::Execute;
}

RunContext::RunContext(RunMode mode, int task, RunSettings settings, RunControl& control, UndoSpool* spool)
    : m_mode(mode),
      m_task(task),
      m_settings(std::move(settings)),
      m_control(control),
      m_spool(spool),
      m_start(std::chrono::steady_clock::now()) {
    m_record.Entries<TransferEntry>().copyFlag = m_settings.transferMode;
    m_beforeHold = [this] {
        if (m_heldWork) m_heldWork();
        SyncNotedFolders();
    };
}

void RunContext::SyncNotedFolders() {
    if (auto synced = varnel::SyncNotedFolders(); !synced) {
        LogFailure(synced.error().path, FailureReason(synced.error()));
    }
}

void RunContext::SetCurrentRow(std::int64_t row) {
    m_currentRow = row;
    // A progress figure for the status bar: no other memory is published with it.
    m_control.currentRow.store(row, std::memory_order_relaxed);
}

bool RunContext::ShouldStopRun() {
    if (m_stop.stop_requested()) return true;
    switch (m_mode) {
        case RunMode::Execute:
            if (m_control.PollTaskContinue(&m_beforeHold)) return false;
            // Stopped after the current row was done.
            if (!m_stopped) m_rowsDone = m_currentRow;
            m_stopped = true;
            return true;
        // With a limit of 20, the run stops once row 20 is done.
        case RunMode::AutoPreview: return m_currentRow >= m_settings.autoPreviewLimit;
        case RunMode::FullPreview: return false;
    }
    return false;
}

bool RunContext::PollTaskContinue() {
    if (m_stop.stop_requested()) return false;
    if (m_mode != RunMode::Execute || m_control.PollTaskContinue(&m_beforeHold)) return true;
    // Stopped inside the current row, which is given up.
    if (!m_stopped) m_rowsDone = m_currentRow > 0 ? m_currentRow - 1 : 0;
    m_stopped = true;
    return false;
}

void RunContext::LogFailure(std::string path, std::string reason) {
    if (m_mode != RunMode::Execute) return;
    m_failedPaths.push_back(std::move(path));
    m_failureReasons.push_back(std::move(reason));
}

void RunContext::SetRunStatusText(const std::string& text) {
    if (m_statusSink) m_statusSink(text);
}

}  // namespace varnel
