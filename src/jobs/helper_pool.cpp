#include "jobs/helper_pool.h"

#include <algorithm>
#include <memory>
#include <new>

#include <pthread.h>

namespace varnel {

HelperPool::HelperPool(unsigned threads) {
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { Serve(); });
    // Every helper waits for work before the first job comes: an owner that asks
    // whether one is free gets the same answer however soon it asks.
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return m_idle == threads; });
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

namespace {

// The shared set, made when first asked for. A child process made by fork has
// none of its parent's threads: it forgets the parent's set, which it can
// neither use nor end, and makes its own.
std::mutex gSharedMutex;
std::unique_ptr<HelperPool> gShared;

void ForgetSharedInChild() {
    static_cast<void>(gShared.release());
    new (&gSharedMutex) std::mutex();  // a thread of the parent may have held it
}

}  // namespace

HelperPool& HelperPool::Shared() {
    std::lock_guard lock(gSharedMutex);
    if (!gShared) {
        static const bool watching = pthread_atfork(nullptr, nullptr, ForgetSharedInChild) == 0;
        static_cast<void>(watching);
        gShared = std::make_unique<HelperPool>(kSharedThreads);
    }
    return *gShared;
}

std::uint64_t HelperPool::Queue(std::function<void()> job, bool kept) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        ticket = m_nextTicket++;
        m_jobs.push_back({ticket, kept, std::move(job)});
    }
    m_queued.notify_one();
    return ticket;
}

std::uint64_t HelperPool::Submit(std::function<void()> job) { return Queue(std::move(job), true); }

std::uint64_t HelperPool::Post(std::function<void()> job) { return Queue(std::move(job), false); }

bool HelperPool::Done(std::uint64_t ticket) {
    std::lock_guard lock(m_mutex);
    return m_done.contains(ticket);
}

void HelperPool::Wait(std::uint64_t ticket) {
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return m_done.contains(ticket); });
    m_done.erase(ticket);
}

bool HelperPool::TakeBack(std::uint64_t ticket, bool always) {
    std::lock_guard lock(m_mutex);
    const auto found = std::ranges::find(m_jobs, ticket, &Queued::ticket);
    if (found == m_jobs.end()) return false;
    // Helpers take jobs from the front: one free for every job before this one
    // and one more means a helper starts it soon.
    if (!always && static_cast<std::size_t>(found - m_jobs.begin()) < m_idle) return false;
    m_jobs.erase(found);
    return true;
}

unsigned HelperPool::DefaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

void HelperPool::Serve() {
    std::unique_lock lock(m_mutex);
    while (true) {
        ++m_idle;
        m_finished.notify_all();
        m_queued.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (m_stopping) return;
        Queued queued = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        queued.job();
        lock.lock();
        if (queued.kept) m_done.insert(queued.ticket);
    }
}

}  // namespace varnel
