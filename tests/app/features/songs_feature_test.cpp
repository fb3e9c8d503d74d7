#include "app/features/songs_feature.h"

#include "app/features/saved_songs_window.h"
#include "platform/shell/shell.h"
#include "songs/av_loudness.h"
#include "songs/songs_controller.h"
#include "tests/support/temp_env.h"
#include "tools/vendor-site/song_streams.h"
#include "tools/vendor-site/vendor_site.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace app {
namespace {

class OpeningShell final : public platform::Shell {
  public:
    bool open(const QString& target) override {
        opened << target;
        return true;
    }
    bool startProgram(const QString&, const QStringList&, QString*) override { return false; }
    QStringList opened;
};

class SongsFeatureTest : public testing_support::TempFolderTest {
  protected:
    SongsFeatureTest()
        : controller(
              settings(), [this] { return path(QStringLiteral("Music")); }, meter),
          feature(controller, {[this](const QString& text, std::function<void()> trigger) {
                                   auto* action = new QAction(text, &owner);
                                   QObject::connect(action, &QAction::triggered,
                                                    std::move(trigger));
                                   entries << text;
                                   return action;
                               },
                               shell,
                               [this](const QString& summary, const QString& body) {
                                   notices << summary + QStringLiteral(": ") + body;
                               },
                               [this](const QString& text) { status << text; }}) {}

    void makeSong(const QString& relative, int minutesAgo) {
        const QString file = path(QStringLiteral("Music/") + relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile song(file);
        ASSERT_TRUE(song.open(QIODevice::WriteOnly));
        song.write("x");
        song.flush();  // a later write would set the time again
        song.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo),
                         QFileDevice::FileModificationTime);
    }

    QObject owner;
    songs::AvLoudness meter;
    OpeningShell shell;
    QStringList entries;
    QStringList notices;
    QStringList status;
    songs::SongsController controller;
    SongsFeature feature;
};

TEST_F(SongsFeatureTest, AddsItsThreeEntriesAndRecordSongsWorksOnlyWhileAStationPlays) {
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("Record Songs"), QStringLiteral("Keep This Song"),
                           QStringLiteral("Saved Songs")}));
    EXPECT_FALSE(feature.recordAction()->isEnabled());
    EXPECT_FALSE(feature.keepAction()->isEnabled());
    EXPECT_TRUE(feature.savedAction()->isEnabled());
}

// Record Songs is remembered per station: switching back to a station turns it on again.
TEST_F(SongsFeatureTest, RemembersRecordSongsPerStation) {
    vendor_site::songProgramme(vendor_site::SongProgramme::Codec::Mp3);
    vendor_site::VendorSite site(QStringLiteral(ZORVITA_SOURCE_DIR "/tools/vendor-site/www"));
    vendor_site::addSongStreams(site);
    ASSERT_TRUE(site.listen());
    const QUrl url(site.baseUrl() + QStringLiteral("/songs/early.mp3?speed=20"));
    controller.stationPlaying(QStringLiteral("Station A"), url);
    ASSERT_TRUE(feature.recordAction()->isEnabled());
    EXPECT_FALSE(feature.recordAction()->isChecked());
    feature.recordAction()->trigger();
    EXPECT_TRUE(controller.recordSongs());
    EXPECT_EQ(settings().GetSetting(QStringLiteral("Zorvita"), QStringLiteral("Songs"),
                                    QStringLiteral("Record/Station A")),
              QStringLiteral("1"));
    controller.stationPlaying(QStringLiteral("Station B"), url);
    EXPECT_FALSE(feature.recordAction()->isChecked());
    controller.stationPlaying(QStringLiteral("Station A"), url);
    EXPECT_TRUE(feature.recordAction()->isChecked());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !status.isEmpty() && !status.back().isEmpty(); }, 60000));
    EXPECT_EQ(status.back(), QStringLiteral("Saving song: Ardent Lake - Morning Tone"));
    controller.stationStopped();
    EXPECT_FALSE(feature.recordAction()->isEnabled());
    EXPECT_TRUE(
        notices.contains(QStringLiteral("Song saved: Ardent Lake - Morning Tone (incomplete).mp3")))
        << notices.join(QLatin1Char('|')).toStdString();
}

