#include "jobs/helper_pool.h"

#include <algorithm>

namespace varnel {

HelperPool::HelperPool(unsigned threads) {
    m_threads.reserve(std::max(threads, 1u));
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) m_threads.emplace_back([this] { Serve(); });
}

HelperPool::~HelperPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_queued.notify_all();
    m_threads.clear();  // joins
}

std::uint64_t HelperPool::Submit(std::function<void()> job) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        ticket = m_nextTicket++;
        m_jobs.emplace_back(ticket, std::move(job));
    }
    m_queued.notify_one();
    return ticket;
}

bool HelperPool::Done(std::uint64_t ticket) {
    std::lock_guard lock(m_mutex);
    return m_done.contains(ticket);
}

void HelperPool::Wait(std::uint64_t ticket) {
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return m_done.contains(ticket); });
    m_done.erase(ticket);
}

unsigned HelperPool::DefaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

void HelperPool::Serve() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_queued.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping) return;
        auto [ticket, job] = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
        m_done.insert(ticket);
        m_finished.notify_all();
    }
}

}  // namespace varnel
