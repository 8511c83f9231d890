/*
 * Keeps the toolbar flags, emitting flagsChanged only on a real change, and names the controls for
 * screen readers on polish and on show.
 */
#include "runs/ui/task_panel.h"

#include <QEvent>

#include "utilities/ui/accessible_names.h"

namespace varnel {

TaskPanel::TaskPanel(QWidget* parent) : QWidget(parent) {}

void TaskPanel::SetFlags(std::string flags) {
    if (flags == m_flags) return;
    m_flags = std::move(flags);
    emit flagsChanged();
}

bool TaskPanel::event(QEvent* event) {
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show) NameControlsForAccessibility(this);
    return QWidget::event(event);
}

}  // namespace varnel
