#include "platform/notify/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace platform {

namespace {
constexpr const char* kActionKey = "zorvita-action";
}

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
        actions_ = reply.value().contains(QStringLiteral("actions"));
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
    QStringList actions;
    if (actions_ && actionInvoked_ && actionOffered_()) {
        actions << QString::fromLatin1(kActionKey) << actionLabel_;
    }
    call << appName_ << lastId_ << icon_ << summary
         << (markup_ == Markup::Read ? body.toHtmlEscaped() : body) << actions << hints << -1;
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

void DesktopNotifications::offerAction(const QString& label, std::function<bool()> offered,
                                       std::function<void()> invoked) {
    if (!actionInvoked_ && bus_.isConnected()) {
        // Any sender: the service's signal comes from its unique name.
        bus_.connect(QString(), QStringLiteral("/org/freedesktop/Notifications"),
                     QStringLiteral("org.freedesktop.Notifications"),
                     QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    }
    actionLabel_ = label;
    actionOffered_ = std::move(offered);
    actionInvoked_ = std::move(invoked);
}

void DesktopNotifications::onActionInvoked(uint id, const QString& key) {
    // Other programs' notices send this signal too.
    if (id != 0 && id == lastId_ && key == QLatin1String(kActionKey) && actionInvoked_) {
        actionInvoked_();
    }
}

}  // namespace platform
