#include "jobs/work_stop.h"

namespace varnel {

namespace {

thread_local const WorkStopScope* t_scope = nullptr;

}  // namespace

WorkStopScope::WorkStopScope(std::function<bool()> keepGoing) : m_keepGoing(std::move(keepGoing)), m_outer(t_scope) {
    t_scope = this;
}

WorkStopScope::~WorkStopScope() { t_scope = m_outer; }

bool WorkGoesOn() {
    // The innermost scope asks; without one nothing stops the work.
    return t_scope == nullptr || !t_scope->m_keepGoing || t_scope->m_keepGoing();
}

Error StoppedError(std::string path) { return Error{Error::kStopped, "已停止", std::move(path)}; }

}  // namespace varnel
