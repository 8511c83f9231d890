#include "runs/ordered_finisher.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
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

// A step that must see the rows before it done runs on a helper, one row at a
// time in handing order, whatever order the slow steps end in; a row given to
// Hand does not hold those steps up.
TEST(OrderedFinisher, InTurnStepsRunOneAtATimeInHandingOrder) {
    constexpr int kRows = 6;
    std::vector<std::promise<void>> ended(kRows);
    std::vector<std::shared_future<void>> endedLater(kRows);
    for (int i = 0; i < kRows; ++i) endedLater[i] = ended[i].get_future().share();
    std::promise<void> firstInTurn;
    std::shared_future<void> firstInTurnRan = firstInTurn.get_future().share();
    std::mutex turnMutex;
    std::vector<int> turns;
    std::atomic<int> inside{0};
    bool overlapped = false;
    bool plainWaited = false;
    std::vector<std::string> results;
    const std::thread::id runThread = std::this_thread::get_id();
    {
        OrderedFinisher finisher(kRows + 1, kRows + 1);
        // Handed over first, and ends only once the first in-turn step has run.
        finisher.Hand([&] { return firstInTurnRan.wait_for(std::chrono::seconds(20)) == std::future_status::ready; },
                      [&](bool ran) { plainWaited = ran; });
        for (int i = 0; i < kRows; ++i) {
            finisher.HandInTurn(
                [&, i] {
                    // Each slow step ends after the one handed over after it.
                    if (i + 1 < kRows) endedLater[i + 1].wait();
                    ended[i].set_value();
                    return i;
                },
                [&](int row) {
                    EXPECT_NE(std::this_thread::get_id(), runThread);
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    {
                        std::lock_guard lock(turnMutex);
                        turns.push_back(row);
                    }
                    if (row == 0) firstInTurn.set_value();
                    inside.fetch_sub(1);
                    return "row " + std::to_string(row);
                },
                [&](std::string result) {
                    EXPECT_EQ(std::this_thread::get_id(), runThread);
                    results.push_back(std::move(result));
                });
        }
    }
    EXPECT_TRUE(plainWaited);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(turns, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(results, (std::vector<std::string>{"row 0", "row 1", "row 2", "row 3", "row 4", "row 5"}));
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
