#include "jobs/helper_pool.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Every job runs once, off the owner's thread; waiting for a ticket returns after
// its job has run, whatever order the helpers finish in.
TEST(HelperPool, EveryJobRunsOnceAndItsTicketWaitsForIt) {
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        HelperPool pool(threads);
        const std::thread::id owner = std::this_thread::get_id();
        std::vector<int> results(200, 0);
        std::atomic<int> onOwner{0};
        std::vector<std::uint64_t> tickets;
        for (int i = 0; i < 200; ++i) {
            tickets.push_back(pool.Submit([&, i] {
                if (std::this_thread::get_id() == owner) ++onOwner;
                // Later jobs are quicker: they finish before earlier ones.
                std::this_thread::sleep_for(std::chrono::microseconds((200 - i) % 7 * 50));
                results[static_cast<std::size_t>(i)] += i + 1;
            }));
        }
        for (int i = 0; i < 200; ++i) {
            pool.Wait(tickets[static_cast<std::size_t>(i)]);
            EXPECT_EQ(results[static_cast<std::size_t>(i)], i + 1);
        }
        EXPECT_EQ(onOwner.load(), 0);
    }
}

// A pool that goes while a job runs waits for that job and drops the queued ones.
TEST(HelperPool, GoingWaitsForTheRunningJobAndDropsTheQueued) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<int> queuedRan{0};
    std::thread releaser;
    {
        HelperPool pool(1);
        const std::uint64_t first = pool.Submit([&] {
            started = true;
            released.wait();
            finished = true;
        });
        for (int i = 0; i < 5; ++i) pool.Submit([&] { ++queuedRan; });
        while (!started) std::this_thread::yield();
        EXPECT_FALSE(pool.Done(first));
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release.set_value();
        });
    }
    releaser.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(queuedRan.load(), 0);
}

}  // namespace
}  // namespace varnel
