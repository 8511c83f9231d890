// Reads of user files that a window starts and never waits for: each runs on the
// shared thread pool (a file on a slow disk or a stalled share may hold it for
// good) and its result is shown on the UI thread, unless a newer read started
// since, the reads were dropped, or their owner went. UI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace varnel {

class DetachedReads {
public:
    // What a read hands back: run once on the UI thread to show its result.
    using Show = std::function<void()>;
    using Read = std::function<Show()>;

    DetachedReads() = default;
    // Reads still running show nothing.
    ~DetachedReads() { Drop(); }
    DetachedReads(const DetachedReads&) = delete;
    DetachedReads& operator=(const DetachedReads&) = delete;

    // Starts `read` on a worker and returns at once; the reads started before show
    // nothing (one that has not begun yet is skipped).
    void Start(Read read);
    // The same for a read that gives a value and a UI-thread step that shows it.
    template <class ReadValue, class ShowValue>
    void Start(ReadValue read, ShowValue show) {
        Start([read = std::move(read), show = std::move(show)]() -> Show {
            return [show, result = read()]() mutable { show(std::move(result)); };
        });
    }
    // No read started so far shows its result.
    void Drop();
    // The last read started has neither shown its result nor been dropped.
    bool IsPending() const { return m_shared->pending; }

private:
    // Shared with the workers and the results on their way.
    struct Shared {
        // Moved on by every Start and Drop: a read of an older one shows nothing.
        std::atomic<std::uint64_t> generation{0};
        bool pending = false;  // UI thread only
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

}  // namespace varnel
