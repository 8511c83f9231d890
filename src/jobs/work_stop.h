// The user's stop as the long work on one file sees it: a read or copy of a large
// file asks between its chunks whether to go on, so that a stop ends it within a
// chunk rather than once the whole file is done. The row loop of a run installs
// the question for its thread (WorkStopScope); where none is, the work goes on.
#pragma once

#include <functional>
#include <string>

#include "utilities/error.h"

namespace varnel {

// While it lives, WorkGoesOn on this thread asks `keepGoing` (which may wait while
// the task is paused). Scopes nest; the outer one is asked again after.
class WorkStopScope {
public:
    explicit WorkStopScope(std::function<bool()> keepGoing);
    ~WorkStopScope();
    WorkStopScope(const WorkStopScope&) = delete;
    WorkStopScope& operator=(const WorkStopScope&) = delete;

private:
    friend bool WorkGoesOn();
    std::function<bool()> m_keepGoing;
    const WorkStopScope* m_outer;
};

// Asked between the chunks of a long read or copy: false once the task was stopped.
bool WorkGoesOn();

// The work on `path` was given up for the user's stop (Error::kStopped).
Error StoppedError(std::string path);
inline bool IsStopped(const Error& error) { return error.code == Error::kStopped; }

}  // namespace varnel
