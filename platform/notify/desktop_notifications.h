#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// What the program asks of the desktop's notification service.
class Notifications {
  public:
    virtual ~Notifications() = default;
    // Shows a notice in place of the last one this object showed, if the desktop still shows it.
    virtual void notify(const QString& summary, const QString& body) = 0;
    // A button offered on this object's notices while `offered` says so, where the desktop shows
    // buttons on notices; `invoked` runs when the user presses it on the latest notice.
    virtual void offerAction(const QString& label, std::function<bool()> offered,
                             std::function<void()> invoked) {
        (void)label;
        (void)offered;
        (void)invoked;
    }
};

// Notices through the session bus's org.freedesktop.Notifications service. Where the desktop has
// none, or the bus is gone, nothing is shown and nothing waits. The service's capabilities are
// asked once, before the first notice: a body is escaped as markup only for a service that reads
// markup ("body-markup"); another shows the text as it is.
class DesktopNotifications final : public QObject, public Notifications {
    Q_OBJECT
  public:
    DesktopNotifications(QString appName, QString icon, QString desktopEntry,
                         QDBusConnection bus = QDBusConnection::sessionBus());

    void notify(const QString& summary, const QString& body) override;
    // Offered only where the service lists "actions" among its capabilities; elsewhere the
    // notice shows without it.
    void offerAction(const QString& label, std::function<bool()> offered,
                     std::function<void()> invoked) override;

    // The service's id of the last notice shown; 0 before the first answer.
    uint lastId() const { return lastId_; }

  Q_SIGNALS:
    // A notice was answered by the service, or failed (for those who wait for it).
    void answered();

  private Q_SLOTS:
    void onActionInvoked(uint id, const QString& key);

  private:
    void send(const QString& summary, const QString& body);

    QDBusConnection bus_;
    QString appName_;
    QString icon_;
    QString desktopEntry_;
    uint lastId_ = 0;
    enum class Markup { Unknown, Asked, Read, Shown };
    Markup markup_ = Markup::Unknown;
    bool actions_ = false;  // the service shows buttons
    QString actionLabel_;
    std::function<bool()> actionOffered_;
    std::function<void()> actionInvoked_;
    // The latest notice asked for while the capabilities are on their way: it replaces any
    // earlier one, as it would on screen.
    QString pendingSummary_;
    QString pendingBody_;
    bool pending_ = false;
};

}  // namespace platform
