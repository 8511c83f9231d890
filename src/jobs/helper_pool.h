// A few helper threads that run independent jobs while their owner goes on: system
// calls that each wait on the kernel (the look-ups of a folder's entries) spread
// over several cores. Jobs start in the order they were given; the owner waits for
// each by its ticket. One owner thread submits and waits; jobs not started when
// the pool goes are dropped, running ones are waited for.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace varnel {

class HelperPool {
public:
    explicit HelperPool(unsigned threads = DefaultThreads());
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;
    ~HelperPool();

    // Queues `job`; its ticket.
    std::uint64_t Submit(std::function<void()> job);
    // Whether the job of `ticket` has run.
    bool Done(std::uint64_t ticket);
    // Waits until the job of `ticket` has run, and forgets the ticket.
    void Wait(std::uint64_t ticket);

    // One thread fewer than the machine's cores (the owner's own), at least one and
    // at most four: more find the kernel's locks rather than more speed.
    static unsigned DefaultThreads();

private:
    void Serve();

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::deque<std::pair<std::uint64_t, std::function<void()>>> m_jobs;
    std::unordered_set<std::uint64_t> m_done;
    std::uint64_t m_nextTicket = 0;
    bool m_stopping = false;
    std::vector<std::jthread> m_threads;
};

}  // namespace varnel
