// The program's helper threads: jobs that wait on the kernel (folder look-ups,
// syncs, reads of many names) run on them while their owner goes on. One shared
// set serves every part of the program (Shared), sized once; each user takes
// its share through a WorkPipeline (jobs/work_pipeline.h), which bounds it.
// Jobs start in the order they were given. A pool that goes drops the jobs not
// started and waits for the running ones.
#pragma once

#include <condition_variable>
#include <cstddef>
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
    // A pool of no threads starts nothing itself: its owners do their jobs themselves.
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

    // Queues `job` for an owner that learns of its end from the job itself: its
    // ticket serves only TakeBack, and neither Done nor Wait knows it.
    std::uint64_t Post(std::function<void()> job);
    // Takes the queued job of `ticket` back before a helper starts it, so that its
    // owner runs it itself: only when no helper free now would take it first,
    // unless `always`. False when it stays (started, or about to be).
    bool TakeBack(std::uint64_t ticket, bool always);

    // The one set the program's parts share. Its helpers mostly wait on the
    // kernel, not on a core, so it holds more of them than the cores of most
    // machines; each user bounds how many it takes at once.
    static HelperPool& Shared();
    static constexpr unsigned kSharedThreads = 8;

    // One thread fewer than the machine's cores (the owner's own), at least one and
    // at most four: more find the kernel's locks rather than more speed. What a
    // user of the shared set that reads many names takes of it at once.
    static unsigned DefaultThreads();

private:
    struct Queued {
        std::uint64_t ticket;
        bool kept;  // Done and Wait know it
        std::function<void()> job;
    };

    std::uint64_t Queue(std::function<void()> job, bool kept);
    void Serve();

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::deque<Queued> m_jobs;
    std::unordered_set<std::uint64_t> m_done;
    std::uint64_t m_nextTicket = 0;
    unsigned m_idle = 0;  // helpers waiting for a job
    bool m_stopping = false;
    std::vector<std::jthread> m_threads;
};

}  // namespace varnel
