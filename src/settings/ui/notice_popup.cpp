/*
 * Shows sliding notice popups one at a time on the UI thread. ShowNoticePopup moves calls from
 * other threads onto the event loop. The host then either queues the notice, while the current
 * popup is still sliding in, or finishes the current one at once and builds a new popup. Each
 * popup steps on a timer through SlidingIn, Shown, SlidingOut and Closed. Reaching its resting
 * corner starts the auto-close timer and emits slidIn, upon which the host picks the next axis and
 * shows the next waiting notice. Finish emits finished, queues onClosed and deletes the popup
 * later.
 */
#include "settings/ui/notice_popup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRandomGenerator>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include <algorithm>
#include <deque>
#include <utility>

#include "jobs/user_notifier.h"
#include "platform/shell_open.h"
#include "settings/ui/font_text_metrics.h"
#include "utilities/ui/accessible_names.h"
#include "utilities/utf8_text.h"

namespace varnel {

namespace {

// Each tick moves the popup by slideInStep or slideOutStep pixels.
constexpr int kSlideIntervalMs = 10;
// Room for the window frame when the text is wrapped at the screen's width.
constexpr int kFrameAllowance = 20;
// Below the links when there are any.
constexpr int kLinkStripMargin = 15;

// Keeps the one popup, the slide axis and the notices waiting for their turn.
class NoticePopupHost final : public QObject {
public:
    // The host is created on first use as a child of the application object.
    static NoticePopupHost& Instance() {
        static auto* host = new NoticePopupHost(qApp);
        return *host;
    }

    void Show(NoticePopupParams params, QWidget* owner) {
        NormaliseNoticeParams(params);
        // A popup still sliding in is never interrupted; the new notice waits until that popup has
        // slid in or is gone.
        if (m_current != nullptr && m_current->CurrentPhase() == NoticePopup::Phase::SlidingIn) {
            m_waiting.push_back({std::move(params), owner});
            return;
        }
        // A popup that is shown or sliding out is dropped at once, without its slide-out.
        if (m_current != nullptr) m_current->Finish();
        if (owner == nullptr) owner = m_defaultOwner;
        // The popup reads the host's axis through this lambda when it starts and again when it
        // begins to slide out.
        auto* popup = new NoticePopup(std::move(params), owner, [this] { return m_horizontal; });
        m_current = popup;
        connect(popup, &NoticePopup::slidIn, this, [this, popup] { OnSlidIn(popup); });
        // The pointer is cleared only while this popup is still current, since a newer popup may
        // already have taken its place.
        connect(popup, &NoticePopup::finished, this, [this, popup] {
            if (m_current == popup) m_current = nullptr;
        });
        // A popup that goes with its owner while sliding in leaves waiting notices.
        connect(popup, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, [this] { ShowNextWaiting(); }); });
    }

    void SetDefaultOwner(QWidget* owner) { m_defaultOwner = owner; }
    NoticePopup* Current() const { return m_current; }

private:
    using QObject::QObject;

    struct Waiting {
        NoticePopupParams params;
        QPointer<QWidget> owner;
    };

    void OnSlidIn(NoticePopup* popup) {
        // The axis changes only once a popup has fully slid in. Because RequestClose reads the
        // axis again, in mode 2 that popup then slides out along the other axis.
        m_horizontal =
            NextNoticeSlideAxis(m_horizontal, popup->SlideMode(), QRandomGenerator::global()->bounded(2) == 1);
        ShowNextWaiting();
    }

    void ShowNextWaiting() {
        if (m_waiting.empty()) return;
        // This is also reached from the destroyed handler, so it checks again that no popup is
        // sliding in.
        if (m_current != nullptr && m_current->CurrentPhase() == NoticePopup::Phase::SlidingIn) {
            return;
        }
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        Show(std::move(next.params), next.owner);
    }

    QPointer<NoticePopup> m_current;
    QPointer<QWidget> m_defaultOwner;
    std::deque<Waiting> m_waiting;
    bool m_horizontal = false;
};

bool OnUiThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

WindowRect AreaFor(QWidget* owner) {
    const QScreen* screen = owner != nullptr ? owner->screen() : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {0, 0, 800, 600};
    const QRect area = screen->availableGeometry();
    return {area.x(), area.y(), area.width(), area.height()};
}

}  // namespace

void SetNoticeDefaultOwner(QWidget* window) { NoticePopupHost::Instance().SetDefaultOwner(window); }

void ShowNoticePopup(NoticePopupParams params, QWidget* owner) {
    if (!OnUiThread()) {
        // The owner is guarded, so one destroyed before the queued call runs arrives as null and
        // the default owner is used instead.
        QPointer<QWidget> guardedOwner = owner;
        QMetaObject::invokeMethod(
            qApp,
            [params = std::move(params), guardedOwner]() mutable {
                NoticePopupHost::Instance().Show(std::move(params), guardedOwner);
            },
            Qt::QueuedConnection);
        return;
    }
    NoticePopupHost::Instance().Show(std::move(params), owner);
}

