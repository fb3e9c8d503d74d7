// What playing the local 128 kbit/s stream costs: the player's main window shown, the same
// window minimised to the notification area, Goodvibes (started, then told to play by
// `goodvibes-client play <address>`, its window shown) and the mpv command-line player with a
// window, one after another on the same stream, private sound server and display. Each figure is
// the program's CPU time plus the sound server's over the measured seconds, after a warm-up in
// which the stream connects; the display server is not counted.
//   dbus-run-session -- xvfb-run -a build/bench/player/playing_cpu [seconds [--zorvita-only]]
//   (default 30 seconds)
#include "bench/support/cpu_measure.h"
#include "stations/StationFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kWarmUp = 6;

double percent(const bench::Side& s, int seconds) {
    return 100.0 * s.total() / seconds;
}

void print(const char* name, const bench::Side& s, int seconds) {
    std::printf("%-34s own %6.3f s  server %6.3f s  %5.2f %% of a core\n", name, s.own, s.server,
                percent(s, seconds));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    // "--zorvita-only" measures the player's two sides and nothing else, for trying changes.
    const bool onlyZorvita = argc > 2 && std::string(argv[2]) == "--zorvita-only";
    if (!qEnvironmentVariableIsSet("DISPLAY") ||
        !qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "run under dbus-run-session and xvfb-run: the programs need both\n");
        return 2;
    }
    bench::SoundServer server;
    if (!server.ok()) {
        return 1;
    }
    // Goodvibes keeps its settings in memory, not in the user's dconf database.
    qputenv("GSETTINGS_BACKEND", "memory");

    QProcess site;
    site.start(
        QStringLiteral(ZORVITA_VENDOR_SITE),
        {QStringLiteral("--root"), server.folder(), QStringLiteral("--port"), QStringLiteral("0")});
    if (!site.waitForReadyRead(10000)) {
        std::fprintf(stderr, "vendor site did not start\n");
        return 1;
    }
    const QString port =
        QString::fromLatin1(site.readLine()).section(QLatin1Char(' '), 1).trimmed();
    const std::string stream =
        QString(QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/stream.mp3"))
            .toStdString();

    // The application folder with one station: the local stream.
    const QString appFolder = server.folder() + QStringLiteral("/Zorvita");
    if (QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-r"), QStringLiteral(ZORVITA_APP_DIR), appFolder}) !=
        0) {
        return 1;
    }
    WriteStationFile(appFolder + QStringLiteral("/Player.dll"), {QStringLiteral("Local tone")},
                     {QString::fromStdString(stream)});

    const std::string host =
        QString(QCoreApplication::applicationDirPath() + QStringLiteral("/playing_window_host"))
            .toStdString();
    const std::string total = std::to_string(seconds + kWarmUp + 5);
    const std::string folder = appFolder.toStdString();
    std::printf("stream %s, %d s each after %d s of warm-up, same sound server and display\n",
                stream.c_str(), seconds, kWarmUp);

    const bench::Side shown =
        bench::measure(server.pid(), {host, folder, total}, seconds, true, kWarmUp);
    print("Zorvita, window shown", shown, seconds);
    const bench::Side minimised =
        bench::measure(server.pid(), {host, folder, total, "--minimised"}, seconds, true, kWarmUp);
    print("Zorvita, minimised", minimised, seconds);
    if (onlyZorvita) {
        return 0;
    }
    // The client call goes out once Goodvibes owns its bus name; exec keeps the measured process
    // Goodvibes itself.
    const std::string goodvibesScript =
        "(for i in 1 2 3 4 5 6 7 8 9 10; do sleep 0.5; "
        "goodvibes-client play '" +
        stream + "' >/dev/null 2>&1 && break; done) & exec goodvibes";
    const bench::Side goodvibes =
        bench::measure(server.pid(), {"sh", "-c", goodvibesScript}, seconds, true, kWarmUp);
    print("Goodvibes, window shown", goodvibes, seconds);
    const bench::Side mpv = bench::measure(
        server.pid(),
        {"mpv", "--no-config", "--force-window=yes", "--really-quiet", "--ao=pulse", stream},
        seconds, true, kWarmUp);
    print("mpv --force-window=yes", mpv, seconds);

    const auto ratio = [](const bench::Side& a, const bench::Side& b) {
        return b.total() > 0 ? a.total() / b.total() : 0.0;
    };
    std::printf(
        "shown %.2f %% of a core (target <= 1.2 %%); shown / mpv %.2f, shown / Goodvibes "
        "%.2f\n",
        percent(shown, seconds), ratio(shown, mpv), ratio(shown, goodvibes));
    std::printf("minimised / Goodvibes %.2f (target <= 1.00), minimised / mpv %.2f\n",
                ratio(minimised, goodvibes), ratio(minimised, mpv));
    site.terminate();
    site.waitForFinished();
    return 0;
}
