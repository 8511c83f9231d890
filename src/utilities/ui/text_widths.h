// The widths controls need to show their texts whole in the font they have, so
// that a layout may narrow them that far and no further, whatever the desktop's
// font and scale. UI thread only.
#pragma once

#include <QString>

class QLineEdit;
class QPushButton;

namespace varnel {

// The width of an edit box that shows `text` whole: the text, the box's margins
// and its frame.
int EditWidthFor(const QLineEdit& edit, const QString& text);
// The edit box is at least as wide as its placeholder text needs.
void FitMinimumWidthToPlaceholder(QLineEdit& edit);
// The width of a push button that shows its text (and icon) whole, without the
// least width a style gives the buttons of a dialog.
int ButtonTextWidth(const QPushButton& button);
// A layout may narrow the button down to ButtonTextWidth.
void LetButtonNarrowToText(QPushButton& button);

}  // namespace varnel
