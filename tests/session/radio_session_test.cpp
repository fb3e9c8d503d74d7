#include "session/radio_session.h"

#include "platform/player/play_state.h"
#include "platform/shell/shell.h"
#include "platform/ui/message_box.h"
#include "stations/StationFile.h"
#include "tests/playback/playback_fakes.h"
#include "tests/recording/fake_recorder_mci.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

class FakeRecordWindow final : public session::RecordWindow {
  public:
    void NoHeadlines() override { headlines = false; }
    void ShowHeadlines() override { headlines = true; }
    void showRecordButton(bool record) override { recordShown = record; }
    bool selectedRate(int* index, QString* caption) const override {
        *index = 6;
        *caption = QStringLiteral("44100");
        return true;
    }
    void UnhookHover() override {}
    bool headlines = true;
    bool recordShown = true;
};

class FakeLabel final : public StatusLabel {
  public:
    void setCaption(const QString& text) override { caption = text; }
    void repaintNow() override {}
    QString caption;
};

class QuietShell final : public platform::Shell {
  public:
    bool open(const QString& target) override {
        opened << target;
        return true;
    }
    bool startProgram(const QString&, const QStringList&, QString*) override { return true; }
    QStringList opened;
};

// The session with fakes for the player, the sound device and every part of a window: nothing
// here is a widget.
class RadioSessionTest : public TempFolderTest {
  protected:
    RadioSessionTest() : appFolder(path(QStringLiteral("app"))) {
        QDir().mkpath(appFolder);
        // The session plays from its own station model; the window's list gives only the
        // selection and the counter.
        WriteStationFile(
            stationFile(),
            {QStringLiteral("Alpha FM"), QStringLiteral("Beta"), QStringLiteral("Gamma")},
            {QStringLiteral("http://a.example/s"), QStringLiteral("http://b.example/s"),
             QStringLiteral("http://c.example/s")});
        radio = std::make_unique<session::RadioSession>(
            session::RadioSession::Services{
                player, mci, boxes, settings(), shell, appFolder, [] { return 1; },
                [] { return QDateTime(QDate(2026, 3, 7), QTime(14, 30, 5)); }},
            session::RadioSession::Window{stations, chrome, recordWindow, label});
        radio->recorder().setStatusInterval(20);
        radio->stations().load();
    }

    QString stationFile() const { return appFolder + QStringLiteral("/Player.dll"); }

    QString appFolder;
    FakePlayer player;
    FakeRecorderMci mci;
    ScriptedMessageBoxes boxes;
    QuietShell shell;
    FakeStations stations;
    FakeWindow chrome;
    FakeRecordWindow recordWindow;
    FakeLabel label;
    std::unique_ptr<session::RadioSession> radio;
};

