// Keyboard use of a toolbar's buttons. Qt leaves the buttons a toolbar makes out
// of the Tab order and gives a tool button no key but Space; a user without a
// mouse could then run none of them. MakeToolbarKeyboardUsable puts every button
// in the Tab order (a click still leaves the focus where it was), lets Enter press
// it as Space does, lets Alt+Down do what a press on a split button's arrow does,
// and names a button that shows only an icon after its tip. UI thread only.
#pragma once

#include <QString>

class QToolBar;

namespace varnel {

// Call once the toolbar's buttons exist.
void MakeToolbarKeyboardUsable(QToolBar& toolbar);

// The name a tip gives a button showing only an icon: its first clause, before
// an explanation in brackets, a full stop or a " - ".
QString ToolTipName(const QString& tip);

}  // namespace varnel
