// The player's main window as the program builds it, playing its first station: the program
// whose cost the playing benchmark measures. "--minimised" hides the window once it plays, as
// minimising to the notification area does.
//   playing_window_host <application folder> <seconds> [--minimised]
#include "app/frm_fm.h"
#include "app/main_entry.h"
#include "platform/audio/pulse_audio.h"
#include "platform/mci/mci.h"
#include "platform/mci/mpegvideo_device.h"
#include "platform/mci/waveaudio_device.h"
#include "platform/registry/registry.h"
#include "platform/registry/settings_store.h"
#include "platform/shell/shell.h"
#include "platform/ui/message_box.h"
#include "skins/picture_box.h"
#include "skins/shared_palette_style.h"

#include <QApplication>
#include <QDateTime>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

class PrintedBoxes final : public platform::MessageBoxes {
  public:
    platform::MsgAnswer show(const QString& text, int, const QString&) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return platform::MsgAnswer::No;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setStyle(new skins::SharedPaletteStyle);  // as the program has it
    const QStringList args = application.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: playing_window_host <folder> <seconds> [--minimised]\n");
        return 2;
    }
    const QString appFolder = args[1];
    PrintedBoxes boxes;
    platform::Registry registry(platform::Registry::defaultPath());
    platform::SettingsStore settings(registry);
    platform::DesktopShell shell;
    platform::SingleInstance instance(QStringLiteral("ZorvitaPlayingBench"));
    platform::MciSession mci;
    platform::registerMpegVideo(mci);
    platform::WaveAudioOptions recording;
    recording.tempFolder = appFolder;
    platform::registerWaveAudio(mci, std::move(recording));
    app::MainServices services{boxes,
                               settings,
                               registry,
                               shell,
                               instance,
                               appFolder,
                               [] { std::_Exit(0); },
                               [] {},
                               {},
                               {mci, [] { return platform::countCaptureSources(); },
                                [] { return QDateTime::currentDateTime(); }}};
    const app::MainResult started = app::Main(services);
    if (!started.window) {
        return 1;
    }
    app::FrmFM& window = *started.window;
    window.LstStations()->setCurrentRow(0);
    Q_EMIT window.PicPlay()->Click();
    if (args.contains(QStringLiteral("--minimised"))) {
        QTimer::singleShot(1000, &window, [&window] { window.hide(); });
    }
    QTimer::singleShot(args[2].toInt() * 1000, &application, &QCoreApplication::quit);
    return QApplication::exec();
}
