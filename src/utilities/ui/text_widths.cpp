/*
 * Computes pixel widths for edit boxes and push buttons from their own font and style metrics, and
 * sets them as minimum widths.
 */
#include "utilities/ui/text_widths.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace varnel {

int EditWidthFor(const QLineEdit& edit, const QString& text) {
    // The box's least size hint is one widest character with the margins and frame.
    const QFontMetrics metrics = edit.fontMetrics();
    const int chrome = edit.minimumSizeHint().width() - metrics.maxWidth();
    return metrics.horizontalAdvance(text) + chrome;
}

void FitMinimumWidthToPlaceholder(QLineEdit& edit) { edit.setMinimumWidth(EditWidthFor(edit, edit.placeholderText())); }

int ButtonTextWidth(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    // TextShowMnemonic measures the caption with its "&" marks taken out, as the button shows it.
    const int text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text()).width();
    // An icon adds its width plus 4 pixels; without an icon nothing is added.
    const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
    QStyle* style = button.style();
    // The button margin counts once and the frame width twice, one per side.
    return text + icon + style->pixelMetric(QStyle::PM_ButtonMargin, &option, &button) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
}

void LetButtonNarrowToText(QPushButton& button) { button.setMinimumWidth(ButtonTextWidth(button)); }

}  // namespace varnel
