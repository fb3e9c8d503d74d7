// Parsing a headline page: a normal page, and a hostile one of nothing but separators, whose
// parsing once took time in the square of its length.
#include "news/HeadlineParser.h"

#include <benchmark/benchmark.h>

namespace {

QString separatorsPage(qsizetype separators) {
    return QStringLiteral("TheSummaries = [") + QString(separators, u'|') + QStringLiteral("] END");
}

void BM_JoinSeparators(benchmark::State& state) {
    const QString page = separatorsPage(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(news::JoinHeadlines(page));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JoinSeparators)->RangeMultiplier(4)->Range(64 * 1024, 1024 * 1024)->Complexity();

void BM_JoinNormalPage(benchmark::State& state) {
    QString page = QStringLiteral("HTTP/1.0 200 OK\r\n\r\nTheSummaries = [");
    for (int i = 0; i < 40; ++i) {
        page += QStringLiteral("Headline number %1 of the day, with some words|").arg(i);
    }
    page += QStringLiteral("Last] END");
    for (auto _ : state) {
        benchmark::DoNotOptimize(news::SplitHeadlines(news::JoinHeadlines(page)));
    }
}
BENCHMARK(BM_JoinNormalPage);

}  // namespace

BENCHMARK_MAIN();