// The program builds the session before its window: until the window is bound there is no
// selection and nothing to show, and once bound the window's selection and counter are used.
TEST_F(RadioSessionTest, BuiltBeforeItsWindowItShowsNothingUntilTheWindowIsBound) {
    FakePlayer earlyPlayer;
    FakeStations earlyStations;
    FakeWindow earlyChrome;
    FakeRecordWindow earlyRecord;
    FakeLabel earlyLabel;
    session::RadioSession early(session::RadioSession::Services{
        earlyPlayer, mci, boxes, settings(), shell, appFolder, [] { return 1; },
        [] { return QDateTime(QDate(2026, 3, 7), QTime(14, 30, 5)); }});
    early.stations().load();
    EXPECT_EQ(early.stationCount(), 3);
    EXPECT_EQ(early.currentRow(), -1);
    EXPECT_EQ(early.stationName(0), QStringLiteral("Alpha FM"));

    early.bindWindow(
        session::RadioSession::Window{earlyStations, earlyChrome, earlyRecord, earlyLabel});
    early.next();
    EXPECT_EQ(earlyPlayer.url, QStringLiteral("http://a.example/s"));
    EXPECT_EQ(earlyStations.selected, 0);
    EXPECT_EQ(earlyStations.counter, QStringLiteral("1 of 3"));
    EXPECT_TRUE(player.calls.isEmpty()) << "the fixture's session is untouched";
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(RadioSessionTest, NextAndPreviousPlayTheNeighboursAndStopAtBothEnds) {
    QSignalSpy selected(radio.get(), &session::RadioSession::currentStationChanged);
    // Nothing selected: Next plays the first station, Previous has nothing before it.
    radio->previous();
    EXPECT_TRUE(player.calls.isEmpty());
    radio->next();
    EXPECT_EQ(player.url, QStringLiteral("http://a.example/s"));
    EXPECT_EQ(radio->currentRow(), 0);
    EXPECT_EQ(stations.counter, QStringLiteral("1 of 3"));

    radio->previous();
    EXPECT_EQ(radio->currentRow(), 0) << "nothing before the first station";
    EXPECT_EQ(player.url, QStringLiteral("http://a.example/s"));

    radio->next();
    radio->next();
    EXPECT_EQ(player.url, QStringLiteral("http://c.example/s"));
    EXPECT_EQ(radio->currentStation(), QStringLiteral("Gamma"));
    const QStringList before = player.calls;
    radio->next();
    EXPECT_EQ(player.calls, before) << "nothing after the last station";
    EXPECT_EQ(radio->currentRow(), 2);

    radio->previous();
    EXPECT_EQ(player.url, QStringLiteral("http://b.example/s"));
    EXPECT_EQ(stations.counter, QStringLiteral("2 of 3"));
    EXPECT_EQ(selected.count(), 4);
    EXPECT_EQ(selected.last().value(0).toInt(), 1);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(RadioSessionTest, PlayingARowOutsideTheListDoesNothing) {
    radio->play(3);
    radio->play(-1);
    EXPECT_TRUE(player.calls.isEmpty());
    EXPECT_EQ(radio->currentRow(), -1);
}

// The directory's add path: the station is saved, announced and selected, and playable at once;
// a station file that cannot be written leaves the list and the selection as they were.
TEST_F(RadioSessionTest, AnAddedStationIsSavedSelectedAndPlayableAndAFailedOneLeavesNoTrace) {
    QSignalSpy changed(radio.get(), &session::RadioSession::stationsChanged);
    radio->play(1);
    {
        const testing_support::FileSizeLimit limit(16);
        EXPECT_THROW(
            radio->addStation(QStringLiteral("Delta"), QStringLiteral("http://d.example/s")),
            std::exception);
    }
    EXPECT_EQ(radio->stationCount(), 3);
    EXPECT_EQ(radio->currentRow(), 1);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(changed.count(), 0);

    radio->addStation(QStringLiteral("Delta"), QStringLiteral("http://d.example/s"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Successfully added the new station"));
    EXPECT_EQ(boxes.shown()[0].style, 64);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(radio->currentRow(), 3);
    EXPECT_EQ(stations.counter, QStringLiteral("4 of 4"));
    EXPECT_EQ(ParseStationFile([&] {
                  QFile f(stationFile());
                  f.open(QIODevice::ReadOnly);
                  return f.readAll();
              }())
                  .size(),
              4u);
    radio->previous();
    radio->next();
    EXPECT_EQ(player.url, QStringLiteral("http://d.example/s"));
    EXPECT_EQ(radio->currentStation(), QStringLiteral("Delta"));
}

// Stop while the stream still opens: the attempt ends, and its failure arriving afterwards is
// not reported as a station that cannot be played.
TEST_F(RadioSessionTest, StopWhileConnectingEndsTheAttemptWithoutAMessage) {
    QSignalSpy states(radio.get(), &session::RadioSession::playStateChanged);
    radio->play(1);
    player.setState(platform::PlayTransitioning);
    EXPECT_TRUE(radio->attempting());
    EXPECT_FALSE(radio->playing());
    EXPECT_FALSE(chrome.picMessVisible);

    radio->stop();
    EXPECT_FALSE(radio->attempting());
    EXPECT_EQ(player.calls.last(), QStringLiteral("close"));
    EXPECT_TRUE(chrome.picMessVisible);
    player.fail();
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_GE(states.count(), 2);
    EXPECT_EQ(states.at(0).value(0).toInt(), int(platform::PlayTransitioning));
    EXPECT_EQ(states.last().value(0).toInt(), 10);
}

TEST_F(RadioSessionTest, TitleVolumeAndAStreamOutsideTheList) {
    QSignalSpy titles(radio.get(), &session::RadioSession::titleChanged);
    QSignalSpy volumes(radio.get(), &session::RadioSession::volumeChanged);
    radio->playStream(QStringLiteral(" Found Radio "), QStringLiteral("http://found.example/s"));
    EXPECT_EQ(player.url, QStringLiteral("http://found.example/s"));
    EXPECT_EQ(radio->currentStation(), QStringLiteral("Found Radio"));
    EXPECT_EQ(radio->currentRow(), -1) << "the list is left as it was";
    EXPECT_TRUE(settings()
                    .GetSetting(QStringLiteral("Zorvita"), QStringLiteral("Last Played"),
                                QStringLiteral("Station"))
                    .isEmpty());

    player.setTitle(QStringLiteral("Artist - Song"));
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(titles.at(0).value(0).toString(), QStringLiteral("Artist - Song"));
    EXPECT_EQ(radio->title(), QStringLiteral("Artist - Song"));

    radio->setVolume(0.25);
    EXPECT_EQ(player.vol, 25);
    EXPECT_DOUBLE_EQ(radio->volume(), 0.25);
    EXPECT_EQ(volumes.count(), 1);
}

class RadioSessionRecording : public RadioSessionTest {
  protected:
    RadioSessionRecording() {
        EXPECT_TRUE(QFile::copy(QStringLiteral(ZORVITA_APP_DIR "/Zorvita.dll"),
                                appFolder + QStringLiteral("/Zorvita.dll")));
        radio->play(0);
        player.setState(platform::PlayPlaying);
    }
    // Starts a recording and runs `stop` from inside its wait.
    void recordThen(const std::function<void()>& stop) {
        QTimer::singleShot(0, radio.get(), [this, stop] {
            seenWhileRecording = radio->recording();
            stop();
        });
        radio->record();
    }
    QString mp3() const { return appFolder + QStringLiteral("/Recorded_070326143005.mp3"); }
    bool seenWhileRecording = false;
};

TEST_F(RadioSessionRecording, RecordAndStopRecordingSaveAndConvert) {
    QSignalSpy recording(radio.get(), &session::RadioSession::recordingChanged);
    QSignalSpy progress(radio.get(), &session::RadioSession::recordingProgress);
    boxes.answerNext(platform::MsgAnswer::Yes);
    recordThen([this] { radio->stopRecording(); });

    EXPECT_TRUE(seenWhileRecording);
    EXPECT_FALSE(radio->recording());
    ASSERT_EQ(recording.count(), 2);
    EXPECT_TRUE(recording.at(0).value(0).toBool());
    EXPECT_FALSE(recording.at(1).value(0).toBool());
    EXPECT_TRUE(QFile::exists(mp3()));
    EXPECT_TRUE(mci.sent.contains(QStringLiteral("record recsound")));
    EXPECT_TRUE(recordWindow.recordShown);
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().value(0).toString(), label.caption)
        << "the window's label and the signal tell the same";
    EXPECT_EQ(shell.opened, QStringList({mp3()}));
}

// The player's Stop ends a recording under way, as the window's Stop button does.
TEST_F(RadioSessionRecording, StopEndsTheRecordingAndThePlayer) {
    recordThen([this] { radio->stop(); });
    EXPECT_TRUE(seenWhileRecording);
    EXPECT_FALSE(radio->recording());
    EXPECT_FALSE(radio->attempting());
    EXPECT_TRUE(QFile::exists(mp3()));
}

}  // namespace
