// An owner's ordered stream of jobs over the shared helper threads: jobs are
// handed over in order and start in that order, at most `helpers` of them at
// once; their results come back to the owner's `take`, on the owner's thread,
// in handing order; at most `bound` are on their way (handing over one more
// first takes the oldest back). An owner that needs a result whose job no
// helper has started, and none is free to start, does the job itself: a busy
// shared set never stalls it, and a job may itself own a pipeline. Stop drops
// the jobs not started and takes back every result before them. One owner
// thread uses a pipeline; `take` may hand over more jobs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "jobs/helper_pool.h"

namespace varnel {

// The scheduling behind every WorkPipeline, whatever its results.
class PipelineCore {
public:
    struct Job {
        std::move_only_function<void()> run;
        enum class State { kWaiting, kPosted, kRunning, kDone, kDropped } state = State::kWaiting;  // under the mutex
        std::uint64_t ticket = 0;
    };

    PipelineCore(std::size_t helpers, HelperPool& pool) : m_helpers(helpers), m_pool(pool) {}
    PipelineCore(const PipelineCore&) = delete;
    PipelineCore& operator=(const PipelineCore&) = delete;
    // Drops what has not started and waits for what has.
    ~PipelineCore();

    // Queues `job`, which lives until it is done or dropped.
    void Hand(Job& job);
    bool Done(Job& job);
    // Until `job` is done, all jobs handed before it being done: waits for a
    // helper that started it, or runs it here. False for a dropped job.
    bool Finish(Job& job);
    // Drops every job not started; waits for the running ones.
    void DropUnstarted();

private:
    // Under the mutex.
    void PostMore();
    void Post(Job& job);
    void Complete(Job& job);

    std::size_t m_helpers;
    HelperPool& m_pool;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job*> m_waiting;  // not given to the pool yet: `helpers` are out
    std::vector<Job*> m_out;     // given to the pool or running, not done
};

template <typename Result>
class WorkPipeline {
public:
    using Take = std::move_only_function<void(Result)>;

    WorkPipeline(std::size_t helpers, std::size_t bound, Take take, HelperPool& pool = HelperPool::Shared())
        : m_bound(bound < 1 ? 1 : bound), m_take(std::move(take)), m_core(helpers, pool) {}
    WorkPipeline(const WorkPipeline&) = delete;
    WorkPipeline& operator=(const WorkPipeline&) = delete;
    // Drops the jobs not started and waits for the running ones; their results
    // are not taken.
    ~WorkPipeline() { m_core.DropUnstarted(); }

    // Queues `job`; takes back the results ready at the head, then the oldest
    // while more than `bound` are on their way.
    void Hand(std::move_only_function<Result()> job) {
        auto item = std::make_unique<Item>();
        item->job.run = [item = item.get(), job = std::move(job)]() mutable { item->result.emplace(job()); };
        m_core.Hand(item->job);
        m_order.push_back(std::move(item));
        TakeReady();
        while (m_order.size() > m_bound) TakeOldest();
    }

    // Takes back the results at the head that are ready, without waiting.
    void TakeReady() {
        while (!m_order.empty() && m_core.Done(m_order.front()->job)) TakeOldest();
    }
    // Takes back the oldest result, waiting for it or doing its job here. False
    // when nothing was on its way.
    bool TakeOldest() {
        if (m_order.empty()) return false;
        // Off the list before `take` runs: it may hand over jobs of its own.
        std::unique_ptr<Item> item = std::move(m_order.front());
        m_order.pop_front();
        if (m_core.Finish(item->job)) m_take(std::move(*item->result));
        return true;
    }
    // Takes back every result, in order.
    void TakeAll() {
        while (TakeOldest()) {
        }
    }
    // The jobs not started are dropped; every result of a job that started is
    // taken back, in order.
    void Stop() {
        m_core.DropUnstarted();
        TakeAll();
    }
    // Jobs handed over whose result has not been taken back.
    std::size_t InFlight() const { return m_order.size(); }
    bool OldestReady() { return !m_order.empty() && m_core.Done(m_order.front()->job); }

private:
    struct Item {
        PipelineCore::Job job;
        std::optional<Result> result;
    };

    std::size_t m_bound;
    Take m_take;
    std::deque<std::unique_ptr<Item>> m_order;  // the owner's, oldest first
    PipelineCore m_core;                        // last: it waits for running jobs before the items go
};

}  // namespace varnel
