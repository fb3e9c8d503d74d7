// Scheduled recordings end to end: the real main window with the real media player, a private
// sound server with a null output, the local vendor site's streams on 127.0.0.1, the real encoder
// library. The schedule's clock is the test's, so start and end come when the test moves it.
#include "app/controls.h"
#include "app/features/compose_schedule.h"
#include "app/features/compose_songs.h"
#include "app/features/schedule_feature.h"
#include "app/frm_fm.h"
#include "app/tray/mod_sys_tray.h"
#include "platform/audio/pulse_audio.h"
#include "platform/mci/mci.h"
#include "platform/mci/mpegvideo_device.h"
#include "platform/mci/waveaudio_device.h"
#include "platform/notify/desktop_notifications.h"
#include "platform/player/mpv_player.h"
#include "schedule/Scheduler.h"
#include "session/radio_session.h"
#include "songs/songs_controller.h"
#include "stations/StationFile.h"
#include "tests/app/app_folder.h"
#include "tests/converter/mp3_decode.h"
#include "tests/platform/audio/pulse_daemon.h"
#include "tests/schedule/fake_clock.h"
#include "tools/vendor-site/song_streams.h"
#include "tools/vendor-site/vendor_site.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using schedule_test::at;
using testing_support::toneShare;

// The notices the feature sends, as the desktop would get them.
class NoticeLog final : public platform::Notifications {
  public:
    explicit NoticeLog(QStringList& bodies) : bodies_(bodies) {}
    void notify(const QString&, const QString& body) override { bodies_ << body; }

  private:
    QStringList& bodies_;
};

QStringList songFiles(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << it.next();
    }
    return out;
}

class ScheduledEndToEnd : public testing_support::AppFolderTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pulse_.ok()) << qPrintable(pulse_.error());
        // The real encoder library in place of the stand-in file of the fixture.
        const QString encoder = appFolder() + QStringLiteral("/Zorvita.dll");
        ASSERT_TRUE(QFile::remove(encoder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVITA_APP_DIR "/Zorvita.dll"), encoder));
        platform::registerMpegVideo(mci_);
        platform::WaveAudioOptions options;
        options.tempFolder = appFolder();
        platform::registerWaveAudio(mci_, std::move(options));
    }
    void TearDown() override { window_.reset(); }

    // The window as the program composes it, with one plan of `kind` at 21:00 for ten minutes;
    // the clock stands two seconds before.
    void open(const QString& station, const QString& url, const QString& kind) {
        WriteStationFile(appFolder() + QStringLiteral("/Player.dll"), {station}, {url});
        setSetting(QStringLiteral("Schedule"), QStringLiteral("Plans"),
                   QStringLiteral("[{\"id\":\"p1\",\"station\":\"%1\",\"url\":\"%2\","
                                  "\"date\":\"2030-05-02\",\"time\":\"21:00\",\"duration\":600,"
                                  "\"kind\":\"%3\"}]")
                       .arg(station, url, kind));
        window_ = std::make_unique<app::FrmFM>(
            boxes, settings(), registry(), shell,
            app::composeRadio(
                boxes, settings(), registry(), shell, appFolder(),
                app::MediaServices{mci_, [] { return platform::countCaptureSources(); },
                                   [] { return QDateTime::currentDateTime(); }}),
            appFolder(), [this] { ++endCalls; });
        feature_ = &app::composeSchedule(*window_, QStringLiteral("/usr/bin/zorvita"),
                                         std::make_unique<NoticeLog>(notices_), &clock_);
        if (kind == QLatin1String("songs")) {
            songs_ = &app::composeSongs(*window_);
            feature_->offerSongs(*songs_);
        }
        window_->Form_Load();
        window_->session().recorder().setStatusInterval(50);
        ASSERT_TRUE(boxes.shown().empty());
        // The plans are read once the station list has loaded.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return feature_->scheduler().plans().size() == 1; }, 10000));
        feature_->poll();
        EXPECT_FALSE(feature_->scheduler().recording());
    }

    // Moves the clock to the start: the player tunes in at once.
    void start(const QString& station) {
        clock_.set(at(2030, 5, 2, 21, 0));
        feature_->poll();
        EXPECT_TRUE(feature_->scheduler().recording());
        EXPECT_EQ(window_->LblMessage()->text(),
                  QStringLiteral("Tuning in to %1 for a scheduled recording.").arg(station));
    }

    void end() { clock_.set(at(2030, 5, 2, 21, 10)); }

    testing_support::PulseDaemon pulse_;
    platform::MciSession mci_;
    schedule_test::FakeClock clock_{at(2030, 5, 2, 20, 59, 58)};
    QStringList notices_;
    std::unique_ptr<app::FrmFM> window_;
    app::ScheduleFeature* feature_ = nullptr;
    songs::SongsController* songs_ = nullptr;
};

