// Layout throughput on a large real document set (the Node.js API docs, concatenated) and on one word that
// has to be broken over many lines.
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"

#include "bench_input.h"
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

} // namespace
