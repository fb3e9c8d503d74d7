#include "app/controls.h"
#include "app/features/compose_songs.h"
#include "app/frm_fm.h"
#include "app/main_menu.h"
#include "platform/player/mpv_player.h"
#include "playback/playback.h"
#include "session/radio_session.h"
#include "stations/StationFile.h"
#include "tests/app/app_folder.h"
#include "tests/platform/audio/pulse_daemon.h"
#include "tools/vendor-site/song_streams.h"
#include "tools/vendor-site/vendor_site.h"

#include <QAction>
#include <QDirIterator>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList songFiles(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(folder).relativeFilePath(it.next());
    }
    out.sort();
    return out;
}

// The song's ReplayGain as FFmpeg-based players read it; empty while it has none.
QString trackGain(const QString& file) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("format_tags=REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-of"),
                   QStringLiteral("default=nw=1:nk=1"), file});
    ffprobe.waitForFinished(60000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

// The whole path in the program: the window plays a song station, Record Songs is ticked in the
// main menu, and songs arrive in the station's folder while the status line names them, then
// get their ReplayGain tags.
class SongsWhilePlaying : public testing_support::AppFolderTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pulse_.ok()) << qPrintable(pulse_.error());
        vendor_site::songProgramme(vendor_site::SongProgramme::Codec::Mp3);
        vendor_site::addSongStreams(site_);
        ASSERT_TRUE(site_.listen(0));
        WriteStationFile(appFolder() + QStringLiteral("/Player.dll"),
                         {QStringLiteral("Song Station")},
                         {site_.baseUrl() + QStringLiteral("/songs/early.mp3?speed=20")});
        setSetting(QStringLiteral("Songs"), QStringLiteral("Folder"),
                   path(QStringLiteral("Music")));
        setSetting(QStringLiteral("Songs"), QStringLiteral("Offset/Song Station"),
                   QStringLiteral("2"));
        // The scripted songs are shorter than real ones.
        setSetting(QStringLiteral("Songs"), QStringLiteral("MinimumSeconds"), QStringLiteral("10"));
        window_ = makeWindow();
        app::composeSongs(*window_);
        window_->Form_Load();
        window_->LstStations()->setCurrentRow(0);
    }
    void TearDown() override { window_.reset(); }
    QAction* entry(const QString& text) const {
        for (QAction* a : window_->mainMenu().menu()->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

    testing_support::PulseDaemon pulse_;
    vendor_site::VendorSite site_{QStringLiteral(ZORVITA_SOURCE_DIR "/tools/vendor-site/www")};
    std::unique_ptr<app::FrmFM> window_;
};

TEST_F(SongsWhilePlaying, RecordSongsSavesTheStationsSongsAndStopKeepsTheLastIncomplete) {
    window_->session().play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->WM()->playState() == 3; }, 30000));
    QAction* record = entry(QStringLiteral("Record Songs"));
    ASSERT_TRUE(record->isEnabled());
    QStringList shown;
    record->trigger();
    EXPECT_EQ(setting(QStringLiteral("Songs"), QStringLiteral("Record/Song Station")),
              QStringLiteral("1"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QString text = window_->LblMessage()->text();
            if (text.startsWith(QStringLiteral("Saving song: ")) && !shown.contains(text)) {
                shown << text;
            }
            return songFiles(path(QStringLiteral("Music"))).size() >= 2;
        },
        120000));
    window_->session().stop();
    const QStringList files = songFiles(path(QStringLiteral("Music")));
    EXPECT_EQ(files.value(0),
              QStringLiteral("Song Station/Ardent Lake - Morning Tone (incomplete).mp3"));
    EXPECT_TRUE(files.contains(QStringLiteral("Song Station/Corvin Bell - Second Hum.mp3")))
        << files.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Saving song: Ardent Lake - Morning Tone")))
        << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(record->isEnabled());
    // Each saved song gets its ReplayGain a moment after it is saved.
    const QString hum = path(QStringLiteral("Music/Song Station/Corvin Bell - Second Hum.mp3"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return trackGain(hum).endsWith(QLatin1String(" dB")); }, 60000))
        << trackGain(hum).toStdString();
}

}  // namespace
