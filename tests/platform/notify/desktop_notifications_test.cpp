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

const QList<platform::NoticeAction> kAlarmButtons{
    {QStringLiteral("snooze"), QStringLiteral("Snooze")},
    {QStringLiteral("stop"), QStringLiteral("Stop")}};

TEST(DesktopNotificationsTest, ButtonsReachAServiceThatShowsThemAndTheirPressIsHeardOnce) {
    testing_support::FakeNotifications service;
    ASSERT_TRUE(service.serving());
    service.capabilities << QStringLiteral("actions");
    DesktopNotifications n(QStringLiteral("Zorvita"), QStringLiteral("zorvita"),
                           QStringLiteral("zorvita"));
    QSignalSpy answered(&n, &DesktopNotifications::answered);
    QStringList pressed;
    n.notifyWithActions(QStringLiteral("Zorvita"), QStringLiteral("Wake-up alarm: Tone FM"),
                        kAlarmButtons, [&](const QString& key) { pressed << key; });
    ASSERT_TRUE(answered.wait(20000));
    ASSERT_EQ(service.notices.size(), 1u);
    EXPECT_EQ(service.notices[0].actions,
              (QStringList{QStringLiteral("snooze"), QStringLiteral("Snooze"),
                           QStringLiteral("stop"), QStringLiteral("Stop")}));
    // It stays until answered.
    EXPECT_EQ(service.notices[0].timeout, 0);

    // Another notice's press, then ours twice (the second is a stale repeat).
    service.pressAction(n.lastId() + 7, QStringLiteral("stop"));
    service.pressAction(n.lastId(), QStringLiteral("snooze"));
    service.pressAction(n.lastId(), QStringLiteral("stop"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed.isEmpty(); }, 20000));
    // The service answers a later call after it has sent every signal before it.
    n.notify(QStringLiteral("Zorvita"), QStringLiteral("Snoozed"));
    ASSERT_TRUE(answered.wait(20000));
    EXPECT_EQ(pressed, QStringList{QStringLiteral("snooze")});
}

// A notice shown after one with buttons replaces it on screen: a late press of the old button
// must not act.
TEST(DesktopNotificationsTest, APlainNoticeTakesTheButtonsAwayAndAServiceWithoutThemGetsNone) {
    testing_support::FakeNotifications service;
    ASSERT_TRUE(service.serving());
    service.capabilities << QStringLiteral("actions");
    DesktopNotifications n(QStringLiteral("Zorvita"), QStringLiteral("zorvita"),
                           QStringLiteral("zorvita"));
    QSignalSpy answered(&n, &DesktopNotifications::answered);
    QStringList pressed;
    n.notifyWithActions(QStringLiteral("Zorvita"), QStringLiteral("Wake-up alarm: Tone FM"),
                        kAlarmButtons, [&](const QString& key) { pressed << key; });
    ASSERT_TRUE(answered.wait(20000));
    n.notify(QStringLiteral("Zorvita"), QStringLiteral("Recorded Tone FM"));
    ASSERT_TRUE(answered.wait(20000));
    EXPECT_TRUE(service.notices[1].actions.isEmpty());
    EXPECT_EQ(service.notices[1].timeout, -1);
    service.pressAction(n.lastId(), QStringLiteral("snooze"));
    // The service answers a later call after it has sent every signal before it.
    n.notify(QStringLiteral("Zorvita"), QStringLiteral("Recorded Tone FM"));
    ASSERT_TRUE(answered.wait(20000));
    EXPECT_TRUE(pressed.isEmpty());

    service.capabilities = {QStringLiteral("body")};
    DesktopNotifications plain(QStringLiteral("Zorvita"), QStringLiteral("zorvita"),
                               QStringLiteral("zorvita"));
    QSignalSpy plainAnswered(&plain, &DesktopNotifications::answered);
    plain.notifyWithActions(QStringLiteral("Zorvita"), QStringLiteral("Wake-up alarm: Tone FM"),
                            kAlarmButtons, [&](const QString& key) { pressed << key; });
    ASSERT_TRUE(plainAnswered.wait(20000));
    ASSERT_EQ(service.notices.size(), 4u);
    EXPECT_TRUE(service.notices[3].actions.isEmpty());
    EXPECT_EQ(service.notices[3].body, QStringLiteral("Wake-up alarm: Tone FM"));
}

}  // namespace
