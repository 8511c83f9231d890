/*
 * Runs each read on the global thread pool and posts its Show back to the application object's
 * thread. Generations are compared at both ends, so only the last read started, if not dropped,
 * shows anything.
 */
#include "jobs/ui/detached_reads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace varnel {

void DetachedReads::Start(Read read) {
    const std::uint64_t generation = ++m_shared->generation;
    m_shared->pending = true;
    QThreadPool::globalInstance()->start([shared = m_shared, generation, read = std::move(read)] {
        if (shared->generation.load() != generation) return;  // a newer read came first
        Show show = read();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared, generation, show = std::move(show)] {
                // Checked again on the UI thread, because a Start or Drop during the read makes
                // the result stale. The copied shared pointer keeps the state alive after this
                // object is gone.
                if (shared->generation.load() != generation) return;
                shared->pending = false;
                if (show) show();
            },
            Qt::QueuedConnection);
    });
}

void DetachedReads::Drop() {
    ++m_shared->generation;
    m_shared->pending = false;
}

}  // namespace varnel
