// The station directory at 50,000 stations: building the local copy from the downloaded list (and
// the longest the window's thread waits meanwhile), a search per keystroke on the copy against
// the same search asked of the network stand-in, and opening the window with its results.
// `directory_bench [stations [database]]` (default 50000); run the window part under `xvfb-run -a`
// or with QT_QPA_PLATFORM=offscreen. Nothing here asserts a time: it prints them.

#include "directory/directory_client.h"
#include "directory/find_stations_window.h"
#include "directory/station_sink.h"
#include "tools/directory-standin/standin.h"
#include "tools/directory-standin/standin_data.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUrlQuery>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using directory::DirectoryClient;
using directory::SearchQuery;

class NoSink final : public directory::StationSink {
  public:
    void play(const QString&, const QString&) override {}
    Added add(const QString&, const QString&) override { return Added::Added; }
};

// CPU seconds of the process or of the calling thread: on a machine shared with other work the
// wall-clock times below include waiting for a core, these do not.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Summary {
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

Summary summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        return {};
    }
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

// What a user types, one keystroke at a time, with the filters set beside it.
std::vector<SearchQuery> keystrokes() {
    std::vector<SearchQuery> out;
    const auto typed = [&](const QString& words, SearchQuery base = {}) {
        for (qsizetype n = 1; n <= words.size(); ++n) {
            base.text = words.left(n);
            out.push_back(base);
        }
    };
    typed(QStringLiteral("radio velmora"));
    typed(QStringLiteral("test tone"));
    typed(QStringLiteral("радио вол"));
    typed(QStringLiteral("ラジオ"));
    typed(QStringLiteral("jazz fm"));
    SearchQuery country;
    country.country = QStringLiteral("Avaloria");
    typed(QStringLiteral("radio"), country);
    SearchQuery tag;
    tag.tag = QStringLiteral("jazz");
    typed(QStringLiteral("wave"), tag);
    out.push_back(tag);
    SearchQuery many;
    many.language = QStringLiteral("greek");
    many.codec = QStringLiteral("FLAC");
    many.minBitrate = 192;
    many.onlyWorking = true;
    typed(QStringLiteral("k"), many);
    out.push_back(many);
    SearchQuery rare;  // a filter few stations pass, with no words: the worst case for a scan
    rare.tag = QStringLiteral("test tone");
    rare.codec = QStringLiteral("FLAC");
    out.push_back(rare);
    out.push_back(SearchQuery{});
    return out;
}

