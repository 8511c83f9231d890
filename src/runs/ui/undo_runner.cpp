#include "runs/ui/undo_runner.h"

#include <utility>

#include "runs/undo_into_list.h"

namespace varnel {

UndoRunner::UndoRunner(RunControl& control, FileListModel& model, QObject* parent)
    : QObject(parent), m_control(control), m_model(model), m_jobs([this] {
          m_model.SyncRowCount();
          // The last sync, once the replay has ended, leaves the status to its result.
          if (m_jobs.IsRunning()) {
              emit progress(m_control.currentRow.load(std::memory_order_relaxed), static_cast<qint64>(m_total));
          }
      }) {}

UndoRunner::~UndoRunner() = default;

void UndoRunner::Start(UndoRecord record, ListLoadSettings settings, bool append, UndoHooks hooks, Done done) {
    // A finished replay whose result is still queued shows it before this one begins.
    m_jobs.FinishNow();
    if (!append) m_model.ClearRows();
    m_total = UndoReplayCount(record);
    // The rows the undo adds come after these.
    const std::size_t first = m_model.Store().RowCount();
    m_jobs.Start([this, first, record = std::move(record), settings = std::move(settings), hooks = std::move(hooks),
                  done = std::move(done)](std::stop_token) mutable -> JobRunner::Publish {
        UndoOutcome outcome;
        {
            ListLoad load(m_model.Store(), std::move(settings), m_control);
            outcome = ReplayUndoIntoList(record, std::move(hooks), load, m_control);
        }
        m_control.End();
        return
            [this, first, record = std::move(record), outcome = std::move(outcome), done = std::move(done)]() mutable {
                // Entries came back last to first; the list shows them in their own order.
                m_model.SyncRowCount();
                m_model.ApplyRowOrder(RestoredRowOrder(first, m_model.Store().RowCount()));
                done(std::move(record), std::move(outcome));
            };
    });
}

}  // namespace varnel
