// Inputs whose cost once grew with the square of their size: many adjacent lists and lists nested on one line
// written back as Markdown, and one long list streamed into the incremental parser in 64-character chunks. Each runs at
// two sizes, the second twice the first; "shortest_ms" is the shortest run's processor time and "vs_half" that over the
// half-size run's (about 2 when linear).
#include "lumora/core/facade/markdown.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <string>

using namespace Lumora;

namespace {

// Adjacent lists: each line's bullet differs from the one before it, so every line is a list of its own.
QString AdjacentLists(int lists) {
    QString text;
    for (int i = 0; i < lists; ++i)
        text += i % 2 == 0 ? QStringLiteral("- a\n") : QStringLiteral("* a\n");
    return text;
}

QString LongList(int items) {
    QString text;
    for (int i = 0; i < items; ++i)
        text += QStringLiteral("- item %1\n").arg(i);
    return text;
}

// Seconds of one run per benchmark and size, for the ratio to the half-size run.
double& SecondsOf(const char* name, int64_t size) {
    static std::map<std::pair<std::string, int64_t>, double> seconds;
    return seconds[{name, size}];
}

// The thread's processor time: the machine may be busy with other work.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The shortest of the runs: the first ones also pay for the memory the process takes from the system.
template <typename TWork> void Measure(benchmark::State& state, const char* name, TWork&& work) {
    double shortest = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        work();
        const double seconds = ThreadSeconds() - start;
        shortest = shortest == 0 ? seconds : std::min(shortest, seconds);
    }
    SecondsOf(name, state.range(0)) = shortest;
    state.counters["shortest_ms"] = shortest * 1e3;
    if (const double half = SecondsOf(name, state.range(0) / 2); half > 0)
        state.counters["vs_half"] = shortest / half;
}

void BM_WriteAdjacentLists(benchmark::State& state) {
    const IMarkdownDocumentPtr document =
        TMarkdown::Parse(AdjacentLists(static_cast<int>(state.range(0))), TMarkdownDialect::Gfm);
    Measure(state, "write", [&] { benchmark::DoNotOptimize(TMarkdown::ToMarkdown(document)); });
}

// Lists nested on one line, as a hostile file may: every marker is written on that line.
void BM_WriteNestedLists(benchmark::State& state) {
    const IMarkdownDocumentPtr document =
        TMarkdown::Parse(QStringLiteral("- ").repeated(static_cast<qsizetype>(state.range(0))) + QStringLiteral("deep"),
                         TMarkdownDialect::Gfm);
    Measure(state, "nested", [&] { benchmark::DoNotOptimize(TMarkdown::ToMarkdown(document)); });
}

void BM_StreamLongList64(benchmark::State& state) {
    const QString text = LongList(static_cast<int>(state.range(0)));
    Measure(state, "stream", [&] {
        const IMarkdownIncrementalParserPtr parser = TMarkdown::CreateIncrementalParser(TMarkdownDialect::Gfm);
        for (qsizetype at = 0; at < text.size(); at += 64)
            parser->Append(text.mid(at, 64));
        benchmark::DoNotOptimize(parser->ToHtml());
    });
}

BENCHMARK(BM_WriteAdjacentLists)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_WriteNestedLists)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StreamLongList64)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
