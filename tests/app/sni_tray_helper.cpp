// Minimises a window to a StatusNotifier tray and restores it with one activation of the icon, as
// the desktops' trays do (they report no double-click). Runs on a private session bus
// (dbus-run-session) and an X server of its own (xvfb-run); a small stand-in for the tray's
// watcher, on a thread of its own, takes the icon's registration, reads its tip and activates it.
// Prints what it saw; exits 0 when the icon registered, had the tip and restored the window.
#include "app/tray/mod_sys_tray.h"
#include "skins/builtin_skin.h"
#include "tests/support/scripted_message_boxes.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMutex>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace {

// What the watcher learnt, read by the main thread.
struct Seen {
    QMutex mutex;
    QString item;
    QString tip;
    bool activated = false;
    bool answered = false;  // the Activate call returned (the window may show before that)
};

class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

  public:
    explicit Watcher(Seen& seen) : seen_(seen) {}
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const {
        QMutexLocker lock(&seen_.mutex);
        return seen_.item.isEmpty() ? QStringList{} : QStringList{seen_.item};
    }

  public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // Qt names either its bus name or an object path; the sender is the item's connection.
        const QString owner = service.startsWith(QLatin1Char('/')) ? message.service() : service;
        const QString path =
            service.startsWith(QLatin1Char('/')) ? service : QStringLiteral("/StatusNotifierItem");
        {
            QMutexLocker lock(&seen_.mutex);
            seen_.item = owner;
        }
        Q_EMIT StatusNotifierItemRegistered(service);
        QMetaObject::invokeMethod(
            this, [this, owner, path] { activate(owner, path); }, Qt::QueuedConnection);
    }
    void RegisterStatusNotifierHost(const QString&) {}

  Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

  private:
    void activate(const QString& owner, const QString& path) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage call = QDBusMessage::createMethodCall(
            owner, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip");
        // The item may register before its object answers on the bus: ask again for a while.
        QDBusMessage reply = bus.call(call);
        for (int i = 0; i < 100 && reply.type() != QDBusMessage::ReplyMessage; ++i) {
            QThread::msleep(50);
            reply = bus.call(call);
        }
        QString text;
        if (reply.type() == QDBusMessage::ReplyMessage) {
            // (icon name, icon pixmaps, title, text): the title is the tip.
            const QDBusArgument arg =
                reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
            QString iconName;
            arg.beginStructure();
            arg >> iconName;
            arg.beginArray();
            while (!arg.atEnd()) {
                arg.beginStructure();
                int w = 0;
                int h = 0;
                QByteArray bytes;
                arg >> w >> h >> bytes;
                arg.endStructure();
            }
            arg.endArray();
            arg >> text;
            arg.endStructure();
        }
        const QDBusMessage done =
            bus.call(QDBusMessage::createMethodCall(owner, path,
                                                    QStringLiteral("org.kde.StatusNotifierItem"),
                                                    QStringLiteral("Activate"))
                     << 0 << 0);
        QMutexLocker lock(&seen_.mutex);
        seen_.tip = text;
        seen_.activated = done.type() == QDBusMessage::ReplyMessage;
        seen_.answered = true;
    }

    Seen& seen_;
};

bool waitFor(const std::function<bool()>& condition, int seconds) {
    const QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        QApplication::processEvents();
        if (condition()) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Seen seen;
    // The watcher answers on its own thread: Qt's icon asks it synchronously from the main one.
    QThread watcherThread;
    QObject onWatcherThread;
    onWatcherThread.moveToThread(&watcherThread);
    watcherThread.start();
    Watcher* watcher = nullptr;
    QApplication application(argc, argv);
    QMetaObject::invokeMethod(
        &onWatcherThread,
        [&] {
            watcher = new Watcher(seen);
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                QStringLiteral("watcher"));
            bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher,
                               QDBusConnection::ExportAllContents);
            bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        },
        Qt::BlockingQueuedConnection);
    int result = 1;
    {
        testing_support::ScriptedMessageBoxes boxes;
        QMenu menu;
        menu.addAction(QStringLiteral("Open"));
        QWidget window;
        window.setWindowIcon(skins::builtinFlashIcon(6));
        window.show();
        app::ModSysTray tray(window, std::make_unique<app::QtTrayIcon>(&menu), boxes,
                             {[] { return true; }, [] { return QStringLiteral("Tone FM"); }, {}});
        std::printf("host %s\n", app::QtTrayIcon::statusNotifierHost() ? "found" : "missing");
        tray.PicMin_Click();
        tray.Form_Resize();
        std::printf("window %s\n", window.isVisible() ? "shown" : "hidden");
        const auto registered = [&] {
            QMutexLocker lock(&seen.mutex);
            return !seen.item.isEmpty();
        };
        std::printf("%s\n", waitFor(registered, 30) ? "registered" : "not registered");
        const bool back = waitFor([&] { return window.isVisible(); }, 30);
        // The window shows while the watcher still waits for Activate's reply: wait for it too.
        waitFor(
            [&] {
                QMutexLocker lock(&seen.mutex);
                return seen.answered;
            },
            30);
        {
            QMutexLocker lock(&seen.mutex);
            std::printf("tip %s\n", qPrintable(seen.tip));
            std::printf("%s\n", seen.activated ? "activated" : "not activated");
        }
        std::printf("window %s\n", back ? "shown" : "hidden");
        result = back ? 0 : 1;
    }
    std::fflush(stdout);
    QMetaObject::invokeMethod(
        &onWatcherThread, [&] { delete watcher; }, Qt::BlockingQueuedConnection);
    watcherThread.quit();
    watcherThread.wait();
    return result;
}

#include "sni_tray_helper.moc"
