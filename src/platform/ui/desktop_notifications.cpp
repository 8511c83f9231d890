/*
 * Sends notices to the freedesktop notification service on the session bus, one call at a time.
 * Show first asks once for body-markup support, then calls Notify, or keeps only the newest
 * request in m_next while a call is unanswered. Each answer stores the id the service gave, so the
 * next Notify replaces that notification. It then sends the kept request or, if Hide came
 * meanwhile, closes it. Hide drops any kept request while a call is pending, and otherwise closes
 * the last id.
 */
#include "platform/ui/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QIcon>
#include <QVariantMap>

#include <utility>

namespace varnel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCapabilityTimeoutMs = 500;

QDBusMessage Call(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

}  // namespace

QDBusMessage NotifyMessage(uint replacesId, const QString& title, const QString& text, int displayMs) {
    QString icon = QGuiApplication::windowIcon().name();
    if (icon.isEmpty()) icon = QString::fromUtf8(kFallbackNotificationIcon);
    QVariantMap hints;
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty()) {
        hints.insert(QStringLiteral("desktop-entry"), entry);
    }
    QDBusMessage message = Call(QStringLiteral("Notify"));
    // The arguments follow the order of the Notify method: app name, id to replace, icon, summary,
    // body, actions (none here), hints, expire time-out in milliseconds.
    message << QCoreApplication::applicationName() << replacesId << icon << title << text << QStringList() << hints
            << displayMs;
    return message;
}

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {}

bool DesktopNotifications::Available() const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    if (bus.interface()->isServiceRegistered(kService)) return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

void DesktopNotifications::Show(const QString& title, const QString& text, int displayMs) {
    if (m_markup < 0) {
        // Asked until answered: a service that reads markup would take "<" in a file name for a tag.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(Call(QStringLiteral("GetCapabilities")),
                                                                      QDBus::Block, kCapabilityTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            m_markup = reply.arguments().front().toStringList().contains(QStringLiteral("body-markup"));
        }
    }
    // While support is unknown (-1, after a failed or timed-out query) the text goes unescaped.
    const QString body = m_markup == 1 ? text.toHtmlEscaped() : text;
    if (m_pending) {
        // A later Show overrides an earlier Hide: the newest notice wins once the pending call is
        // answered.
        m_next = Request{title, body, displayMs};
        m_hideWhenAnswered = false;
        return;
    }
    Notify(title, body, displayMs);
}

void DesktopNotifications::Notify(const QString& title, const QString& text, int displayMs) {
    m_pending = true;
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(NotifyMessage(m_id, title, text, displayMs)), this);
    // The watcher is parented to this, so it goes with the object if never answered; deleteLater
    // frees it once the handler has run.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        m_pending = false;
        // A failed reply keeps the old id, so the next notice still replaces the one shown before.
        if (reply.isValid()) m_id = reply.value();
        if (m_next) {
            const Request next = *std::exchange(m_next, std::nullopt);
            Notify(next.title, next.text, next.displayMs);
        } else if (std::exchange(m_hideWhenAnswered, false)) {
            Hide();
        }
    });
}

void DesktopNotifications::Hide() {
    if (m_pending) {
        m_next.reset();
        m_hideWhenAnswered = true;
        return;
    }
    // Nothing shown, or already closed: no call goes out.
    if (m_id == 0) return;
    Close(m_id);
    m_id = 0;
}

void DesktopNotifications::Close(uint id) {
    QDBusMessage message = Call(QStringLiteral("CloseNotification"));
    message << id;
    QDBusConnection::sessionBus().asyncCall(message);
}

}  // namespace varnel
