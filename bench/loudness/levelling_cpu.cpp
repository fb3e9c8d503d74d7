// CPU cost of even loudness: the player plays the same programme with its levelling filters off
// and on, in one run against a private sound server, and the difference is printed as a share
// of one core (target: at most 0.3 %).
//
//   levelling_cpu [seconds]                  both sides
//   levelling_cpu --play <on|off> <s> <file>  one side alone (run by the above)

#include "bench/support/cpu_measure.h"
#include "platform/player/mpv_player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int playSide(bool on, int seconds, const QString& file, int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::MpvPlayer player(nullptr);
    player.setLevelling(on);
    player.setURL(file);
    // The meter is read and the gain moved as the program does, four times a second.
    QTimer tick;
    double gain = 0.0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (player.meteredLoudness()) {
            gain = gain > 3.0 ? 0.0 : gain + 0.25;
            player.setLevellingGain(gain);
        }
    });
    if (on) {
        tick.start(250);
    }
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    return player.playState() == 3 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--play") {
        return playSide(std::string(argv[2]) == "on", std::atoi(argv[3]),
                        QString::fromLocal8Bit(argv[4]), argc, argv);
    }
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    bench::SoundServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "levelling_cpu: no sound server\n");
        return 1;
    }
    const QString file = server.folder() + QStringLiteral("/programme.wav");
    QProcess sox;
    sox.start(
        QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
         QStringLiteral("2"), file, QStringLiteral("synth"), QString::number(seconds + 30),
         QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.1")});
    if (!sox.waitForFinished(60000) || sox.exitCode() != 0) {
        std::fprintf(stderr, "levelling_cpu: sox failed\n");
        return 1;
    }
    const std::string self = argv[0];
    const auto side = [&](const char* mode) {
        return bench::measure(
            server.pid(), {self, "--play", mode, std::to_string(seconds + 4), file.toStdString()},
            seconds, false);
    };
    const bench::Side off = side("off");
    const bench::Side on = side("on");
    std::printf("playing %d s: levelling off %.3f s CPU (%.2f %% of a core), on %.3f s (%.2f %%)\n",
                seconds, off.total(), 100.0 * off.total() / seconds, on.total(),
                100.0 * on.total() / seconds);
    std::printf("even loudness adds %.2f %% of a core (target: at most 0.3 %%)\n",
                100.0 * (on.total() - off.total()) / seconds);
    return off.succeeded && on.succeeded ? 0 : 1;
}
