// Faults met on purpose, a few cycles each, with the real main window, media player and encoder
// library, a private sound server and the local vendor site's 1 kHz stream on 127.0.0.1: the
// sound server restarted in the middle of a recording, the disk filling up during one, the
// stream server dropping its listeners while a station plays, a slow network that resets
// connections, the settings store held by another program while settings change. After each the
// program is still there and works, every recording is either saved or reported, nothing saved
// is lost, and nothing is left behind: no sound-server stream, no temporary or capture file, no
// open descriptor beyond the first clean cycle's.
#include "app/frm_fm.h"
#include "platform/audio/pulse_audio.h"
#include "platform/mci/mci.h"
#include "platform/mci/mpegvideo_device.h"
#include "platform/mci/waveaudio_device.h"
#include "platform/player/mpv_player.h"
#include "platform/ui/message_box.h"
#include "skins/picture_box.h"
#include "stations/StationFile.h"
#include "tests/app/app_folder.h"
#include "tests/converter/mp3_decode.h"
#include "tests/platform/audio/pulse_daemon.h"
#include "tests/support/temp_env.h"
#include "tools/slow-proxy/slow_proxy.h"
#include "tools/vendor-site/vendor_site.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using testing_support::AppFolderTest;
using testing_support::toneShare;

// What each open descriptor refers to (a file, "socket:[...]", "anon_inode:[eventfd]", ...).
QStringList openDescriptors() {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    QStringList targets;
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        targets << fd + QStringLiteral(" -> ") + QFile::symLinkTarget(fds.filePath(fd));
    }
    return targets;
}

class FaultCycles : public AppFolderTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pulse_.ok()) << qPrintable(pulse_.error());
        site_ = std::make_unique<vendor_site::VendorSite>(siteRoot_.path());
        ASSERT_TRUE(site_->listen(0));
        port_ = site_->port();
        ASSERT_TRUE(QFile::remove(encoderLibrary()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVITA_APP_DIR "/Zorvita.dll"), encoderLibrary()));
        WriteStationFile(appFolder() + QStringLiteral("/Player.dll"), {QStringLiteral("Tone FM")},
                         {site_->baseUrl() + QStringLiteral("/stream.mp3")});
        // A skin besides the built-in one, for the settings panel to choose.
        const QString skins = appFolder() + QStringLiteral("/Skins/Aurora");
        ASSERT_TRUE(QDir().mkpath(skins));
        for (const QString& file :
             QDir(QStringLiteral(ZORVITA_APP_DIR "/Skins/Aurora")).entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVITA_APP_DIR "/Skins/Aurora/") + file,
                                    skins + QLatin1Char('/') + file));
        }
        platform::registerMpegVideo(session_);
        platform::WaveAudioOptions options;
        options.tempFolder = appFolder();
        platform::registerWaveAudio(session_, std::move(options));
        window_ = std::make_unique<app::FrmFM>(
            boxes, settings(), registry(), shell,
            app::composeRadio(
                boxes, settings(), registry(), shell, appFolder(),
                app::MediaServices{session_, [] { return platform::countCaptureSources(); },
                                   [] { return QDateTime::currentDateTime(); }}),
            appFolder(), [] {});
        window_->Form_Load();
        ASSERT_TRUE(boxes.shown().empty());
    }
    void TearDown() override { window_.reset(); }

    QString encoderLibrary() const { return appFolder() + QStringLiteral("/Zorvita.dll"); }

    int streams(const char* kind) const {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("list"), QStringLiteral("short"), QString::fromLatin1(kind)});
        pactl.waitForFinished(10000);
        return static_cast<int>(pactl.readAllStandardOutput().count('\n'));
    }

    bool play() {
        QTest::mouseClick(window_->PicPlay(), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return window_->WM()->playState() == 3; }, 20000)) {
            return false;
        }
        // The stream's sound reaches the output before a recording starts.
        QTest::qWait(500);
        return true;
    }

    // Records with the Record button, running `fault` three seconds after the press and pressing
    // Stop `stopAfterMs` after it unless the recording has ended by itself. Returns the
    // recording's path without extension.
    QString record(const std::function<void()>& fault, int stopAfterMs = 5000) {
        boxes.answerNext(platform::MsgAnswer::No);
        stoppedByHand_ = false;
        // Local timers: one not yet fired when the recording ends never fires into the next.
        QTimer faultTimer;
        faultTimer.setSingleShot(true);
        QObject::connect(&faultTimer, &QTimer::timeout, fault);
        faultTimer.start(3000);
        QTimer stopTimer;
        stopTimer.setSingleShot(true);
        QObject::connect(&stopTimer, &QTimer::timeout, [&] {
            if (window_->session().recording()) {
                stoppedByHand_ = true;
                QTest::mouseClick(window_->PicRecordStop(), Qt::LeftButton);
            }
        });
        stopTimer.start(stopAfterMs);
        QTest::mouseClick(window_->PicRecord(), Qt::LeftButton);
        return appFolder() + QLatin1Char('/') + window_->session().recorder().RecordFileName;
    }

    // The recording was saved as an MP3 with the tone up to the fault, after the reports given
    // (each once), or the user was told why not and what was kept; either way no capture or
    // temporary file stays.
    void expectSavedOrReported(const QString& base, const QStringList& reports = {}) {
        ASSERT_FALSE(boxes.shown().empty()) << "no word to the user";
        const auto& last = boxes.shown().back();
        if (QFile::exists(base + QStringLiteral(".mp3"))) {
            QStringList before;
            for (std::size_t i = 0; i + 1 < boxes.shown().size(); ++i) {
                before.append(boxes.shown()[i].text);
            }
            EXPECT_EQ(before, reports);
            EXPECT_EQ(last.text, QStringLiteral("MP3 File created successfully.\r\nDo you want to "
                                                "listen to the below file?\r\n") +
                                     base + QStringLiteral(".mp3"));
            const testing_support::DecodedMp3 d =
                testing_support::decodeMp3(base + QStringLiteral(".mp3"));
            ASSERT_TRUE(d.ok);
            // Half a second to one second in: the capture has started, the fault has not come.
            EXPECT_GT(toneShare(d.firstChannel.mid(d.rate, d.rate), 1, d.rate, 1000), 0.8);
        } else {
            EXPECT_EQ(last.icon(), platform::MsgCritical) << qPrintable(last.text);
        }
        EXPECT_FALSE(QFile::exists(base + QStringLiteral(".tmp")));
        const QStringList hidden =
            QDir(appFolder()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(hidden.isEmpty()) << qPrintable(hidden.join(QLatin1Char(' ')));
        boxes.clear();
    }

    // Stops the player; then every stream of the sound server is gone and the descriptors are
    // back to the count of the first clean cycle.
    void expectNothingLeft() {
        QTest::mouseClick(window_->PicStop(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return streams("sink-inputs") == 0 && streams("source-outputs") == 0; }, 15000))
            << streams("sink-inputs") << " playing, " << streams("source-outputs") << " recording";
        ASSERT_TRUE(baseline_.has_value());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return openDescriptors().size() <= baseline_->size(); }, 10000))
            << qPrintable(openDescriptors().join(QLatin1Char(' '))) << " open, "
            << qPrintable(baseline_->join(QLatin1Char(' '))) << " after the first cycle";
    }

    // One clean cycle: what a fault must not change afterwards.
    void cleanCycle() {
        ASSERT_TRUE(play());
        expectSavedOrReported(record([] {}));
        QTest::mouseClick(window_->PicStop(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return streams("sink-inputs") == 0; }, 15000));
        if (!baseline_) {
            baseline_ = openDescriptors();
        }
    }

    testing_support::PulseDaemon pulse_;
    QTemporaryDir siteRoot_;
    std::unique_ptr<vendor_site::VendorSite> site_;
    quint16 port_ = 0;
    platform::MciSession session_;
    std::unique_ptr<app::FrmFM> window_;
    std::optional<QStringList> baseline_;
    bool stoppedByHand_ = false;
};

