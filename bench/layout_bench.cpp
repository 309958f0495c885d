// Layout throughput on a large real document set: the Node.js API docs, concatenated.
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

} // namespace
