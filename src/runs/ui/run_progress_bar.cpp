/*
 * Shows a run's progress: Start sets rows 1 to rowCount, shows the bar and starts a 100 ms clock
 * whose ticks copy RunControl's current row into it; Stop halts the clock and hides the bar.
 */
#include "runs/ui/run_progress_bar.h"

#include <algorithm>
#include <climits>

namespace varnel {

RunProgressBar::RunProgressBar(const RunControl& control, QWidget* parent) : QProgressBar(parent), m_control(control) {
    setObjectName(QString::fromUtf8("进度条"));
    m_clock.setObjectName(QString::fromUtf8("时钟进度"));
    m_clock.setInterval(100);
    connect(&m_clock, &QTimer::timeout, this, &RunProgressBar::UpdateRunProgressBar);
    hide();
}

void RunProgressBar::Start(std::size_t rowCount) {
    setRange(1, static_cast<int>(std::clamp<std::size_t>(rowCount, 1, INT_MAX)));
    setValue(1);
    show();
    m_clock.start();
}

void RunProgressBar::Stop() {
    m_clock.stop();
    hide();
}

void RunProgressBar::UpdateRunProgressBar() {
    // Clamped into the range because setValue ignores values outside it; a current row of 0 shows
    // as 1.
    setValue(static_cast<int>(std::clamp<std::int64_t>(m_control.currentRow.load(), minimum(), maximum())));
}

}  // namespace varnel
