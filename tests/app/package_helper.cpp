// The player's window as the package test's unprivileged user runs it: the folders are chosen
// from the unpacked application folder as the program chooses them, and the window is composed
// as the program composes it, with message boxes printed to stderr (Yes/No answered No, but Yes
// in "update").
//
//   package_helper add <application folder> <name> <address>
//       Adds a station through the station manager and ends.
//   package_helper update <application folder>
//       Updates the station list from the vendor site (ZORVITA_VENDOR_HOST) with the station
//       manager's update button and ends. Exits 0 only when the window then lists more stations.
//   package_helper list <application folder>
//       Prints the names of the window's stations, one a line.
//   package_helper record <application folder> <station name>
//       Plays the station, records three seconds with the Record button, stops, and prints the
//       MP3's path. Exits 0 only when the MP3 holds the 1 kHz tone.
//   package_helper advanced <application folder> <station name>
//       Plays the station and records the sound server's null output with the advanced recorder
//       for two seconds; prints the MP3's path once the converter has made it. Exits 0 only when
//       the MP3 holds the 1 kHz tone.
//   package_helper hang <application folder> <station name>
//       Plays the station and records; prints "capturing" once the hidden capture file holds a
//       second of sound, then waits to be killed.
#include "app/frm_fm.h"
#include "common/AppFolders.h"
#include "platform/audio/capture_server.h"
#include "platform/audio/pulse_audio.h"
#include "platform/mci/mci.h"
#include "platform/mci/mpegvideo_device.h"
#include "platform/mci/waveaudio_device.h"
#include "platform/player/mpv_player.h"
#include "platform/registry/registry.h"
#include "platform/registry/settings_store.h"
#include "platform/shell/shell.h"
#include "platform/ui/message_box.h"
#include "recorder/FrmRecorder.h"
#include "recording/ModRecorder.h"
#include "recording/RecordingSource.h"
#include "session/radio_session.h"
#include "skins/picture_box.h"
#include "stations/StationManager.h"
#include "tests/converter/mp3_decode.h"
#include "tests/platform/audio/pulse_daemon.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

class PrintedBoxes final : public platform::MessageBoxes {
  public:
    platform::MsgAnswer show(const QString& text, int, const QString& caption) override {
        std::fprintf(stderr, "box [%s]: %s\n", qPrintable(caption), qPrintable(text));
        return answerYes ? platform::MsgAnswer::Yes : platform::MsgAnswer::No;
    }

    bool answerYes = false;
};

// A second of 48 kHz 16-bit stereo behind the header.
constexpr qint64 kSecondOfSound = 44 + 48000 * 4;

bool playStation(app::FrmFM& window, const QString& name,
                 const std::function<bool()>& playerSoundReady) {
    const QModelIndexList found = window.LstStations()->model()->match(
        window.LstStations()->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    if (found.isEmpty()) {
        std::fprintf(stderr, "no station named %s\n", qPrintable(name));
        return false;
    }
    window.LstStations()->setCurrentRow(found.first().row());
    QTest::mouseClick(window.PicPlay(), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return window.WM()->playState() == 3 && playerSoundReady(); },
                         30000)) {
        std::fprintf(stderr, "the station did not play\n");
        return false;
    }
    // Lets the stream's sound reach the sound server before the recording starts.
    QTest::qWait(500);
    return true;
}

