#include "naming/ui/panel_controls.h"

#include <QPainter>

#include "naming/ui/meta_symbol_menu.h"
#include "utilities/ui/readable_colours.h"

namespace varnel {

namespace {

// An edit box framed in a colour of the palette that stands out against both the
// box and the window, so the mark follows a dark or a light desktop palette (and
// dims with the box when it is disabled).
class MetaLineEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLineEdit::paintEvent(event);
        QPainter painter(this);
        const QColor mark = FrameMarkColour(palette(), isEnabled() ? QPalette::Active : QPalette::Disabled);
        // Four bars of one pixel along the edges: whole pixels at any scale factor.
        const int w = width();
        const int h = height();
        painter.fillRect(0, 0, w, 1, mark);
        painter.fillRect(0, h - 1, w, 1, mark);
        painter.fillRect(0, 0, 1, h, mark);
        painter.fillRect(w - 1, 0, 1, h, mark);
    }
};

}  // namespace

QLineEdit* MakeMetaBox(QWidget* parent, const char* name, MetaSymbolMenu* metaMenu) {
    auto* box = Named(new MetaLineEdit(parent), name);
    if (metaMenu != nullptr) metaMenu->AcceptMetaSymbols(box);
    return box;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption) {
    return Named(new QCheckBox(Utf8(caption), parent), name);
}

QComboBox* MakeCombo(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* combo = Named(new QComboBox(parent), name);
    for (const char* item : items) combo->addItem(Utf8(item));
    return combo;
}

}  // namespace varnel