TEST_F(FaultCycles, TheSoundServerRestartsDuringRecordings) {
    if (pulse_.external() && qEnvironmentVariableIsEmpty("ZORVITA_TEST_PULSE_RESTART")) {
        GTEST_SKIP() << "no restart command for the existing server";
    }
    cleanCycle();
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // After a restart the player may have stopped visibly; Play starts it again.
        if (window_->WM()->playState() != 3) {
            boxes.clear();
            ASSERT_TRUE(play());
        }
        expectSavedOrReported(
            record([&] { ASSERT_TRUE(pulse_.restart(300)) << qPrintable(pulse_.error()); }));
        // Playing again, or stopped where the user sees it: never "playing" with no sound.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window_->WM()->playState() != 3 || streams("sink-inputs") > 0; }, 15000))
            << "playing with no stream on the sound server";
        expectNothingLeft();
    }
    cleanCycle();
}

TEST_F(FaultCycles, TheDiskFillsUpDuringRecordings) {
    cleanCycle();
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        std::unique_ptr<testing_support::FileSizeLimit> full;
        ASSERT_TRUE(play());
        // Room for about a second and a half of capture, less than the recording needs. Stop is
        // pressed only late: the full disk must end the recording by itself.
        const QString base = record(
            [&] { full = std::make_unique<testing_support::FileSizeLimit>(300 * 1024); }, 30000);
        full.reset();
        EXPECT_FALSE(stoppedByHand_) << "the recording went on on a full disk until Stop";
        // Told once; what fitted is saved.
        expectSavedOrReported(base, {QStringLiteral("The disk is full. The recording was ended "
                                                    "and what was captured was kept.")});
        expectNothingLeft();
    }
    cleanCycle();
}

TEST_F(FaultCycles, TheStreamServerDropsItsListenersWhileAStationPlays) {
    cleanCycle();
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(play());
        // Every connection closed at once, the server back half a second later on its address.
        site_.reset();
        QTest::qWait(500);
        site_ = std::make_unique<vendor_site::VendorSite>(siteRoot_.path());
        ASSERT_TRUE(site_->listen(port_));
        // The player plays again or has stopped and said so; it never stays "playing" mute.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return site_->streamListeners() > 0 ||
                       (window_->WM()->playState() != 3 && !boxes.shown().empty());
            },
            20000));
        boxes.clear();
        expectNothingLeft();
    }
    cleanCycle();
}

