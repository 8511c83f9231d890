/*
 * Builds the stop and pause buttons for the run control and keeps them in step with it. Clicks go
 * straight to RunControl. A 100 ms timer and each stop click call Refresh, which shows the panel
 * only for tasks that can be stopped and sets the pause button from the state.
 */
#include "jobs/ui/control_panel.h"

#include <QHBoxLayout>

#include "utilities/ui/accessible_names.h"

namespace varnel {

ControlPanel::ControlPanel(RunControl& control, QWidget* parent) : QWidget(parent), m_control(control) {
    setObjectName(QString::fromUtf8("控制底板"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_stop = new QPushButton(QString::fromUtf8("停止"), this);
    m_stop->setObjectName(QString::fromUtf8("控制按钮_停止"));
    m_pause = new QPushButton(QString::fromUtf8("暂停"), this);
    m_pause->setObjectName(QString::fromUtf8("控制按钮_暂停"));
    m_pause->setCheckable(true);
    layout->addWidget(m_stop);
    layout->addWidget(m_pause);

    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_control.RequestStop();
        // Refreshed at once, so after a stop the pause button releases without waiting for the
        // timer.
        Refresh();
    });
    // Pressing pauses and releasing resumes. SetPaused ignores a toggle that does not fit the
    // state, such as a pause after a stop.
    connect(m_pause, &QPushButton::toggled, this, [this](bool pressed) { m_control.SetPaused(pressed); });
    m_watch.setInterval(100);
    connect(&m_watch, &QTimer::timeout, this, &ControlPanel::Refresh);
    m_watch.start();
    Refresh();
    NameControlsForAccessibility(this);
}

void ControlPanel::Refresh() {
    const TaskKind kind = m_control.ActiveKind();
    // Previews cannot be stopped, so they show no panel.
    setVisible(kind != TaskKind::None && kind != TaskKind::Preview && kind != TaskKind::AutoPreview);
    // The button follows the state: a new task starts released, whatever the last one left.
    const bool paused = kind != TaskKind::None && m_control.State() == kTaskPaused;
    if (m_pause->isChecked() != paused) {
        // Blocked so that setting the button from the state does not fire toggled and call
        // SetPaused back.
        const QSignalBlocker quiet(m_pause);
        m_pause->setChecked(paused);
    }
}

}  // namespace varnel
