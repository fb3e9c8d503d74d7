// Desktop notices against a notification service on a private session bus.
#include "platform/notify/desktop_notifications.h"
#include "tests/platform/notify/fake_notifications.h"

#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using platform::DesktopNotifications;

TEST(DesktopNotificationsTest, WithoutAServiceNothingIsShownAndNothingWaits) {
    // A desktop whose notification service the private bus can start has no "without".
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    if (QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(
            service)) {
        GTEST_SKIP() << "this machine's bus can start a notification service";
    }
    DesktopNotifications n(QStringLiteral("Zorvita"), QStringLiteral("zorvita"),
                           QStringLiteral("zorvita"));
    QSignalSpy answered(&n, &DesktopNotifications::answered);
    n.notify(QStringLiteral("Evening Raga - Live"), QStringLiteral("Tone One"));
    ASSERT_TRUE(answered.wait(20000));
    EXPECT_EQ(n.lastId(), 0u);
}

TEST(DesktopNotificationsTest, ANoticeCarriesTheProgramAndReplacesTheOneBefore) {
    testing_support::FakeNotifications service;
    ASSERT_TRUE(service.serving());
    DesktopNotifications n(QStringLiteral("Zorvita"), QStringLiteral("zorvita"),
                           QStringLiteral("zorvita"));
    QSignalSpy answered(&n, &DesktopNotifications::answered);

    n.notify(QStringLiteral("Evening Raga - Live"), QStringLiteral("Tone <One> & \"Co\""));
    ASSERT_TRUE(answered.wait(20000));
    ASSERT_EQ(service.notices.size(), 1u);
    const testing_support::Notice& first = service.notices[0];
    EXPECT_EQ(first.appName, QStringLiteral("Zorvita"));
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.icon, QStringLiteral("zorvita"));
    EXPECT_EQ(first.summary, QStringLiteral("Evening Raga - Live"));
    // A service that reads markup shows the station's name as it is.
    EXPECT_EQ(first.body, QStringLiteral("Tone &lt;One&gt; &amp; &quot;Co&quot;"));
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("zorvita"));
    EXPECT_EQ(first.timeout, -1);
    EXPECT_EQ(n.lastId(), 41u);

    n.notify(QStringLiteral("Night Flute"), QStringLiteral("Tone One"));
    ASSERT_TRUE(answered.wait(20000));
    ASSERT_EQ(service.notices.size(), 2u);
    EXPECT_EQ(service.notices[1].replacesId, 41u);
    EXPECT_EQ(service.notices[1].summary, QStringLiteral("Night Flute"));
}

// A service without "body-markup" shows the body as it is: escaping it there showed "&lt;".
TEST(DesktopNotificationsTest, TheBodyIsEscapedOnlyForAServiceThatReadsMarkup) {
    testing_support::FakeNotifications service;
    ASSERT_TRUE(service.serving());
    service.capabilities = {QStringLiteral("body"), QStringLiteral("persistence")};
    DesktopNotifications n(QStringLiteral("Zorvita"), QStringLiteral("zorvita"),
                           QStringLiteral("zorvita"));
    QSignalSpy answered(&n, &DesktopNotifications::answered);
    n.notify(QStringLiteral("Evening Raga - Live"), QStringLiteral("Tone <One> & Co"));
    ASSERT_TRUE(answered.wait(20000));
    n.notify(QStringLiteral("Night Flute"), QStringLiteral("<Two>"));
    ASSERT_TRUE(answered.wait(20000));
    ASSERT_EQ(service.notices.size(), 2u);
    EXPECT_EQ(service.notices[0].body, QStringLiteral("Tone <One> & Co"));
    EXPECT_EQ(service.notices[1].body, QStringLiteral("<Two>"));
    EXPECT_EQ(service.capabilityQuestions, 1) << "asked once, before the first notice";
}

// The title notice's button: offered where the service shows buttons and while the program
// wants it, run when pressed on the latest notice only; elsewhere the notice comes without it.
TEST(DesktopNotificationsTest, AnActionIsOfferedWhereTheServiceShowsButtons) {
    testing_support::FakeNotifications service;
    ASSERT_TRUE(service.serving());
    service.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    DesktopNotifications n(QStringLiteral("Zorvita"), QStringLiteral("zorvita"),
                           QStringLiteral("zorvita"));
    bool offered = true;
    int pressed = 0;
    n.offerAction(
        QStringLiteral("Keep This Song"), [&] { return offered; }, [&] { ++pressed; });
    QSignalSpy answered(&n, &DesktopNotifications::answered);
    n.notify(QStringLiteral("Evening Raga - Live"), QStringLiteral("Tone One"));
    ASSERT_TRUE(answered.wait(20000));
    ASSERT_EQ(service.notices.size(), 1u);
    ASSERT_EQ(service.notices[0].actions.size(), 2);
    EXPECT_EQ(service.notices[0].actions[1], QStringLiteral("Keep This Song"));
    const QString key = service.notices[0].actions[0];

    service.invokeAction(7, key);  // another program's notice
    service.invokeAction(n.lastId(), QStringLiteral("other"));
    service.invokeAction(n.lastId(), key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed > 0; }, 20000));
    EXPECT_EQ(pressed, 1);

    offered = false;
    n.notify(QStringLiteral("Night Flute"), QStringLiteral("Tone One"));
    ASSERT_TRUE(answered.wait(20000));
    EXPECT_TRUE(service.notices[1].actions.isEmpty());
}

TEST(DesktopNotificationsTest, AServiceWithoutButtonsGetsTheNoticeWithoutTheAction) {
    testing_support::FakeNotifications service;
    ASSERT_TRUE(service.serving());
    DesktopNotifications n(QStringLiteral("Zorvita"), QStringLiteral("zorvita"),
                           QStringLiteral("zorvita"));
    n.offerAction(
        QStringLiteral("Keep This Song"), [] { return true; }, [] {});
    QSignalSpy answered(&n, &DesktopNotifications::answered);
    n.notify(QStringLiteral("Evening Raga - Live"), QStringLiteral("Tone One"));
    ASSERT_TRUE(answered.wait(20000));
    ASSERT_EQ(service.notices.size(), 1u);
    EXPECT_TRUE(service.notices[0].actions.isEmpty());
}

}  // namespace