TEST_F(FaultCycles, ASlowNetworkResettingConnectionsLeavesThePlayerUsable) {
    cleanCycle();
    // Each cycle meets a new slow network whose first connection is reset a second or more into
    // its answer and whose next ten pass: the fault comes while the station plays, and whatever
    // the player does to recover meets no second one.
    constexpr qint64 kWithin = 64 * 1024;
    std::vector<bool> plan(11, false);
    plan.front() = true;
    slow_proxy::Options options;
    options.targetPort = port_;
    options.resetWithinBytes = kWithin;
    options.seed = slow_proxy::seedStartingWith(plan, options.resetShare, kWithin, 16 * 1024);
    quint16 proxyPort = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        auto owned = std::make_unique<slow_proxy::SlowProxy>(options);
        slow_proxy::SlowProxy& proxy = *owned;
        ASSERT_TRUE(proxy.listen(proxyPort));
        proxyPort = proxy.port();
        boxes.clear();
        window_->session().playStream(
            QStringLiteral("Tone FM"),
            QStringLiteral("http://127.0.0.1:%1/stream.mp3").arg(proxyPort));
        ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.resets() == 1; }, 30000));
        // Playing again through the network, or stopped where the user sees it: never "playing"
        // with nothing coming.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (window_->WM()->playState() == 3 && proxy.connections() > 1 &&
                        proxy.open() > 0 && site_->streamListeners() > 0 &&
                        streams("sink-inputs") > 0) ||
                       (window_->WM()->playState() != 3 && !boxes.shown().empty());
            },
            40000))
            << "state " << window_->WM()->playState() << ", " << boxes.shown().size()
            << " messages";
        EXPECT_LE(boxes.shown().size(), 1U) << qPrintable(boxes.shown().back().text);
        EXPECT_EQ(proxy.resets(), 1);
        boxes.clear();
        // The window still plays a station from its list.
        ASSERT_TRUE(play());
        // The proxy's sockets are this test's own, not the player's.
        owned.reset();
        expectNothingLeft();
    }
    cleanCycle();
}

// Another program holds the settings store while the user changes the skin and the headlines in
// the settings panel: nothing saved before is lost or half written, the user is told once, and
// the same choices are saved once the store is free.
TEST_F(FaultCycles, TheSettingsStoreHeldByAnotherProgramWhileSettingsChange) {
    const QString store = registry().filePath();
    ASSERT_TRUE(play());
    const auto choose = [&](const QString& skin, bool toggleNews) {
        window_->PicSettings_Click();
        if (toggleNews) {
            window_->ChkNews()->setChecked(!window_->ChkNews()->isChecked());
        }
        const QList<QListWidgetItem*> found =
            window_->LstSkins()->findItems(skin, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        window_->LstSkins()->setCurrentItem(found.front());
        window_->PicOK_Click();
    };
    QString skin = QStringLiteral("Aurora");
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        const QString news = setting(QStringLiteral("News"), QStringLiteral("Show"));
        const QString before = setting(QStringLiteral("Skin"), QStringLiteral("Current"));
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();
        QProcess holder;
        holder.start(QStringLiteral(HELPER), {QStringLiteral("hold-store-lock"), store});
        ASSERT_TRUE(holder.waitForReadyRead(30000));
        ASSERT_EQ(holder.readLine().trimmed(), QByteArray("locked"));
        boxes.clear();
        const int state = window_->WM()->playState();

        // OK waits for the store with the window's events going on, then says so once.
        choose(skin, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.shown().empty(); }, 10000));
        ASSERT_EQ(boxes.shown().size(), 1U);
        EXPECT_EQ(boxes.shown().front().text,
                  QStringLiteral("The setting was not saved: the settings file is in use by "
                                 "another program. Please try again.\r\n") +
                      store);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), saved) << "the store changed while another program held it";
        file.close();
        // The skin was not stored, so it was not loaded either (a reload stops the station).
        EXPECT_EQ(window_->WM()->playState(), state);
        EXPECT_TRUE(window_->isVisible());

        holder.kill();
        holder.waitForFinished();
        // Given up on, the choices are not saved behind the user's back.
        QTest::qWait(200);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), saved);
        file.close();
        EXPECT_EQ(boxes.shown().size(), 1U);
        boxes.clear();
        // Once the store is free, the same choices are saved.
        choose(skin, false);
        EXPECT_TRUE(boxes.shown().empty()) << qPrintable(boxes.shown().front().text);
        EXPECT_EQ(setting(QStringLiteral("Skin"), QStringLiteral("Current")), skin);
        EXPECT_NE(setting(QStringLiteral("News"), QStringLiteral("Show")), news);
        EXPECT_NE(before, skin);
        skin = skin == QStringLiteral("Aurora") ? QStringLiteral("Spider Man")
                                                : QStringLiteral("Aurora");
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isVisible(); }, 10000));
    }
}

}  // namespace
