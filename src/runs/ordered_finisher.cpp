#include "runs/ordered_finisher.h"

namespace varnel {

OrderedFinisher::OrderedFinisher(std::size_t helpers, std::size_t limit)
    : m_work(helpers < 1 ? 1 : helpers, limit, [](Continuation then) { then(); }) {}

OrderedFinisher::~OrderedFinisher() { Drain(); }

void OrderedFinisher::WaitForTurn(std::size_t turn) {
    // Rows start in handing order, so the row whose turn it is has started and
    // never waits for a later one.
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

}  // namespace varnel