NoticePopup* CurrentNoticePopup() { return NoticePopupHost::Instance().Current(); }

NoticePopup::NoticePopup(NoticePopupParams params, QWidget* owner, std::function<bool()> slideAxis)
    : QWidget(owner, Qt::Tool), m_params(std::move(params)), m_slideAxis(std::move(slideAxis)) {
    setObjectName(QStringLiteral("NoticePopup"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QString::fromUtf8(m_params.title));
    Qt::WindowFlags flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (!m_params.hideControlBox) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (m_params.alwaysOnTop) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    if (m_params.modal) setWindowModality(Qt::ApplicationModal);

    m_slideTimer.setInterval(kSlideIntervalMs);
    connect(&m_slideTimer, &QTimer::timeout, this, &NoticePopup::Step);
    m_autoCloseTimer.setSingleShot(true);
    connect(&m_autoCloseTimer, &QTimer::timeout, this, &NoticePopup::RequestClose);

    // The contents are built first because NoticeSlideStart needs the final size. The popup is
    // then placed just outside the area before it is shown.
    BuildContents(owner);
    m_horizontal = m_slideAxis();
    const WindowRect start = NoticeSlideStart(m_area, width(), height(), m_horizontal);
    move(start.x, start.y);
    show();
    m_slideTimer.start();
}

void NoticePopup::BuildContents(QWidget* owner) {
    m_area = AreaFor(owner);
    const TextMetrics metrics = TextMetricsOf(font());

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QString::fromUtf8("编辑框"));
    m_text->setAccessibleName(QString::fromUtf8(m_params.title));
    m_text->setReadOnly(true);
    // CR LF becomes LF, giving the edit one break per line.
    m_text->setPlainText(QString::fromUtf8(m_params.message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The edit's frame and margins come on top of the measured text.
    const int chrome = 2 * m_text->frameWidth() + 2 * static_cast<int>(m_text->document()->documentMargin()) +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The width is kept at least 1 for areas narrower than the allowance plus chrome. For example,
    // a 1920-pixel area with 30 pixels of chrome wraps the text at 1870.
    const int maxTextWidth = std::max(1, m_area.width - kFrameAllowance - chrome);
    const TextBlockSize measured = MeasureNoticeText(m_params.message, m_params.title, maxTextWidth, metrics);
    int textWidth = measured.width + chrome;
    int textHeight = measured.height + chrome;

    std::vector<int> linkWidths;
    std::vector<QLabel*> labels;
    int linkHeight = metrics.lineHeight;
    for (std::size_t i = 0; i < m_params.links.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromUtf8("链接"));
        label->setProperty("number", number);
        label->setTextFormat(Qt::RichText);
        label->setText(
            QStringLiteral("<a href=\"#\">%1</a>").arg(QString::fromUtf8(m_params.links[i].caption).toHtmlEscaped()));
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(label, &QLabel::linkActivated, this, [this, number] { ActivateLink(number); });
        // Each link takes the wider of its GBK estimate and its label's size hint.
        const int width = std::max(static_cast<int>(GbkWidth(m_params.links[i].caption)) * metrics.unitWidth,
                                   label->sizeHint().width());
        linkHeight = std::max(linkHeight, label->sizeHint().height());
        linkWidths.push_back(width);
        labels.push_back(label);
    }
    // The links may widen the text box, and the popup then takes that width.
    const NoticeLinkPlacement placement = LayOutNoticeLinks(linkWidths, linkHeight, textWidth);
    textWidth = placement.textWidth;
    m_linksHeight = labels.empty() ? 0 : placement.stripHeight + kLinkStripMargin;
    // Taller than the area: the text box gives way and scrolls.
    const int clientHeight = std::min(textHeight + m_linksHeight, m_area.height);
    // For example, a 700-pixel text with 60 pixels of links and margin in a 600-pixel area gives a
    // 600-pixel client and a 540-pixel text box.
    textHeight = std::max(0, clientHeight - m_linksHeight);

    m_text->setGeometry(0, 0, textWidth, textHeight);
    if (!labels.empty()) {
        m_linkStrip = new QWidget(this);
        m_linkStrip->setObjectName(QString::fromUtf8("外形框"));
        m_linkStrip->setGeometry(0, textHeight, textWidth, placement.stripHeight);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const WindowRect& r = placement.labels[i];
            labels[i]->setParent(m_linkStrip);
            labels[i]->setGeometry(r.x, r.y, r.width, r.height);
            labels[i]->show();
        }
    }
    setFixedSize(textWidth, clientHeight);
    NameControlsForAccessibility(this);
}

