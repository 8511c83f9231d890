// Checks that a window shows its texts whole: every visible control that carries
// text (labels, buttons, check boxes, combo boxes, edit boxes with a text or a
// placeholder) is at least as wide as that text needs and lies inside its parent
// and its window; and the contrast of a control's text against its background.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "utilities/ui/readable_colours.h"
#include "utilities/ui/text_widths.h"

namespace varnel::testing {

// A problem found in a window: which control, and what is wrong.
struct FitProblem {
    std::string control;
    std::string what;
};

inline std::string Describe(const QWidget* widget) {
    std::string name = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) name += " '" + widget->objectName().toStdString() + "'";
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) text = combo->currentText();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    if (!text.isEmpty()) name += " \"" + text.left(40).toStdString() + "\"";
    return name;
}

// The width the control's text needs, 0 for a control that carries none (or
// whose text may scroll or elide by design).
inline int TextWidthNeed(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->text().isEmpty() || label->wordWrap() || label->pixmap().cacheKey() != 0) return 0;
        return label->minimumSizeHint().width();
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(&widget)) {
        if (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return 0;
        return tool->minimumSizeHint().width();
    }
    if (const auto* push = qobject_cast<const QPushButton*>(&widget)) {
        // The least width a style gives the buttons of a dialog is a look, no need
        // of the text.
        return push->text().isEmpty() ? 0 : ButtonTextWidth(*push);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text().isEmpty() ? 0 : button->minimumSizeHint().width();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        return combo->count() == 0 && combo->placeholderText().isEmpty() ? 0 : combo->minimumSizeHint().width();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
        if (text.isEmpty() || edit->echoMode() != QLineEdit::Normal) return 0;
        // The text with the box's own margins and frame, up to a usual box's width:
        // a longer text scrolls in its box by design.
        return std::min(EditWidthFor(*edit, text), edit->sizeHint().width());
    }
    return 0;
}

// Whether the widget is a scrolled area's content (which may be larger than its
// viewport by design).
inline bool InsideScrolledContent(const QWidget& widget) {
    for (const QWidget* up = widget.parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(up) != nullptr) return true;
        if (up->isWindow()) break;
    }
    return false;
}

// Every problem of `window` as it is shown now.
inline std::vector<FitProblem> TextFitProblems(QWidget& window) {
    std::vector<FitProblem> problems;
    const QRect windowRect = window.rect();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != &window || qobject_cast<QMenu*>(widget) != nullptr) continue;
        if (InsideScrolledContent(*widget)) continue;
        const int need = TextWidthNeed(*widget);
        if (need == 0) continue;
        if (widget->width() < need) {
            problems.push_back({Describe(widget),
                                "width " + std::to_string(widget->width()) + " < text's need " + std::to_string(need)});
        }
        const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        if (!windowRect.contains(inWindow)) {
            problems.push_back({Describe(widget), "runs past the window's edge"});
        }
        const QWidget* parent = widget->parentWidget();
        if (parent != nullptr && !parent->isWindow() && !parent->rect().contains(widget->geometry())) {
            problems.push_back({Describe(widget), "runs past its parent " + Describe(parent)});
        }
    }
    return problems;
}

// The contrast of the widget's text against its background as the palette it is
// drawn with gives them; 1 (unreadable) when a style sheet sets colours of its
// own, which no palette follows.
inline double TextContrast(const QWidget& widget) {
    for (const QWidget* up = &widget; up != nullptr; up = up->parentWidget()) {
        if (!up->styleSheet().isEmpty()) return 1;
    }
    const QPalette::ColorGroup group = widget.isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QPalette& palette = widget.palette();
    // A scrolled box draws its text on its viewport, in the text and base colours.
    const bool box = qobject_cast<const QAbstractScrollArea*>(&widget) != nullptr;
    return ContrastRatio(palette.color(group, box ? QPalette::Text : widget.foregroundRole()),
                         palette.color(group, box ? QPalette::Base : widget.backgroundRole()));
}

}  // namespace varnel::testing
