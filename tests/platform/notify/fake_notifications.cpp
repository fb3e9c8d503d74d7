#include "tests/platform/notify/fake_notifications.h"

#include <QDBusMessage>

namespace testing_support {

namespace {
const QString kConnection = QStringLiteral("fake-notifications");
}

FakeNotifications::FakeNotifications()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)) {
    serving_ = bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                   QDBusConnection::ExportAllSlots) &&
               bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotifications::~FakeNotifications() {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(kConnection);
}

uint FakeNotifications::Notify(const QString& appName, uint replacesId, const QString& icon,
                               const QString& summary, const QString& body,
                               const QStringList& actions, const QVariantMap& hints, int timeout) {
    notices.push_back({appName, replacesId, icon, summary, body, hints, timeout, actions});
    return replacesId != 0 ? replacesId : nextId_++;
}

void FakeNotifications::pressAction(uint id, const QString& key) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << key;
    bus_.send(signal);
}

QStringList FakeNotifications::GetCapabilities() {
    ++capabilityQuestions;
    return capabilities;
}

}  // namespace testing_support
