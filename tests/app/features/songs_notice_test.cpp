// The title notice's "Keep This Song" button, on a private session bus with a notification
// service that shows buttons: pressing it keeps the song playing now.
#include "app/features/compose_songs.h"
#include "app/frm_fm.h"
#include "app/tray/mod_sys_tray.h"
#include "platform/player/mpv_player.h"
#include "session/radio_session.h"
#include "stations/StationFile.h"
#include "tests/app/app_folder.h"
#include "tests/platform/audio/pulse_daemon.h"
#include "tests/platform/notify/fake_notifications.h"
#include "tools/vendor-site/song_streams.h"
#include "tools/vendor-site/vendor_site.h"

#include <QDirIterator>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList songFiles(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(folder).relativeFilePath(it.next());
    }
    return out;
}

class SongsNotice : public testing_support::AppFolderTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pulse_.ok()) << qPrintable(pulse_.error());
        ASSERT_TRUE(desktop_.serving());
        desktop_.capabilities << QStringLiteral("actions");
        vendor_site::songProgramme(vendor_site::SongProgramme::Codec::Mp3);
        vendor_site::addSongStreams(site_);
        ASSERT_TRUE(site_.listen(0));
        WriteStationFile(appFolder() + QStringLiteral("/Player.dll"),
                         {QStringLiteral("Song Station")},
                         {site_.baseUrl() + QStringLiteral("/songs/early.mp3?speed=4")});
        setSetting(QStringLiteral("Songs"), QStringLiteral("Folder"),
                   path(QStringLiteral("Music")));
        window_ = makeWindow();
        app::composeSongs(*window_);
        window_->Form_Load();
        window_->LstStations()->setCurrentRow(0);
    }
    void TearDown() override { window_.reset(); }

    testing_support::PulseDaemon pulse_;
    testing_support::FakeNotifications desktop_;
    vendor_site::VendorSite site_{QStringLiteral(ZORVITA_SOURCE_DIR "/tools/vendor-site/www")};
    std::unique_ptr<app::FrmFM> window_;
};

TEST_F(SongsNotice, TheTitleNoticesButtonKeepsTheSongPlayingNow) {
    window_->show();
    window_->session().play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->WM()->playState() == 3; }, 30000));
    window_->tray().PicMin_Click();
    // The next title is told with the button; Record Songs is off, so nothing is saved before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop_.notices.empty(); }, 60000));
    const testing_support::Notice notice = desktop_.notices.back();
    ASSERT_EQ(notice.actions.size(), 2);
    EXPECT_EQ(notice.actions[1], QStringLiteral("Keep This Song"));
    EXPECT_TRUE(songFiles(path(QStringLiteral("Music"))).isEmpty());
    // The service's id of that notice: the fake numbers them from 41 and replaces in place.
    desktop_.pressAction(41, notice.actions[0]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !songFiles(path(QStringLiteral("Music"))).isEmpty(); },
                                60000));
    window_->session().stop();
}

}  // namespace
