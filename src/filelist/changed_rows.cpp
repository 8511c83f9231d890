/*
 * Gathers changed row ranges under one mutex. Mark widens the newest range when the new rows
 * overlap or touch it, and appends a range otherwise. Take swaps the list out under the lock and
 * merges it afterwards, so a thread that marks rows waits only for the swap.
 */
#include "filelist/changed_rows.h"

#include <algorithm>
#include <cstdint>

namespace varnel {

void ChangedRows::Mark(std::size_t first, std::size_t last) {
    std::lock_guard lock(m_mutex);
    // Runs go down the list: the newest range almost always takes the rows.
    if (!m_ranges.empty()) {
        Range& newest = m_ranges.back();
        // Touching counts as joining: with newest (5,9), marking (10,12) gives (5,12) and marking
        // (2,4) gives (2,9).
        if (last + 1 >= newest.first && first <= newest.second + 1) {
            newest.first = std::min(newest.first, first);
            newest.second = std::max(newest.second, last);
            return;
        }
    }
    m_ranges.emplace_back(first, last);
    if (m_ranges.size() > kMaxRanges) {
        Merge(m_ranges);
        // Still scattered: one range over all of them costs the view less than many.
        if (m_ranges.size() > kMaxRanges / 2) {
            m_ranges = {Range{m_ranges.front().first, m_ranges.back().second}};
        }
    }
}

void ChangedRows::MarkAll() {
    std::lock_guard lock(m_mutex);
    // The last row is SIZE_MAX - 1, so second + 1 in the adjacency tests stays representable.
    m_ranges = {Range{0, SIZE_MAX - 1}};
}

std::vector<ChangedRows::Range> ChangedRows::Take() {
    std::vector<Range> taken;
    {
        std::lock_guard lock(m_mutex);
        taken.swap(m_ranges);
    }
    Merge(taken);
    return taken;
}

void ChangedRows::Discard() {
    std::lock_guard lock(m_mutex);
    m_ranges.clear();
}

bool ChangedRows::Empty() const {
    std::lock_guard lock(m_mutex);
    return m_ranges.empty();
}

void ChangedRows::Merge(std::vector<Range>& ranges) {
    if (ranges.size() < 2) return;
    // Pairs sort by first row and then by last, so a range can only join the one kept before it:
    // (1,3),(4,6),(8,9) become (1,6),(8,9).
    std::sort(ranges.begin(), ranges.end());
    std::size_t kept = 0;
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        Range& last = ranges[kept];
        if (ranges[i].first <= last.second + 1) {
            last.second = std::max(last.second, ranges[i].second);
        } else {
            ranges[++kept] = ranges[i];
        }
    }
    // kept indexes the last merged range, so kept + 1 entries remain.
    ranges.resize(kept + 1);
}

}  // namespace varnel