bool holdsTone(const QString& mp3) {
    const testing_support::DecodedMp3 d = testing_support::decodeMp3(mp3);
    if (!d.ok || d.frames() < d.rate * 2) {
        std::fprintf(stderr, "%s: no MP3 of at least two seconds\n", qPrintable(mp3));
        return false;
    }
    const QByteArray& left = d.firstChannel;
    const double share =
        testing_support::toneShare(left.mid(left.size() / 4, left.size() / 2), 1, d.rate, 1000);
    std::fprintf(stderr, "1 kHz share of the recording: %.3f\n", share);
    return share > 0.8;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: package_helper add|update|list|record|advanced|hang <folder> ...\n");
        return 2;
    }
    const QString mode = args[1];
    PrintedBoxes boxes;
    platform::Registry registry(platform::Registry::defaultPath());
    platform::SettingsStore settings(registry);
    platform::DesktopShell shell;
    const AppFolders folders = ChooseAppFolders(args[2]);

    platform::MciSession mci;
    platform::registerMpegVideo(mci);
    platform::WaveAudioOptions recording;
    recording.tempFolder = folders.data;
    recording.openCapture = CaptureAsSet(settings);
    platform::registerWaveAudio(mci, std::move(recording));
    const std::function<bool()> playerSoundReady = PlayerSoundReadyAsSet(settings);

    app::FrmFM window(
        boxes, settings, registry, shell,
        app::composeRadio(
            boxes, settings, registry, shell, folders,
            app::MediaServices{mci, [] { return platform::countCaptureSources(); },
                               [] { return QDateTime::currentDateTime(); }, playerSoundReady}),
        folders, [] { std::_Exit(3); });
    window.Form_Load();

    if (mode == QLatin1String("add") && args.size() == 5) {
        window.session().addStation(args[3], args[4]);
        return 0;
    }
    if (mode == QLatin1String("update")) {
        boxes.answerYes = true;
        const int before = window.LstStations()->count();
        window.CmdLive()->click();
        return window.LstStations()->count() > before ? 0 : 1;
    }
    if (mode == QLatin1String("list")) {
        for (int i = 0; i < window.LstStations()->count(); ++i) {
            std::printf("%s\n", qPrintable(window.LstStations()->text(i)));
        }
        return 0;
    }
    if (mode == QLatin1String("record") && args.size() == 4) {
        if (!playStation(window, args[3], playerSoundReady)) {
            return 1;
        }
        QTimer::singleShot(3000, &window,
                           [&] { QTest::mouseClick(window.PicRecordStop(), Qt::LeftButton); });
        // Returns once the recording has been stopped, saved and converted.
        QTest::mouseClick(window.PicRecord(), Qt::LeftButton);
        const QString mp3 = folders.recordings + QLatin1Char('/') +
                            window.session().recorder().RecordFileName + QStringLiteral(".mp3");
        std::printf("%s\n", qPrintable(mp3));
        return holdsTone(mp3) ? 0 : 1;
    }
    if (mode == QLatin1String("advanced") && args.size() == 4) {
        if (!playStation(window, args[3], playerSoundReady)) {
            return 1;
        }
        recorder::FrmRecorder advanced(boxes, settings, ChooseAppFolders(args[2]),
                                       platform::makePulseCaptureServer(), {});
        advanced.load();
        advanced.show();
        const int monitor = advanced.cboDev()->findText(QStringLiteral("Monitor of Null Output"));
        if (monitor < 0) {
            std::fprintf(stderr, "no monitor of the null output\n");
            return 1;
        }
        advanced.cboDev()->setCurrentIndex(monitor);
        Q_EMIT advanced.cboDev()->activated(monitor);
        advanced.cmdDo()->click();
        if (!advanced.recording() ||
            !QTest::qWaitFor([&] { return advanced.elapsedMs() >= 2500; }, 20000)) {
            std::fprintf(stderr, "the advanced recorder did not record\n");
            return 1;
        }
        const QString mp3 = advanced.txtFile()->text();
        advanced.cmdDo()->click();
        if (!QTest::qWaitFor([&] { return !advanced.saving(); }, 60000)) {
            std::fprintf(stderr, "the converter did not end\n");
            return 1;
        }
        std::printf("%s\n", qPrintable(mp3));
        return holdsTone(mp3) ? 0 : 1;
    }
    if (mode == QLatin1String("hang") && args.size() == 4) {
        if (!playStation(window, args[3], playerSoundReady)) {
            return 1;
        }
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            const QFileInfoList captures =
                QDir(folders.data)
                    .entryInfoList({QStringLiteral(".recording-*")}, QDir::Files | QDir::Hidden);
            if (!captures.isEmpty() && captures.first().size() > kSecondOfSound) {
                watch.stop();
                std::printf("capturing\n");
                std::fflush(stdout);
            }
        });
        watch.start(100);
        // The recording's wait runs the event loop until the process is killed.
        QTest::mouseClick(window.PicRecord(), Qt::LeftButton);
        return 1;
    }
    std::fprintf(stderr, "unknown mode or arguments\n");
    return 2;
}
