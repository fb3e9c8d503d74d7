// What measuring a saved song for its ReplayGain costs: `track_gain_bench <song file>...` prints,
// for each file, the CPU time measureTrackGain takes (it runs off the window's thread) and the
// gain found.
#include "songs/replay_gain.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList files = QCoreApplication::arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: track_gain_bench <song file>...\n");
        return 2;
    }
    for (const QString& file : files) {
        const double start = cpuSeconds();
        const auto gain = songs::measureTrackGain(file);
        const double used = cpuSeconds() - start;
        std::printf("%s: %.3f s of CPU, %s\n", qPrintable(file), used,
                    gain ? qPrintable(songs::gainText(gain->gainDb)) : "no gain");
    }
    return 0;
}
