#include "app/controls.h"
#include "app/features/compose_schedule.h"
#include "app/features/compose_songs.h"
#include "app/features/directory_feature.h"
#include "app/features/history_feature.h"
#include "app/features/loudness_feature.h"
#include "app/features/schedule_feature.h"
#include "app/features/station_lists_feature.h"
#include "app/features/station_manager_sink.h"
#include "app/frm_fm.h"
#include "app/help/frm_message.h"
#include "app/main_entry.h"
#include "app/startup_trace.h"
#include "common/AppFolders.h"
#include "common/HeapLimits.h"
#include "common/UserFolders.h"
#include "platform/audio/pulse_audio.h"
#include "platform/file/posix_file.h"
#include "platform/mci/mci.h"
#include "platform/mci/mpegvideo_device.h"
#include "platform/mci/waveaudio_device.h"
#include "platform/notify/desktop_notifications.h"
#include "platform/player/mpv_player.h"
#include "platform/registry/registry.h"
#include "platform/registry/settings_store.h"
#include "platform/shell/shell.h"
#include "platform/testcontrol/test_control.h"
#include "platform/ui/message_box.h"
#include "recording/LiveEncoding.h"
#include "recording/RecordFlow.h"
#include "recording/RecordingSource.h"
#include "schedule/Autostart.h"
#include "session/radio_session.h"
#include "skins/shared_palette_style.h"

#include <QApplication>
#include <QDateTime>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    KeepHeapsSmall();
    app::StartupTrace::mark("main");
    QApplication application(argc, argv);
    // Windows that follow the skin's colours draw through it, so skin changes do not pile up the
    // names of the style's cached pictures.
    QApplication::setStyle(new skins::SharedPaletteStyle);
    // Ties the window to the menu's desktop entry (its name and icon) on desktops that ask.
    QGuiApplication::setDesktopFileName(QStringLiteral("zorvita"));
    app::StartupTrace::mark("qapplication");
    platform::QtMessageBoxes boxes;
    platform::Registry registry(platform::Registry::defaultPath());
    platform::SettingsStore settings(registry);
    app::StartupTrace::mark("settings");
    platform::DesktopShell shell;
    platform::SingleInstance instance(QStringLiteral("Zorvita"));
    const AppFolders folders = ChooseAppFolders(QCoreApplication::applicationDirPath());

    // One command-string session for the program: the start sound and the recorder. Captured
    // sound waits in the folder of the written files (the application folder where the user can
    // write it), where a crashed recording is found again at the next start.
    platform::MciSession mci;
    platform::registerMpegVideo(mci);
    platform::WaveAudioOptions recording;
    recording.tempFolder = folders.data;
    recording.openCapture = CaptureAsSet(settings);
    // The Record button's recording is encoded as it is written, so Stop has only the rest to do.
    // The encoder library comes from the application folder; the MP3 grows unnamed beside the
    // recordings, so naming it at Stop never crosses file systems.
    const auto liveEncoding = std::make_shared<LiveEncoding>(folders.shipped);
    liveEncoding->setOutputOpener([dir = folders.recordings](const QString&) {
        return platform::openUnnamedFile(dir, 0666);
    });
    recording.tap = liveEncoding;
    platform::registerWaveAudio(mci, std::move(recording));

    // Lives until it is closed or the program ends; ending the program through Exit never closes
    // it, so its close handler runs when the user closes it, or the main window from outside.
    std::unique_ptr<app::FrmMessage> help;
    // The main menu's features, attached to the window before its load sequence runs.
    std::unique_ptr<app::HistoryFeature> history;
    std::unique_ptr<app::StationListsFeature> stationLists;
    std::unique_ptr<app::StationManagerSink> stationSink;
    app::MainServices services{
        boxes,
        settings,
        registry,
        shell,
        instance,
        folders,
        // Ending at once: no other window's close handler runs. Every setting is already on
        // disk (each write replaces the store file), so nothing is lost.
        [] {
            std::fflush(nullptr);
            std::_Exit(0);
        },
        [&] {
            help = std::make_unique<app::FrmMessage>(boxes, settings, shell);
            help->show();
        },
        [&](app::FrmFM& window) {
            history = std::make_unique<app::HistoryFeature>(
                window, shell, settings, UserDatabasePath(),
                [&window] { return window.session().currentStation(); });
            stationLists = std::make_unique<app::StationListsFeature>(
                window, [&window] { return app::shownStations(window.session().stations()); });
            stationSink = std::make_unique<app::StationManagerSink>(window.session().stations());
            stationLists->enableImport(*stationSink);
            // Owned by the window, so they go with it.
            new app::LoudnessFeature(window.mainMenu(), *window.WM(), settings, boxes, &window);
            app::composeDirectoryFeature(window);
            auto& scheduling =
                app::composeSchedule(window, QCoreApplication::applicationFilePath(),
                                     std::make_unique<platform::DesktopNotifications>(
                                         QStringLiteral("Zorvita"), QStringLiteral("zorvita"),
                                         QStringLiteral("zorvita")));
            auto& songs = app::composeSongs(window);
            history->offerKeepingSongs(songs);
            scheduling.offerSongs(songs);
        },
        {mci, [] { return platform::countCaptureSources(); },
         [] { return QDateTime::currentDateTime(); }, PlayerSoundReadyAsSet(settings),
         liveEncoding.get()},
    };
    const app::MainResult started = app::Main(services);
    if (!started.window) {
        return 0;
    }
    // Started with the desktop for scheduled recordings: straight to the notification area.
    if (QCoreApplication::arguments().contains(QLatin1String(schedule::kStartMinimisedOption))) {
        started.window->setWindowState(started.window->windowState() | Qt::WindowMinimized);
    }
    const auto testControl = platform::TestControl::fromEnvironment(QStringLiteral("Zorvita"));
    return QApplication::exec();
}
