#include "utilities/ui/toolbar_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QToolButton>

namespace varnel {

namespace {

// The arrow of a split button, where a press runs its second command or opens
// its menu.
QRect ArrowRect(const QToolButton& button) {
    QStyleOptionToolButton option;
    option.initFrom(&button);
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
    option.toolButtonStyle = button.toolButtonStyle();
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    return button.style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, &button);
}

// A left press and release on the arrow: whatever the button and its owner do for
// that press (a second command, a menu prepared and opened) happens as it would.
void PressArrow(QToolButton& button) {
    const QPointF at = ArrowRect(button).center();
    const QPointF global = button.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &release);
}

class ToolbarKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = qobject_cast<QToolButton*>(watched);
        if (button == nullptr || event->type() != QEvent::KeyPress || !button->isEnabled()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            button->click();
            return true;
        }
        if (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier &&
            button->popupMode() == QToolButton::MenuButtonPopup) {
            PressArrow(*button);
            return true;
        }
        return false;
    }
};

}  // namespace

QString ToolTipName(const QString& tip) {
    qsizetype end = tip.size();
    for (const QString& mark :
         {QStringLiteral("("), QStringLiteral("（"), QStringLiteral("。"), QStringLiteral(" - ")}) {
        const qsizetype at = tip.indexOf(mark);
        if (at > 0 && at < end) end = at;
    }
    return tip.left(end).trimmed();
}

void MakeToolbarKeyboardUsable(QToolBar& toolbar) {
    auto* keys = new ToolbarKeys(&toolbar);
    for (QToolButton* button : toolbar.findChildren<QToolButton*>()) {
        // Qt's overflow button, shown only while the toolbar is too narrow, is left as Qt makes it.
        if (button->objectName() == QLatin1String("qt_toolbar_ext_button")) continue;
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(keys);
        const bool iconOnly = button->toolButtonStyle() == Qt::ToolButtonIconOnly || button->text().isEmpty();
        if (iconOnly && button->accessibleName().isEmpty()) button->setAccessibleName(ToolTipName(button->toolTip()));
    }
}

}  // namespace varnel
