// Desktop media controls over a radio session that no window shows: the calls reach the
// session's commands on a private session bus, from a connection of the test's own.
#include "app/mpris/mpris_service.h"
#include "app/mpris/window_mpris.h"
#include "platform/player/play_state.h"
#include "platform/shell/shell.h"
#include "session/radio_session.h"
#include "stations/StationFile.h"
#include "tests/playback/playback_fakes.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/temp_env.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

const QString kName = QStringLiteral("org.mpris.MediaPlayer2.zorvita");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kClient = QStringLiteral("session-media-controls");

class NoRecordWindow final : public session::RecordWindow {
  public:
    void NoHeadlines() override {}
    void ShowHeadlines() override {}
    void showRecordButton(bool) override {}
    bool selectedRate(int*, QString*) const override { return false; }
    void UnhookHover() override {}
};

class NoLabel final : public StatusLabel {
  public:
    void setCaption(const QString&) override {}
    void repaintNow() override {}
};

class NoShell final : public platform::Shell {
  public:
    bool open(const QString&) override { return true; }
    bool startProgram(const QString&, const QStringList&, QString*) override { return true; }
};

class SessionMpris : public TempFolderTest {
  protected:
    SessionMpris() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kClient)) {
        QDir().mkpath(path(QStringLiteral("app")));
        WriteStationFile(
            path(QStringLiteral("app/Player.dll")),
            {QStringLiteral("Alpha FM"), QStringLiteral("Beta")},
            {QStringLiteral("http://a.example/s"), QStringLiteral("http://b.example/s")});
        radio = std::make_unique<session::RadioSession>(
            session::RadioSession::Services{player, mci, boxes, settings(), shell,
                                            path(QStringLiteral("app")), [] { return 0; },
                                            [] { return QDateTime(); }},
            session::RadioSession::Window{stations, chrome, record, label});
        radio->stations().load();
        service = mpris::serveSession(*radio, {[this] { ++raised; }, [this] { ++quit; }});
    }
    ~SessionMpris() override {
        service.reset();
        QDBusConnection::disconnectFromBus(kClient);
    }

    // Calls a player method and runs events until the session has carried it out.
    bool call(const QString& method, const std::function<bool()>& done) {
        const QDBusMessage message = QDBusMessage::createMethodCall(kName, kPath, kPlayer, method);
        const QDBusPendingCall pending = bus.asyncCall(message);
        return QTest::qWaitFor([&] { return pending.isFinished(); }, 20000) && !pending.isError() &&
               QTest::qWaitFor(done, 20000);
    }
    QVariant get(const QString& property) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            kName, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        message << kPlayer << property;
        const QDBusPendingCall pending = bus.asyncCall(message);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 20000) || pending.isError()) {
            return {};
        }
        return pending.reply().arguments().value(0).value<QDBusVariant>().variant();
    }

    QDBusConnection bus;
    FakePlayer player;
    LoggingMci mci;
    ScriptedMessageBoxes boxes;
    NoShell shell;
    FakeStations stations;
    FakeWindow chrome;
    NoRecordWindow record;
    NoLabel label;
    std::unique_ptr<session::RadioSession> radio;
    std::unique_ptr<mpris::Service> service;
    int raised = 0;
    int quit = 0;
};

TEST_F(SessionMpris, NextPreviousPlayAndStopRunTheSessionsCommands) {
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(service->registered());
    EXPECT_EQ(get(QStringLiteral("CanGoPrevious")).toBool(), false);
    EXPECT_EQ(get(QStringLiteral("CanPlay")).toBool(), true);

    ASSERT_TRUE(call(QStringLiteral("Next"),
                     [&] { return player.url == QStringLiteral("http://a.example/s"); }));
    ASSERT_TRUE(call(QStringLiteral("Next"),
                     [&] { return player.url == QStringLiteral("http://b.example/s"); }));
    player.setState(platform::PlayPlaying);
    EXPECT_EQ(get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(get(QStringLiteral("CanGoNext")).toBool(), false) << "Beta is the last station";
    const QVariantMap metadata =
        qdbus_cast<QVariantMap>(get(QStringLiteral("Metadata")).value<QDBusArgument>());
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Beta"));

    ASSERT_TRUE(call(QStringLiteral("Stop"), [&] { return !radio->attempting(); }));
    EXPECT_EQ(player.calls.last(), QStringLiteral("close"));
    EXPECT_EQ(get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));

    ASSERT_TRUE(call(QStringLiteral("Previous"),
                     [&] { return player.url == QStringLiteral("http://a.example/s"); }));
    EXPECT_EQ(radio->currentRow(), 0);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(raised + quit, 0);
}

}  // namespace
