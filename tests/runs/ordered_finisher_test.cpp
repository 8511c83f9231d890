#include "runs/ordered_finisher.h"

#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// The slow steps end in the opposite order to the one they were handed over in;
// every `then` still runs on the handing thread, in handing order, with its own result.
TEST(OrderedFinisher, ResultsComeBackOnTheRunThreadInHandingOrder) {
    constexpr int kRows = 6;
    std::vector<std::promise<void>> ended(kRows);
    std::vector<std::shared_future<void>> endedLater(kRows);
    for (int i = 0; i < kRows; ++i) endedLater[i] = ended[i].get_future().share();
    std::vector<int> order;
    std::vector<std::thread::id> slowThreads;
    std::mutex slowMutex;
    const std::thread::id runThread = std::this_thread::get_id();
    {
        OrderedFinisher finisher(kRows, kRows);
        for (int i = 0; i < kRows; ++i) {
            finisher.Hand(
                [&, i] {
                    // Each waits for the one handed over after it.
                    if (i + 1 < kRows) endedLater[i + 1].wait();
                    {
                        std::lock_guard lock(slowMutex);
                        slowThreads.push_back(std::this_thread::get_id());
                    }
                    ended[i].set_value();
                    return std::to_string(i);
                },
                [&, i](std::string result) {
                    EXPECT_EQ(std::this_thread::get_id(), runThread);
                    EXPECT_EQ(result, std::to_string(i));
                    order.push_back(i);
                });
        }
        finisher.Drain();
        EXPECT_EQ(finisher.Pending(), 0u);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (const std::thread::id id : slowThreads) EXPECT_NE(id, runThread);
}

// No more than `limit` rows are on their way: handing over one more first
// finishes the oldest. The destructor finishes what is left.
TEST(OrderedFinisher, HandingOverBeyondTheLimitFinishesTheOldestFirst) {
    std::vector<int> order;
    {
        OrderedFinisher finisher(2, 3);
        for (int i = 0; i < 10; ++i) {
            finisher.Hand([i] { return i; }, [&order](int result) { order.push_back(result); });
            EXPECT_LE(finisher.Pending(), 3u);
            EXPECT_GE(order.size() + 3, static_cast<std::size_t>(i + 1));
        }
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    OrderedFinisher unused;  // starts no thread and ends at once
    EXPECT_EQ(unused.Pending(), 0u);
}

}  // namespace
}  // namespace varnel
