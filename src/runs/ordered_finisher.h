// Lets a run thread hand the slow, durable last step of a row (a sync, a close, a
// rename over the old file) to the shared helper threads and go on with the next
// row, then takes each row's outcome back on the run thread, in the order the rows
// were handed over (a WorkPipeline, jobs/work_pipeline.h). Whatever records undo
// entries, logs a failure or sets a row's cells belongs in `then`, which runs on
// the run thread; `slow` runs on a helper, or on the run thread when it waits for
// a row no helper has started, and touches only what it was given. A step that
// must see the rows before it done (choosing a free name) goes in `inTurn`, which
// runs after `slow`, one row at a time in handing order. At most `limit` rows are
// on their way at once: handing over one more first finishes the oldest; at most
// `helpers` of them take a helper at once. Drain, and the destructor, wait for
// every row and run its `then`. One run thread uses an object; never throws.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

#include "jobs/work_pipeline.h"

namespace varnel {

class OrderedFinisher {
public:
    explicit OrderedFinisher(std::size_t helpers = 8, std::size_t limit = 16);
    ~OrderedFinisher();
    OrderedFinisher(const OrderedFinisher&) = delete;
    OrderedFinisher& operator=(const OrderedFinisher&) = delete;

    // Runs `slow()` on a helper, later `then(result)` on this thread, after the
    // `then` of every row handed over before.
    template <typename Slow, typename Then>
    void Hand(Slow slow, Then then) {
        m_work.Hand([slow = std::move(slow), then = std::move(then)]() mutable -> Continuation {
            return [result = slow(), then = std::move(then)]() mutable { then(std::move(result)); };
        });
    }

    // As Hand, with `inTurn(result of slow)` run in handing order, after the
    // `inTurn` of every row handed over before (and never two at once); `then`
    // gets what it returns. Rows handed over this way wait only for each other,
    // not for rows given to Hand.
    template <typename Slow, typename InTurn, typename Then>
    void HandInTurn(Slow slow, InTurn inTurn, Then then) {
        const std::size_t turn = m_turnsHanded++;
        m_work.Hand([this, turn, slow = std::move(slow), inTurn = std::move(inTurn),
                     then = std::move(then)]() mutable -> Continuation {
            auto first = slow();
            WaitForTurn(turn);
            auto result = inTurn(std::move(first));
            PassTurn();
            return [result = std::move(result), then = std::move(then)]() mutable { then(std::move(result)); };
        });
    }

    // Runs the `then` of the rows at the head whose slow step is over, without waiting.
    void TakeFinished() { m_work.TakeReady(); }
    // Waits for every row handed over and runs their `then`, in order.
    void Drain() { m_work.TakeAll(); }
    // Rows handed over whose `then` has not run yet.
    std::size_t Pending() const { return m_work.InFlight(); }

private:
    using Continuation = std::move_only_function<void()>;

    // Waits until every row handed over before with an in-turn step has run it;
    // then lets the next one run its own.
    void WaitForTurn(std::size_t turn);
    void PassTurn();

    std::mutex m_mutex;
    std::size_t m_turnsHanded = 0;  // the run thread's: in-turn rows handed over
    std::size_t m_turn = 0;         // under m_mutex: the in-turn row whose step may run
    std::condition_variable m_turnPassed;
    WorkPipeline<Continuation> m_work;  // last: its jobs end before the turns go
};

}  // namespace varnel
