#include "runs/ordered_finisher.h"

#include <algorithm>

namespace varnel {

OrderedFinisher::OrderedFinisher(std::size_t helpers, std::size_t limit)
    : m_helperCount(std::max<std::size_t>(helpers, 1)), m_limit(std::max<std::size_t>(limit, 1)) {}

OrderedFinisher::~OrderedFinisher() {
    Drain();
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_work.notify_all();
    for (std::thread& helper : m_helpers) helper.join();
}

void OrderedFinisher::HandStep(Step step) {
    if (m_helpers.empty()) {
        m_helpers.reserve(m_helperCount);
        for (std::size_t i = 0; i < m_helperCount; ++i) m_helpers.emplace_back([this] { HelperLoop(); });
    }
    auto item = std::make_unique<Item>();
    item->step = std::move(step);
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(item.get());
    }
    m_order.push_back(std::move(item));
    m_work.notify_one();
    TakeFinished();
    while (m_order.size() > m_limit) FinishOldest(true);
}

void OrderedFinisher::TakeFinished() {
    while (FinishOldest(false)) {
    }
}

void OrderedFinisher::Drain() {
    while (FinishOldest(true)) {
    }
}

bool OrderedFinisher::FinishOldest(bool wait) {
    if (m_order.empty()) return false;
    Item& oldest = *m_order.front();
    {
        std::unique_lock lock(m_mutex);
        if (wait) {
            m_finished.wait(lock, [&] { return oldest.done; });
        } else if (!oldest.done) {
            return false;
        }
    }
    // Off the list before it runs: a `then` may hand over rows of its own.
    std::unique_ptr<Item> item = std::move(m_order.front());
    m_order.pop_front();
    item->then();
    return true;
}

void OrderedFinisher::WaitForTurn(std::size_t turn) {
    // Helpers take rows in handing order, so the row whose turn it is has been
    // taken and never waits for a later one.
    std::unique_lock lock(m_mutex);
    m_turnPassed.wait(lock, [&] { return m_turn == turn; });
}

void OrderedFinisher::PassTurn() {
    {
        std::lock_guard lock(m_mutex);
        ++m_turn;
    }
    m_turnPassed.notify_all();
}

void OrderedFinisher::HelperLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_ending || !m_waiting.empty(); });
        if (m_waiting.empty()) return;
        Item* item = m_waiting.front();
        m_waiting.pop_front();
        lock.unlock();
        Continuation then = item->step();
        item->step = nullptr;
        lock.lock();
        item->then = std::move(then);
        item->done = true;
        m_finished.notify_one();
    }
}

}  // namespace varnel
