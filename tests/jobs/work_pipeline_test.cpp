#include "jobs/work_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_probe.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

// A job's number and the thread it ran on.
struct Ran {
    int job = 0;
    std::thread::id thread;
};

// Later jobs end first, yet every result comes back on the owner's thread in
// handing order; no more than `bound` are on their way and no more than
// `helpers` run at once; a pool without threads, or a pipeline given no
// helpers, leaves every job to the owner.
TEST(WorkPipeline, ResultsComeBackInHandingOrderWithinItsBounds) {
    struct Case {
        const char* name;
        unsigned poolThreads;
        std::size_t helpers;
        std::size_t bound;
        bool allOnOwner;
    };
    for (const Case& c : {Case{"several helpers", 4, 3, 5, false}, Case{"one helper", 2, 1, 4, false},
                          Case{"a pool of no threads", 0, 3, 4, true}, Case{"no helpers taken", 3, 0, 4, true}}) {
        SCOPED_TRACE(c.name);
        HelperPool pool(c.poolThreads);
        const std::thread::id owner = std::this_thread::get_id();
        std::vector<int> taken;
        std::atomic<int> running{0};
        std::atomic<int> mostRunning{0};
        bool takenOffOwner = false;
        std::size_t mostInFlight = 0;
        bool allOnOwner = true;
        {
            WorkPipeline<Ran> pipeline(
                c.helpers, c.bound,
                [&](Ran ran) {
                    takenOffOwner = takenOffOwner || std::this_thread::get_id() != owner;
                    allOnOwner = allOnOwner && ran.thread == owner;
                    taken.push_back(ran.job);
                },
                pool);
            for (int i = 0; i < 40; ++i) {
                pipeline.Hand([&, i] {
                    const int now = running.fetch_add(1) + 1;
                    int most = mostRunning.load();
                    while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds((40 - i) % 5 * 200));
                    running.fetch_sub(1);
                    return Ran{i, std::this_thread::get_id()};
                });
                mostInFlight = std::max(mostInFlight, pipeline.InFlight());
            }
            pipeline.TakeAll();
            EXPECT_EQ(pipeline.InFlight(), 0u);
        }
        std::vector<int> expected(40);
        for (int i = 0; i < 40; ++i) expected[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(taken, expected);
        EXPECT_FALSE(takenOffOwner);
        EXPECT_LE(mostInFlight, c.bound);
        // A job the owner does itself takes the place of a helper.
        EXPECT_LE(static_cast<std::size_t>(mostRunning.load()), std::max<std::size_t>(c.helpers, 1));
        if (c.allOnOwner) {
            EXPECT_TRUE(allOnOwner);
        }
    }
}

// What `take` hands over takes its place in the handing order like any other
// job, whenever the owner takes results back.
TEST(WorkPipeline, WorkHandedOverWhileTakingKeepsTheHandingOrder) {
    for (int round = 0; round < 20; ++round) {
        std::vector<int> handed;
        std::vector<int> taken;
        WorkPipeline<int>* self = nullptr;
        const auto hand = [&](int job) {
            handed.push_back(job);
            self->Hand([job] {
                std::this_thread::sleep_for(std::chrono::microseconds(job % 3 * 100));
                return job;
            });
        };
        WorkPipeline<int> pipeline(
            2, 3,
            [&](int job) {
                taken.push_back(job);
                if (job < 3) hand(job + 10);
            },
            HelperPool::Shared());
        self = &pipeline;
        for (int i = 0; i < 4; ++i) hand(i);
        pipeline.TakeAll();
        EXPECT_EQ(taken, handed);
        std::ranges::sort(taken);
        EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 10, 11, 12}));
    }
}

// A stop drops the jobs no helper started and takes back, in order, the result
// of every job that ran or was running.
TEST(WorkPipeline, StopKeepsEveryResultBeforeIt) {
    HelperPool pool(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    std::atomic<int> ran{0};
    std::vector<int> taken;
    WorkPipeline<int> pipeline(
        1, 10, [&](int job) { taken.push_back(job); }, pool);
    for (int i = 0; i < 6; ++i) {
        pipeline.Hand([&, i] {
            ++ran;
            if (i == 2) {
                started.set_value();
                released.wait();
            }
            return i;
        });
    }
    // Jobs 0 and 1 are done, 2 runs, 3 to 5 wait for the pipeline's one helper.
    started.get_future().wait();
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        release.set_value();
    });
    pipeline.Stop();
    releaser.join();
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(pipeline.InFlight(), 0u);
    // A pipeline stopped takes work again.
    pipeline.Hand([] { return 7; });
    pipeline.TakeAll();
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 7}));
}

// With every helper held by other work, the owner does its jobs itself rather
// than wait; so a job that owns a pipeline of its own never waits on the
// helper it holds.
TEST(WorkPipeline, OwnerDoesAJobNoHelperStarted) {
    HelperPool pool(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    const std::uint64_t holder = pool.Submit([&] {
        holding.set_value();
        released.wait();
    });
    holding.get_future().wait();
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<std::thread::id> threads;
    {
        WorkPipeline<std::thread::id> pipeline(
            1, 4, [&](std::thread::id id) { threads.push_back(id); }, pool);
        for (int i = 0; i < 3; ++i) pipeline.Hand([] { return std::this_thread::get_id(); });
        pipeline.TakeAll();
    }
    EXPECT_EQ(threads, (std::vector<std::thread::id>(3, owner)));
    release.set_value();
    pool.Wait(holder);

    // The pool's one helper runs a job that hands work to a pipeline of its own.
    std::vector<int> inner;
    std::vector<int> outer;
    {
        WorkPipeline<int> pipeline(
            1, 2, [&](int job) { outer.push_back(job); }, pool);
        pipeline.Hand([&] {
            WorkPipeline<int> nested(
                1, 2, [&](int job) { inner.push_back(job); }, pool);
            for (int i = 0; i < 5; ++i) nested.Hand([i] { return i; });
            nested.TakeAll();
            return 1;
        });
        pipeline.TakeAll();
    }
    EXPECT_EQ(outer, (std::vector<int>{1}));
    EXPECT_EQ(inner, (std::vector<int>{0, 1, 2, 3, 4}));
}

// A child process made by fork has none of its parent's threads: the shared set
// it is given has helpers of its own, which take its jobs.
TEST(WorkPipeline, AForkedChildHasHelpersOfItsOwn) {
    std::vector<int> taken;
    {
        WorkPipeline<int> parent(2, 4, [&](int job) { taken.push_back(job); });
        parent.Hand([] { return 1; });
        parent.TakeAll();
    }
    ASSERT_EQ(taken, std::vector<int>{1});
    const testing::ChildOutcome outcome = testing::RunInChild(
        [] {
            const std::thread::id owner = std::this_thread::get_id();
            std::promise<void> started;
            std::promise<void> release;
            std::shared_future<void> released = release.get_future().share();
            bool offOwner = false;
            WorkPipeline<bool> child(1, 4, [&](bool helped) { offOwner = helped; });
            child.Hand([&] {
                started.set_value();
                released.wait();
                return std::this_thread::get_id() != owner;
            });
            // A helper starts the job while the owner goes on.
            started.get_future().wait();
            release.set_value();
            child.TakeAll();
            return offOwner ? 0 : 3;
        },
        20);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
}

}  // namespace
}  // namespace varnel