TEST_F(ScheduledEndToEnd, AtItsTimeThePlayerTunesInRecordsStopsAndNamesTheMp3WithoutAsking) {
    QTemporaryDir siteRoot;
    vendor_site::VendorSite site(siteRoot.path());
    ASSERT_TRUE(site.listen(0));
    open(QStringLiteral("Tone FM"), site.baseUrl() + QStringLiteral("/stream.mp3"),
         QStringLiteral("mp3"));

    // The Record button's action waits inside until the recording stops, so what happens while
    // it records is seen from inside: three seconds in, the clock reaches the end.
    QString statusWhileRecording;
    QString tipWhileRecording;
    QObject::connect(&window_->session(), &session::RadioSession::recordingChanged, window_.get(),
                     [&](bool on) {
                         if (!on) {
                             return;
                         }
                         QTimer::singleShot(3000, window_.get(), [&] {
                             statusWhileRecording = window_->LblMessage()->text();
                             tipWhileRecording = window_->tray().tip();
                             end();
                         });
                     });
    start(QStringLiteral("Tone FM"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices_.isEmpty(); }, 90000));

    EXPECT_TRUE(statusWhileRecording.startsWith(QStringLiteral("Recording")))
        << qPrintable(statusWhileRecording);
    EXPECT_EQ(tipWhileRecording, QStringLiteral("Velmo's Online Radio is Playing : Tone FM\n"
                                                "Scheduled recording: 10 min left"));
    const QString mp3 = window_->session().recordFlow().lastMp3();
    ASSERT_FALSE(mp3.isEmpty());
    EXPECT_EQ(notices_,
              QStringList{QStringLiteral("Recorded Tone FM: ") + QDir::toNativeSeparators(mp3)});
    EXPECT_EQ(window_->LblMessage()->text(), notices_.value(0));
    // Nobody is there to answer "listen?".
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_FALSE(feature_->scheduler().recording());
    EXPECT_FALSE(window_->session().recording());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->WM()->playState() == 0; }, 10000));

    const testing_support::DecodedMp3 d = testing_support::decodeMp3(mp3);
    ASSERT_TRUE(d.ok) << qPrintable(mp3);
    EXPECT_GE(static_cast<double>(d.frames()) / d.rate, 1.0);
    const QByteArray middle =
        d.firstChannel.mid(d.firstChannel.size() / 4, d.firstChannel.size() / 2);
    EXPECT_GT(toneShare(middle, 1, d.rate, 1000), 0.8);
    EXPECT_LT(toneShare(middle, 1, d.rate, 3000), 0.05);

    // The next poll finds nothing more to do: the plan was a single one.
    feature_->poll();
    EXPECT_EQ(notices_.size(), 1);
    EXPECT_EQ(window_->tray().tip(), QStringLiteral("Velmo's Online Radio"));
}

TEST_F(ScheduledEndToEnd, ASongsPlanRecordsTheStationsSongsForItsTimeAndGivesRecordSongsBack) {
    vendor_site::songProgramme(vendor_site::SongProgramme::Codec::Mp3);
    vendor_site::VendorSite site(QStringLiteral(ZORVITA_SOURCE_DIR "/tools/vendor-site/www"));
    vendor_site::addSongStreams(site);
    ASSERT_TRUE(site.listen(0));
    const QString music = path(QStringLiteral("Music"));
    setSetting(QStringLiteral("Songs"), QStringLiteral("Folder"), music);
    setSetting(QStringLiteral("Songs"), QStringLiteral("Offset/Song Station"), QStringLiteral("2"));
    // The scripted songs are shorter than real ones.
    setSetting(QStringLiteral("Songs"), QStringLiteral("MinimumSeconds"), QStringLiteral("10"));
    open(QStringLiteral("Song Station"),
         site.baseUrl() + QStringLiteral("/songs/early.mp3?speed=20"), QStringLiteral("songs"));
    ASSERT_NE(songs_, nullptr);
    EXPECT_FALSE(songs_->recordSongsFor(QStringLiteral("Song Station")));

    start(QStringLiteral("Song Station"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return songs_->recordSongs(); }, 60000));
    EXPECT_EQ(window_->LblMessage()->text(),
              QStringLiteral("Recording the songs of Song Station as scheduled."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return songFiles(music).size() >= 2; }, 120000));

    end();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices_.isEmpty(); }, 30000));
    // Stopping kept the song under way, as the Stop button does; each saved file is counted.
    const QStringList files = songFiles(music);
    ASSERT_EQ(notices_.size(), 1);
    EXPECT_EQ(notices_[0].toStdString(),
              QStringLiteral("Recorded the songs of Song Station: %1 songs saved in %2")
                  .arg(files.size())
                  .arg(QDir::toNativeSeparators(music + QStringLiteral("/Song Station")))
                  .toStdString())
        << qPrintable(files.join(QLatin1Char('|')));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(window_->WM()->playState(), 0);
    // Record Songs is off for the station again, as the user had it.
    EXPECT_FALSE(songs_->recordSongsFor(QStringLiteral("Song Station")));
    EXPECT_EQ(setting(QStringLiteral("Songs"), QStringLiteral("Record/Song Station")),
              QStringLiteral("0"));
}

}  // namespace
