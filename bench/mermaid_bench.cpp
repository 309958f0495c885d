// Diagram layout where the work could grow faster than the input: many parallel edges between two nodes
// (counted per node pair, so linear) and the largest flowchart a model holds.
#include "lumora/graphics/mermaid/mermaid_layout.h"
#include "lumora/graphics/mermaid/mermaid_parser.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/overrides/extension_canvas.h"

#include <benchmark/benchmark.h>

using namespace Lumora;

namespace {

IMermaidModelPtr ModelOf(const QString& text) {
    IMermaidModelPtr model;
    TMermaidParser::TryBuild(text, model);
    return model;
}

void LayOut(benchmark::State& state, const IMermaidModelPtr& model) {
    if (!model) {
        state.SkipWithError("the diagram text does not parse");
        return;
    }
    const TMarkdownTheme theme;
    TFixedMetricsMeasurer measurer;
    for (auto _ : state) {
        std::vector<IDisplayItemPtr> items;
        TDisplayListExtensionCanvas canvas(measurer, items, nullptr, TDisplayTextRunRole::Text);
        benchmark::DoNotOptimize(TMermaidLayouter::Layout(*model, {0, 0}, 800, theme, measurer, canvas));
        benchmark::DoNotOptimize(items.data());
    }
}

// Two nodes and 20,000 parallel edges: well under a second (a pairwise count would take minutes).
void BM_MermaidParallelEdges(benchmark::State& state) {
    QString text = "graph LR\n";
    for (int i = 0; i < state.range(0); ++i)
        text += i % 2 ? "B --> A\n" : "A --> B\n";
    LayOut(state, ModelOf(text));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// 500 nodes in a ladder of 250 ranks with crossing rungs, so that every sweep has work to do.
void BM_MermaidLargestFlowchart(benchmark::State& state) {
    QString text = "graph TD\n";
    for (int i = 0; i + 2 < 500; i += 2)
        text += QStringLiteral("n%1 --> n%2\nn%1 --> n%3\nn%4 --> n%3\nn%4 --> n%2\n")
                    .arg(i)
                    .arg(i + 2)
                    .arg(i + 3)
                    .arg(i + 1);
    LayOut(state, ModelOf(text));
}

BENCHMARK(BM_MermaidParallelEdges)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MermaidLargestFlowchart)->Unit(benchmark::kMillisecond);

} // namespace
