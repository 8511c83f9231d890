/*
 * Schedules handed jobs onto a shared pool, keeping at most `helpers` of them posted or running
 * and the rest in a waiting queue, all guarded by one mutex. Each completion, on a helper or on
 * the owner's thread, posts more waiting jobs and wakes every Finish waiter through one condition
 * variable.
 */
#include "jobs/work_pipeline.h"

#include <algorithm>

namespace varnel {

PipelineCore::~PipelineCore() { DropUnstarted(); }

void PipelineCore::Hand(Job& job) {
    std::lock_guard lock(m_mutex);
    m_waiting.push_back(&job);
    PostMore();
}

void PipelineCore::PostMore() {
    // With helpers 2 and three jobs handed, the third stays waiting until a Complete frees a slot.
    while (!m_waiting.empty() && m_out.size() < m_helpers) {
        Job& job = *m_waiting.front();
        m_waiting.pop_front();
        Post(job);
    }
}

void PipelineCore::Post(Job& job) {
    job.state = Job::State::kPosted;
    m_out.push_back(&job);
    Job* posted = &job;
    job.ticket = m_pool.Post([this, posted] {
        {
            std::lock_guard lock(m_mutex);
            // Marked under the lock, so Finish now waits for it instead of taking it back.
            posted->state = Job::State::kRunning;
        }
        posted->run();
        std::lock_guard lock(m_mutex);
        Complete(*posted);
    });
}

void PipelineCore::Complete(Job& job) {
    job.state = Job::State::kDone;
    std::erase(m_out, &job);
    PostMore();
    m_changed.notify_all();
}

bool PipelineCore::Done(Job& job) {
    std::lock_guard lock(m_mutex);
    return job.state == Job::State::kDone;
}

bool PipelineCore::Finish(Job& job) {
    std::unique_lock lock(m_mutex);
    while (true) {
        if (job.state == Job::State::kDone) return true;
        if (job.state == Job::State::kDropped) return false;
        bool here = false;
        if (job.state == Job::State::kWaiting) {
            // Every job before it is done, so none of this pipeline is out.
            std::erase(m_waiting, &job);
            // Counted as out so Complete's erase finds it and PostMore keeps to the limit while it
            // runs here.
            m_out.push_back(&job);
            here = true;
        } else if (job.state == Job::State::kPosted) {
            here = m_pool.TakeBack(job.ticket, false);
        }
        if (here) {
            job.state = Job::State::kRunning;
            lock.unlock();
            job.run();
            lock.lock();
            Complete(job);
            return true;
        }
        m_changed.wait(lock);
    }
}

void PipelineCore::DropUnstarted() {
    std::unique_lock lock(m_mutex);
    for (Job* job : m_waiting) job->state = Job::State::kDropped;
    m_waiting.clear();
    std::erase_if(m_out, [this](Job* job) {
        if (job->state != Job::State::kPosted || !m_pool.TakeBack(job->ticket, true)) return false;
        job->state = Job::State::kDropped;
        return true;
    });
    // Jobs the pool would not give back are running, so this waits until each one's Complete
    // empties the list.
    m_changed.wait(lock, [&] { return m_out.empty(); });
}

}  // namespace varnel