// What the History window's "Keep as a Song" shows and does, through the controller.
TEST_F(SongsFeatureTest, KeepsASongOfTheHistoryWhileTheBufferHoldsIt) {
    vendor_site::songProgramme(vendor_site::SongProgramme::Codec::Mp3);
    vendor_site::VendorSite site(QStringLiteral(ZORVITA_SOURCE_DIR "/tools/vendor-site/www"));
    vendor_site::addSongStreams(site);
    ASSERT_TRUE(site.listen());
    const QString a = QStringLiteral("Station A");
    const QString hum = QStringLiteral("Corvin Bell - Second Hum");
    const QString notPlaying = QStringLiteral("Songs are kept only from the station playing now.");
    EXPECT_EQ(controller.whyNotKeep(a, hum), notPlaying);
    controller.stationPlaying(a,
                              QUrl(site.baseUrl() + QStringLiteral("/songs/early.mp3?speed=20")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return controller.whyNotKeep(a, hum).isEmpty() &&
                   controller.recorder().cutTimes().size() >= 3;
        },
        120000));
    EXPECT_EQ(controller.whyNotKeep(QStringLiteral("Station B"), hum), notPlaying);
    EXPECT_EQ(controller.whyNotKeep(a, QString()), QStringLiteral("This entry has no title."));
    EXPECT_EQ(controller.whyNotKeep(a, QStringLiteral("Advertisement")),
              QStringLiteral("This title is not a song."));
    EXPECT_EQ(controller.whyNotKeep(a, QStringLiteral("Nobody - Never Played")),
              QStringLiteral("The song buffer no longer holds this song."));
    EXPECT_FALSE(controller.keepTitle(QStringLiteral("Station B"), hum));
    EXPECT_TRUE(controller.keepTitle(a, hum));
    // Saved through the same path as "Keep This Song": the same notice, the same folder (its
    // Short subfolder: the hum is under 40 s).
    EXPECT_TRUE(notices.contains(QStringLiteral("Song saved: Corvin Bell - Second Hum.mp3")))
        << notices.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(
        QFile::exists(path(QStringLiteral("Music/Station A/Short/Corvin Bell - Second Hum.mp3"))));
    EXPECT_EQ(controller.whyNotKeep(a, hum), QStringLiteral("This song is saved already."));
    controller.stationStopped();
    EXPECT_EQ(controller.whyNotKeep(a, hum), notPlaying);
}

TEST_F(SongsFeatureTest, SavedSongsListsNewestFirstPlaysOpensTheFolderAndDeletes) {
    makeSong(QStringLiteral("Station A/Old - Song.mp3"), 30);
    makeSong(QStringLiteral("Station B/New - Song.aac"), 1);
    makeSong(QStringLiteral("Station A/Short/Brief - Jingle.mp3"), 10);
    makeSong(QStringLiteral("Station C/Chained - Song.opus"), 40);
    makeSong(QStringLiteral("Station C/Chained - Song.ogg"), 50);
    makeSong(QStringLiteral("Station C/notes.txt"), 60);
    feature.savedAction()->trigger();
    SavedSongsWindow& window = feature.window();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Saved Songs"));
    ASSERT_EQ(window.list()->count(), 5);
    EXPECT_EQ(window.list()->item(0)->text(), QStringLiteral("Station B / New - Song.aac"));
    EXPECT_EQ(window.list()->item(1)->text(),
              QStringLiteral("Station A / Short / Brief - Jingle.mp3"));
    EXPECT_EQ(window.list()->item(2)->text(), QStringLiteral("Station A / Old - Song.mp3"));
    EXPECT_EQ(window.list()->item(3)->text(), QStringLiteral("Station C / Chained - Song.opus"));
    EXPECT_EQ(window.list()->item(4)->text(), QStringLiteral("Station C / Chained - Song.ogg"));

    window.list()->setCurrentRow(2);
    window.playButton()->click();
    window.folderButton()->click();
    EXPECT_EQ(shell.opened, (QStringList{path(QStringLiteral("Music/Station A/Old - Song.mp3")),
                                         path(QStringLiteral("Music/Station A"))}));
    window.deleteButton()->click();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Music/Station A/Old - Song.mp3"))));
    EXPECT_EQ(window.list()->count(), 4);
}

}  // namespace
}  // namespace app
