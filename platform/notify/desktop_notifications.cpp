#include "platform/notify/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace platform {

DesktopNotifications::DesktopNotifications(QString appName, QString icon, QString desktopEntry,
                                           QDBusConnection bus)
    : bus_(std::move(bus)),
      appName_(std::move(appName)),
      icon_(std::move(icon)),
      desktopEntry_(std::move(desktopEntry)) {}

void DesktopNotifications::notify(const QString& summary, const QString& body) {
    if (!bus_.isConnected()) {
        return;
    }
    if (markup_ == Markup::Read || markup_ == Markup::Shown) {
        send(summary, body);
        return;
    }
    pendingSummary_ = summary;
    pendingBody_ = body;
    pending_ = true;
    if (markup_ == Markup::Asked) {
        return;
    }
    markup_ = Markup::Asked;
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    // Asked without waiting: a service that is slow to start must not hold the window.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        w->deleteLater();
        if (reply.isError()) {
            // No service: ask again with the next notice, one may have started by then.
            markup_ = Markup::Unknown;
            pending_ = false;
            Q_EMIT answered();
            return;
        }
        markup_ =
            reply.value().contains(QStringLiteral("body-markup")) ? Markup::Read : Markup::Shown;
        if (std::exchange(pending_, false)) {
            send(pendingSummary_, pendingBody_);
        }
    });
}

void DesktopNotifications::send(const QString& summary, const QString& body) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry_}};
    // A service that reads markup would take a station's or stream's "<" for a tag.
    call << appName_ << lastId_ << icon_ << summary
         << (markup_ == Markup::Read ? body.toHtmlEscaped() : body) << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError()) {
            lastId_ = reply.value();
        }
        w->deleteLater();
        Q_EMIT answered();
    });
}

}  // namespace platform