// The longest gap between ticks of a 2 ms timer on this thread while `run` waits for `done`.
template <typename Signal>
double longestStall(DirectoryClient& client, Signal done, const std::function<void()>& run) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    qint64 worst = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start(2);
    QObject::connect(&client, &DirectoryClient::building, [&] {
        std::printf("  building from %.0f ms, longest wait so far %.0f ms\n",
                    double(clock.elapsed()), double(worst));
    });
    QEventLoop loop;
    QObject::connect(&client, done, &loop, &QEventLoop::quit);
    run();
    loop.exec();
    return double(worst);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    QTemporaryDir dir;
    QElapsedTimer clock;

    clock.start();
    directory_standin::Standin standin(directory_standin::generateStationList(
        count, QStringLiteral("http://127.0.0.1:9/stream.mp3")));
    standin.listen();
    std::printf("stand-in: %d stations made in %.0f ms\n", count, double(clock.elapsed()));

    // A second argument keeps the database there, to look at afterwards.
    DirectoryClient client(argc > 2 ? QString::fromLocal8Bit(argv[2])
                                    : dir.filePath(QStringLiteral("zorvita.sqlite")));
    client.setServers({standin.baseUrl()});
    QElapsedTimer phase;
    double buildMs = 0;
    double buildCpu = 0;
    double uiCpu = 0;
    QObject::connect(&client, &DirectoryClient::building, [&] {
        phase.start();
        buildCpu = cpuSeconds(RUSAGE_SELF);
        uiCpu = cpuSeconds(RUSAGE_THREAD);
    });
    QObject::connect(&client, &DirectoryClient::refreshed, [&](bool ok, const QString& message) {
        buildMs = double(phase.elapsed());
        buildCpu = cpuSeconds(RUSAGE_SELF) - buildCpu;
        uiCpu = cpuSeconds(RUSAGE_THREAD) - uiCpu;
        if (!ok) {
            std::printf("refresh failed: %s\n", qPrintable(message));
        }
    });
    clock.restart();
    const double stall =
        longestStall(client, &DirectoryClient::refreshed, [&] { client.refresh(); });
    std::printf(
        "refresh: %.0f ms in all, building the copy %.0f ms (target 5000 ms) using "
        "%.0f ms of CPU, of which the window's thread %.0f ms; the window's thread waited "
        "at most %.0f ms at a time for a core\n",
        double(clock.elapsed()), buildMs, buildCpu * 1e3, uiCpu * 1e3, stall);

    // Search on the copy, every keystroke, several rounds.
    const std::vector<SearchQuery> queries = keystrokes();
    std::vector<double> local;
    std::vector<double> localCpu;
    size_t rows = 0;
    for (int round = 0; round < 20; ++round) {
        for (const SearchQuery& query : queries) {
            QElapsedTimer one;
            one.start();
            const double cpu = threadCpuMs();
            rows += client.store().search(query).size();
            localCpu.push_back(threadCpuMs() - cpu);
            local.push_back(double(one.nsecsElapsed()) / 1e6);
            if (round == 0 && localCpu.back() > 10) {
                std::printf("  slow: \"%s\" country %s language %s tag %s codec %s: %.1f ms CPU\n",
                            qPrintable(query.text), qPrintable(query.country),
                            qPrintable(query.language), qPrintable(query.tag),
                            qPrintable(query.codec), localCpu.back());
            }
        }
    }
    const Summary l = summarise(local);
    const Summary lc = summarise(localCpu);
    std::printf(
        "search on the copy: %zu keystrokes, median %.2f ms, 95th %.2f ms, worst %.2f ms "
        "(target 10 ms); CPU time median %.2f ms, 95th %.2f ms, worst %.2f ms; %zu rows\n",
        local.size(), l.median, l.p95, l.worst, lc.median, lc.p95, lc.worst, rows);

    // The same keystrokes asked of the stand-in over HTTP, one request each, as a client without
    // a copy does (the stand-in's own name search; filters left to it).
    QNetworkAccessManager network;
    std::vector<double> remote;
    // The first request, which makes the stand-in parse its list, is not counted.
    std::vector<SearchQuery> asked{SearchQuery{}};
    asked.insert(asked.end(), queries.begin(), queries.end());
    for (const SearchQuery& query : asked) {
        QUrlQuery parameters;
        parameters.addQueryItem(QStringLiteral("name"), query.text);
        parameters.addQueryItem(QStringLiteral("limit"), QStringLiteral("200"));
        parameters.addQueryItem(QStringLiteral("order"), QStringLiteral("clickcount"));
        parameters.addQueryItem(QStringLiteral("reverse"), QStringLiteral("true"));
        QUrl url(standin.baseUrl() + QStringLiteral("/json/stations/search"));
        url.setQuery(parameters);
        QElapsedTimer one;
        one.start();
        QNetworkReply* reply = network.get(QNetworkRequest(url));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->readAll();
        reply->deleteLater();
        remote.push_back(double(one.nsecsElapsed()) / 1e6);
    }
    remote.erase(remote.begin());
    const Summary r = summarise(remote);
    std::printf(
        "search over the network stand-in (127.0.0.1, one request per keystroke, the stand-in's "
        "own matching and sorting included, no Internet round trip): median %.2f ms, 95th %.2f "
        "ms, worst %.2f ms\n",
        r.median, r.p95, r.worst);

    // Opening the window: made, shown, and its first paint with the results.
    NoSink sink;
    std::vector<double> opening;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer one;
        one.start();
        directory::FindStationsWindow window(client, sink);
        bool painted = false;
        struct PaintSpy final : QObject {
            bool* painted;
            explicit PaintSpy(bool* p) : painted(p) {}
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) {
                    *painted = true;
                }
                return false;
            }
        } spy(&painted);
        window.results()->viewport()->installEventFilter(&spy);
        window.show();
        while (!painted) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        opening.push_back(double(one.nsecsElapsed()) / 1e6);
        if (window.results()->topLevelItemCount() != directory::FindStationsWindow::kRows) {
            std::printf("the window showed %d rows\n", window.results()->topLevelItemCount());
        }
    }
    const Summary o = summarise(opening);
    std::printf(
        "opening the window with %d results: median %.0f ms, worst %.0f ms (target "
        "200 ms)\n",
        directory::FindStationsWindow::kRows, o.median, o.worst);
    return 0;
}
