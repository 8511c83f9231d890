/*
 * Keeps the active task's kind under a mutex and its run state in an atomic. The worker's
 * checkpoint can read the state without locking, while pause, stop and end change it under the
 * lock and wake every waiter. A task begins with TryBegin, calls PollTaskContinue after each item,
 * and must call End, which is what WaitUntilIdle waits for.
 */
#include "jobs/run_control.h"

#include "jobs/user_notifier.h"

namespace varnel {

bool RunControl::TryBegin(TaskKind kind) {
    std::lock_guard lock(m_mutex);
    if (m_kind != TaskKind::None) return false;
    m_kind = kind;
    // Resets the row counter, so a new task never reports the last task's position.
    currentRow = 0;
    m_state = kTaskRunning;
    return true;
}

void RunControl::End() {
    {
        std::lock_guard lock(m_mutex);
        m_kind = TaskKind::None;
        m_state = kTaskIdle;
    }
    m_changed.notify_all();
}

void RunControl::RequestStop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_kind == TaskKind::None) return;
        // A stop sets the state to idle but keeps the kind. The task stays active until it calls
        // End itself.
        m_state = kTaskIdle;
    }
    m_changed.notify_all();
}

void RunControl::SetPaused(bool paused) {
    {
        std::lock_guard lock(m_mutex);
        // Only a running task can pause, and only a paused one resume: a stop wins.
        if (m_kind == TaskKind::None) return;
        if (paused && m_state == kTaskRunning) m_state = kTaskPaused;
        if (!paused && m_state == kTaskPaused) m_state = kTaskRunning;
    }
    m_changed.notify_all();
}

bool RunControl::PollTaskContinue(const std::function<void()>* beforeHold) {
    // Fast path without the lock: a running task pays one atomic load per item.
    if (m_state.load() == kTaskRunning) return true;
    // beforeHold runs before the lock is taken, so it may take its time without blocking the stop
    // and pause buttons.
    if (beforeHold != nullptr && *beforeHold) (*beforeHold)();
    std::unique_lock lock(m_mutex);
    // While paused, the worker waits here until SetPaused(false) or RequestStop changes the state
    // and notifies. An idle state passes at once and answers false.
    m_changed.wait(lock, [this] { return m_state.load() != kTaskPaused; });
    return m_state.load() == kTaskRunning;
}

void RunControl::WaitUntilIdle() {
    std::unique_lock lock(m_mutex);
    // Woken by End's notify. RequestStop also notifies, but the wait goes on until End clears the
    // kind.
    m_changed.wait(lock, [this] { return m_kind == TaskKind::None; });
}

TaskKind RunControl::ActiveKind() const {
    std::lock_guard lock(m_mutex);
    return m_kind;
}

bool EnsureNoTaskRunning(const RunControl& control, bool silent) {
    if (!control.IsActive()) return true;
    if (!silent) ShowTrayNotice(kTaskBusyNotice);
    return false;
}

bool BeginOrEndTask(RunControl& control, TaskKind kind, bool end) {
    if (end) {
        control.End();
        return true;
    }
    if (control.TryBegin(kind)) return true;
    ShowTrayNotice(kTaskBusyNotice);
    return false;
}

}  // namespace varnel
