#include "utilities/ui/escape_closes.h"

#include <QKeyEvent>
#include <QWidget>

namespace varnel {

namespace {

// Watches the window's own key presses: those its controls left unused come up to
// it.
class EscapeCloser final : public QObject {
public:
    explicit EscapeCloser(QWidget& window) : QObject(&window), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_window || event->type() != QEvent::KeyPress) return false;
        if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) return false;
        m_window.close();
        return true;
    }

private:
    QWidget& m_window;
};

}  // namespace

void CloseOnEscape(QWidget& window) { window.installEventFilter(new EscapeCloser(window)); }

}  // namespace varnel
