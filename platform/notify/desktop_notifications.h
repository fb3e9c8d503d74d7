#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// A button on a notice: the key it answers with and its label.
struct NoticeAction {
    QString key;
    QString label;
};

// What the program asks of the desktop's notification service.
class Notifications {
  public:
    virtual ~Notifications() = default;
    // Shows a notice in place of the last one this object showed, if the desktop still shows it.
    virtual void notify(const QString& summary, const QString& body) = 0;
    // The same with buttons, where the desktop's service shows them; `chosen` gets the key of the
    // one pressed. A later notice takes the buttons away. Without buttons on the desktop it is a
    // plain notice, so whatever the buttons do must also be at hand elsewhere.
    virtual void notifyWithActions(const QString& summary, const QString& body,
                                   const QList<NoticeAction>& actions,
                                   std::function<void(const QString& key)> chosen) {
        (void)actions;
        (void)chosen;
        notify(summary, body);
    }
};

// Notices through the session bus's org.freedesktop.Notifications service. Where the desktop has
// none, or the bus is gone, nothing is shown and nothing waits. The service's capabilities are
// asked once, before the first notice: a body is escaped as markup only for a service that reads
// markup ("body-markup"), another shows the text as it is; buttons go only to a service that
// shows them ("actions"), and such a notice stays until it is answered.
class DesktopNotifications final : public QObject, public Notifications {
    Q_OBJECT
  public:
    DesktopNotifications(QString appName, QString icon, QString desktopEntry,
                         QDBusConnection bus = QDBusConnection::sessionBus());

    void notify(const QString& summary, const QString& body) override;
    void notifyWithActions(const QString& summary, const QString& body,
                           const QList<NoticeAction>& actions,
                           std::function<void(const QString& key)> chosen) override;

    // The service's id of the last notice shown; 0 before the first answer.
    uint lastId() const { return lastId_; }

  Q_SIGNALS:
    // A notice was answered by the service, or failed (for those who wait for it).
    void answered();

  private Q_SLOTS:
    void actionInvoked(uint id, const QString& key);

  private:
    struct Pending {
        QString summary;
        QString body;
        QList<NoticeAction> actions;
        std::function<void(const QString&)> chosen;
    };
    void post(Pending notice);
    void send(Pending notice);

    QDBusConnection bus_;
    QString appName_;
    QString icon_;
    QString desktopEntry_;
    uint lastId_ = 0;
    enum class Markup { Unknown, Asked, Read, Shown };
    Markup markup_ = Markup::Unknown;
    bool actionsShown_ = false;
    // The latest notice asked for while the capabilities are on their way: it replaces any
    // earlier one, as it would on screen.
    Pending pendingNotice_;
    bool pending_ = false;
    // The buttons of the notice on screen: the id they belong to and who hears of a press.
    uint actionId_ = 0;
    std::function<void(const QString&)> chosen_;
};

}  // namespace platform