// Subtracts the frame's extra size from the area. A 1000-pixel client in a 1000-pixel area with a
// frame 10 pixels wider shrinks to 990; a popup that already fits is left alone.
void NoticePopup::FitFrameToArea() {
    const QRect frame = frameGeometry();
    const int maxWidth = m_area.width - (frame.width() - width());
    const int maxHeight = m_area.height - (frame.height() - height());
    if (width() <= maxWidth && height() <= maxHeight) return;
    const int w = std::max(1, std::min(width(), maxWidth));
    const int h = std::max(1, std::min(height(), maxHeight));
    const int textHeight = std::max(0, h - m_linksHeight);
    m_text->setGeometry(0, 0, w, textHeight);
    if (m_linkStrip != nullptr) {
        // The strip keeps its height and follows the shortened text box.
        m_linkStrip->setGeometry(0, textHeight, w, m_linkStrip->height());
    }
    setFixedSize(w, h);
}

std::optional<int> NoticePopup::AutoCloseInterval() const {
    return NoticeAutoCloseInterval(m_params.autoCloseMs, ShownText().toStdString());
}

QString NoticePopup::ShownText() const { return m_text->toPlainText(); }

WindowRect NoticePopup::Place() const {
    const QRect frame = frameGeometry();
    return {frame.x(), frame.y(), frame.width(), frame.height()};
}

void NoticePopup::MoveTo(WindowRect place) { move(place.x, place.y); }

void NoticePopup::KeepResting() {
    // Only a resting popup is held in place; during a slide, the moves come from the timer.
    if (m_phase != Phase::Shown) return;
    const WindowRect place = Place();
    const bool inside = place.x >= m_area.x && place.y >= m_area.y &&
                        place.x + place.width <= m_area.x + m_area.width &&
                        place.y + place.height <= m_area.y + m_area.height;
    // After a move or resize puts the popup partly outside the area, it is fitted and moved back
    // to the corner.
    if (inside) return;
    FitFrameToArea();
    const WindowRect fitted = Place();
    MoveTo(NoticeRestingPlace(m_area, fitted.width, fitted.height));
}

void NoticePopup::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    KeepResting();
}

void NoticePopup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    KeepResting();
}

void NoticePopup::Step() {
    if (m_phase == Phase::SlidingIn) {
        FitFrameToArea();
        const NoticeSlideStep step = NoticeSlideIn(m_area, Place(), m_params.slideInStep, m_horizontal);
        MoveTo(step.place);
        if (!step.done) return;
        m_slideTimer.stop();
        // Shown is set before slidIn is emitted, so the host's ShowNextWaiting no longer sees a
        // popup sliding in.
        m_phase = Phase::Shown;
        if (const std::optional<int> interval = AutoCloseInterval()) {
            m_autoCloseTimer.start(*interval);
        }
        emit slidIn();
        return;
    }
    if (m_phase == Phase::SlidingOut) {
        const NoticeSlideStep step = NoticeSlideOut(m_area, Place(), m_params.slideOutStep, m_horizontal);
        MoveTo(step.place);
        if (step.done) Finish();
    }
}

void NoticePopup::ActivateLink(int number) {
    // Clicks after the popup is closed, and numbers outside 1 to the link count, are ignored.
    if (m_phase == Phase::Closed || number < 1 || number > static_cast<int>(m_params.links.size())) {
        return;
    }
    const NoticeLink& link = m_params.links[static_cast<std::size_t>(number) - 1];
    // An address wins over the routine, so a link with a hint never runs its callback. A failed
    // open is reported in a tray notice.
    if (!link.hint.empty()) {
        if (auto opened = OpenWithShell(link.hint); !opened) {
            ShowTrayNotice("无法打开链接：" + link.hint + "\r\n" + opened.error().message);
        }
    } else if (link.callback) {
        // After the click has been handled, on the UI thread, whatever becomes of
        // the popup meanwhile.
        QTimer::singleShot(0, qApp,
                           [callback = link.callback, argument = link.callbackArgument] { callback(argument); });
    }
    // onClosed receives the last clicked link; with closeOnLinkClick off, a later click replaces
    // it.
    m_result = number;
    if (m_params.closeOnLinkClick) RequestClose();
}

void NoticePopup::RequestClose() {
    // Ignored while sliding in, sliding out or closed, so a second close request starts no second
    // slide.
    if (m_phase != Phase::Shown) return;
    m_autoCloseTimer.stop();
    m_phase = Phase::SlidingOut;
    m_horizontal = m_slideAxis();
    m_slideTimer.start();
}

void NoticePopup::Finish() {
    // Repeated calls do nothing; the host calls this to drop a popup without its slide-out.
    if (m_phase == Phase::Closed) return;
    m_phase = Phase::Closed;
    m_slideTimer.stop();
    m_autoCloseTimer.stop();
    hide();
    // finished reaches the host first; onClosed runs later from the event loop, after the popup is
    // hidden.
    emit finished(m_result);
    if (m_params.onClosed) {
        QTimer::singleShot(0, qApp, [onClosed = m_params.onClosed, result = m_result] { onClosed(result); });
    }
    deleteLater();
}

void NoticePopup::closeEvent(QCloseEvent* event) {
    if (m_phase == Phase::Closed) {
        event->accept();
        return;
    }
    // A system close request becomes a slide-out; the window accepts closing only once Finish has
    // run.
    event->ignore();
    RequestClose();
}

void NoticePopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !m_params.disableEscClose) {
        RequestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace varnel
