#include "platform/notify/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

DesktopNotifications::DesktopNotifications(QString appName, QString icon, QString desktopEntry,
                                           QDBusConnection bus)
    : bus_(std::move(bus)),
      appName_(std::move(appName)),
      icon_(std::move(icon)),
      desktopEntry_(std::move(desktopEntry)) {
    if (bus_.isConnected()) {
        bus_.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                     SLOT(actionInvoked(uint, QString)));
    }
}

void DesktopNotifications::notify(const QString& summary, const QString& body) {
    post(Pending{summary, body, {}, {}});
}

void DesktopNotifications::notifyWithActions(const QString& summary, const QString& body,
                                             const QList<NoticeAction>& actions,
                                             std::function<void(const QString& key)> chosen) {
    post(Pending{summary, body, actions, std::move(chosen)});
}

void DesktopNotifications::post(Pending notice) {
    if (!bus_.isConnected()) {
        return;
    }
    if (markup_ == Markup::Read || markup_ == Markup::Shown) {
        send(std::move(notice));
        return;
    }
    pendingNotice_ = std::move(notice);
    pending_ = true;
    if (markup_ == Markup::Asked) {
        return;
    }
    markup_ = Markup::Asked;
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                            QStringLiteral("GetCapabilities"));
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
        actionsShown_ = reply.value().contains(QStringLiteral("actions"));
        if (std::exchange(pending_, false)) {
            send(std::move(pendingNotice_));
        }
    });
}

void DesktopNotifications::send(Pending notice) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry_}};
    QStringList actions;
    if (actionsShown_) {
        for (const NoticeAction& a : notice.actions) {
            actions << a.key << a.label;
        }
    }
    // This notice replaces the one on screen, and its buttons with it.
    chosen_ = actions.isEmpty() ? nullptr : std::move(notice.chosen);
    actionId_ = 0;
    // A service that reads markup would take a station's or stream's "<" for a tag. A notice
    // with buttons waits for its answer instead of fading away unanswered.
    call << appName_ << lastId_ << icon_ << notice.summary
         << (markup_ == Markup::Read ? notice.body.toHtmlEscaped() : notice.body) << actions
         << hints << (actions.isEmpty() ? -1 : 0);
    const bool withActions = !actions.isEmpty();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, withActions](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                if (!reply.isError()) {
                    lastId_ = reply.value();
                    if (withActions && chosen_) {
                        actionId_ = lastId_;
                    }
                }
                w->deleteLater();
                Q_EMIT answered();
            });
}

void DesktopNotifications::actionInvoked(uint id, const QString& key) {
    if (id == 0 || id != actionId_ || !chosen_) {
        return;
    }
    // Answered once: the service closes the notice.
    actionId_ = 0;
    const auto chosen = std::exchange(chosen_, nullptr);
    chosen(key);
}

}  // namespace platform
