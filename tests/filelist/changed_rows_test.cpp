/*
 * Checks ChangedRows, which collects marked row numbers and hands them back from Take as sorted,
 * disjoint, inclusive ranges, then starts empty again. Single marks and range marks, given in any
 * order, are compared with the ranges they should merge into. A scattered load checks that every
 * mark stays covered while the number of ranges stays small. Two threads mark while a third keeps
 * taking, and nothing may be lost. Discard drops pending marks without returning them.
 */
#include "filelist/changed_rows.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using Ranges = std::vector<ChangedRows::Range>;

// Touching rows merge as well as overlapping ones: marks 1 and 0 give the single range {0, 1}.
TEST(ChangedRows, MarksBecomeSortedDisjointRanges) {
    struct Case {
        const char* what;
        std::vector<std::size_t> marks;
        Ranges expected;
    };
    const std::vector<Case> cases = {
        {"nothing marked", {}, {}},
        {"one row", {7}, {{7, 7}}},
        {"a run down", {3, 4, 5, 6}, {{3, 6}}},
        {"a run up", {6, 5, 4, 3}, {{3, 6}}},
        {"row 0 and its neighbour", {1, 0}, {{0, 1}}},
        {"repeats", {4, 4, 5, 4}, {{4, 5}}},
        {"gaps stay gaps", {1, 2, 10, 11, 5}, {{1, 2}, {5, 5}, {10, 11}}},
        {"later marks join earlier ranges", {1, 2, 10, 11, 3, 9, 4, 5, 6, 7, 8}, {{1, 11}}},
        {"out of order, touching", {20, 10, 21, 11, 19}, {{10, 11}, {19, 21}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChangedRows changed;
        for (const std::size_t row : c.marks) changed.Mark(row);
        // Empty must be false exactly when at least one row was marked, repeats included.
        EXPECT_EQ(changed.Empty(), c.marks.empty());
        EXPECT_EQ(changed.Take(), c.expected);
        // Take hands the marks over and clears them, so an immediate second Take returns no
        // ranges.
        EXPECT_TRUE(changed.Empty());
        EXPECT_EQ(changed.Take(), Ranges{});
    }
}

// Rows marked as a range give what marking each of them would.
TEST(ChangedRows, RangesJoinAsTheirRowsWould) {
    struct Case {
        const char* what;
        Ranges marks;
        Ranges expected;
    };
    const std::vector<Case> cases = {
        {"one range", {{3, 6}}, {{3, 6}}},
        {"one row", {{5, 5}}, {{5, 5}}},
        {"adjacent, down", {{3, 5}, {6, 9}}, {{3, 9}}},
        {"adjacent, up", {{6, 9}, {3, 5}}, {{3, 9}}},
        {"overlapping", {{3, 7}, {5, 9}}, {{3, 9}}},
        {"inside", {{3, 9}, {4, 5}}, {{3, 9}}},
        {"a gap stays", {{3, 5}, {7, 9}}, {{3, 5}, {7, 9}}},
        {"a later range bridges", {{1, 2}, {8, 9}, {3, 7}}, {{1, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChangedRows ranges;
        ChangedRows rows;
        // Each range is replayed into a second collector row by row, with last inclusive, so both
        // must end with the same expected ranges.
        for (const auto& [first, last] : c.marks) {
            ranges.Mark(first, last);
            for (std::size_t row = first; row <= last; ++row) rows.Mark(row);
        }
        EXPECT_EQ(ranges.Take(), c.expected);
        EXPECT_EQ(rows.Take(), c.expected);
    }
}

TEST(ChangedRows, ScatteredMarksStayFewAndCoverEveryRow) {
    ChangedRows changed;
    std::vector<std::size_t> marks;
    // Steps of 7 below 100000 give 14286 marks, spread by the multiplier: row 7 becomes 55433.
    for (std::size_t row = 0; row < 100000; row += 7) marks.push_back((row * 7919) % 100000);
    for (const std::size_t row : marks) changed.Mark(row);
    const Ranges ranges = changed.Take();
    ASSERT_FALSE(ranges.empty());
    // Only coverage of each mark is checked, so the at most 256 ranges may also span rows that
    // were never marked.
    EXPECT_LE(ranges.size(), 256u);
    for (const std::size_t row : marks) {
        const bool covered = std::any_of(ranges.begin(), ranges.end(),
                                         [row](const auto& r) { return r.first <= row && row <= r.second; });
        ASSERT_TRUE(covered) << row;
    }
}

TEST(ChangedRows, MarksFromSeveralThreadsAreAllTaken) {
    ChangedRows changed;
    Ranges taken;
    std::atomic<bool> done{false};
    // The taker drains concurrently with both markers, so ranges may be handed out while marking
    // is still going on.
    std::thread taker([&] {
        while (!done) {
            for (const auto& range : changed.Take()) taken.push_back(range);
        }
    });
    std::thread a([&] {
        for (std::size_t row = 0; row < 50000; ++row) changed.Mark(row);
    });
    std::thread b([&] {
        for (std::size_t row = 50000; row < 100000; ++row) changed.Mark(row);
    });
    a.join();
    b.join();
    done = true;
    taker.join();
    // Marks made after the taker's last Take are still pending, so one more Take after the joins
    // collects them.
    for (const auto& range : changed.Take()) taken.push_back(range);
    std::vector<bool> seen(100000, false);
    for (const auto& [first, last] : taken) {
        for (std::size_t row = first; row <= last; ++row) seen[row] = true;
    }
    // Every row from 0 to 99999 was marked by exactly one thread, so every slot must have been
    // seen.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
}

TEST(ChangedRows, DiscardForgetsEveryMark) {
    ChangedRows changed;
    changed.Mark(3);
    changed.Mark(300);
    changed.Discard();
    EXPECT_TRUE(changed.Empty());
    EXPECT_EQ(changed.Take(), Ranges{});
}

}  // namespace
}  // namespace varnel
