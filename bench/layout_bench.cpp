// Layout throughput on a large real document set (the Node.js API docs, concatenated) and on one word that
// has to be broken over many lines.
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"

#include "bench_input.h"
#include "heap_in_use.h"
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace Lumora;

namespace {

void BM_LayoutNodeApiDocs(benchmark::State& state) {
    const Bench::TBenchInput input = Bench::LoadBenchInput();
    if (input.Description.empty()) {
        state.SkipWithError("Node.js API docs not found in /usr/share/doc/nodejs/api");
        return;
    }
    const QByteArray& bytes = input.Bytes;
    const IMarkdownDocumentPtr document = TMarkdown::Parse(input.Text, TMarkdownDialect::Gfm);
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    for (auto _ : state) {
        IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 800, theme, measurer);
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

BENCHMARK(BM_LayoutNodeApiDocs)->Unit(benchmark::kMillisecond);

// Heap the display list of the real-world input holds, per item: what a viewer keeps for each document it
// shows beside the tree. The tree is parsed before the count starts, so its own heap is left out; a first
// layout fills whatever the process caches once.
void BM_DisplayListHeapPerItem(benchmark::State& state) {
    static const Bench::TBenchInput input = Bench::LoadBenchInput();
    if (input.Description.empty()) {
        state.SkipWithError("Node.js API docs not found in /usr/share/doc/nodejs/api");
        return;
    }
    const IMarkdownDocumentPtr document = TMarkdown::Parse(input.Text, TMarkdownDialect::Gfm);
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    TMarkdownLayoutEngine::LayoutDocument(document, 800, theme, measurer);
    int64_t held = 0;
    int64_t items = 0;
    for (auto _ : state) {
        const int64_t before = Bench::HeapBytesInUse();
        IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 800, theme, measurer);
        held = Bench::HeapBytesInUse() - before;
        items = list->ItemCount();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["heap_per_item"] = items > 0 ? static_cast<double>(held) / static_cast<double>(items) : 0.0;
    state.counters["items"] = static_cast<double>(items);
    state.counters["heap_bytes"] = static_cast<double>(held);
}
BENCHMARK(BM_DisplayListHeapPerItem)->Iterations(3)->Unit(benchmark::kMillisecond);

// A base64-like line with no break opportunity, as pasted data often is.
void BM_LayoutUnbrokenWord(benchmark::State& state) {
    QString word;
    word.reserve(state.range(0));
    uint32_t seed = 1;
    for (int64_t i = 0; i < state.range(0); ++i) {
        seed = seed * 1103515245u + 12345u;
        word += QChar(char16_t(u'A' + (seed >> 16) % 26));
    }
    const IMarkdownDocumentPtr document = TMarkdown::Parse(word, TMarkdownDialect::Gfm);
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    for (auto _ : state) {
        IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 800, theme, measurer);
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_LayoutUnbrokenWord)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity();

// Quotes nested N deep, as a hostile file may: every quote's bar goes in front of its content.
void BM_LayoutNestedQuotes(benchmark::State& state) {
    const QString source =
        QStringLiteral(">").repeated(static_cast<qsizetype>(state.range(0))) + QStringLiteral(" deep");
    const IMarkdownDocumentPtr document = TMarkdown::Parse(source, TMarkdownDialect::Gfm);
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    for (auto _ : state) {
        IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 800, theme, measurer);
        benchmark::DoNotOptimize(list);
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_LayoutNestedQuotes)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
