/*
 * Checks that StartWorkerThread runs its callable on another thread with the given parameter, and
 * that the returned std::jthread asks for a stop and then joins when it leaves scope.
 */
#include "jobs/worker_thread.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(WorkerThread, RunsWithItsParameterAndIsJoined) {
    std::atomic<int> seen{0};
    std::thread::id worker;
    {
        std::jthread thread = StartWorkerThread(
            [&](std::stop_token, int parameter) {
                worker = std::this_thread::get_id();
                seen = parameter;
            },
            42);
    }  // joined here
    EXPECT_EQ(seen, 42);
    EXPECT_NE(worker, std::this_thread::get_id());

    std::atomic<bool> stopped{false};
    {
        // Without the stop request from the jthread's destructor this loop would never end, and
        // the join would hang.
        std::jthread thread = StartWorkerThread([&](std::stop_token stop, int) {
            while (!stop.stop_requested()) std::this_thread::yield();
            stopped = true;
        });
    }  // asked to stop, then joined
    EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace varnel
