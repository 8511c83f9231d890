// Esc closes a window made of a plain widget, as it closes every dialog: a
// QDialog leaves on Esc by itself, a widget shown as a window does not. UI thread
// only.
#pragma once

class QWidget;

namespace varnel {

// From now on Esc pressed in `window` closes it as its close box does (its
// closeEvent runs and may keep it open). A control that takes Esc for itself (an
// editor open in a table, an open list) keeps it: only an Esc no control in the
// window used reaches the window.
void CloseOnEscape(QWidget& window);

}  // namespace varnel
