// Selection and find over a long laid-out document: what copying a whole document, counting matches and
// highlighting them cost. Fixed text metrics, so only the selection code is measured.
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/model/viewer_model.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <memory>

using namespace Lumora;

namespace {

QString LongDocument(int paragraphs) {
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 has *some* words, a [link](http://x.example/%1) and `code`.\n\n").arg(i);
    return text;
}

struct TModelFixture {
    explicit TModelFixture(int paragraphs) {
        Model.SetViewport(600, 800);
        Model.SetText(LongDocument(paragraphs));
    }
    TMarkdownTheme Theme = TMarkdownTheme::CreateLight();
    TMarkdownViewerModel Model{&Theme, std::make_shared<TFixedMetricsMeasurer>()};
};

void BM_SelectAllText(benchmark::State& state) {
    TModelFixture fixture(int(state.range(0)));
    for (auto _ : state) {
        fixture.Model.SelectAll();
        benchmark::DoNotOptimize(fixture.Model.SelectedText());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SelectAllText)->Range(256, 8192)->Complexity();

void BM_MatchCount(benchmark::State& state) {
    TModelFixture fixture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.Model.MatchCount(QStringLiteral("words")));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MatchCount)->Range(256, 8192)->Complexity();

void BM_HighlightMatches(benchmark::State& state) {
    TModelFixture fixture(int(state.range(0)));
    for (auto _ : state) {
        fixture.Model.HighlightMatches(QStringLiteral("link"));
        benchmark::DoNotOptimize(fixture.Model.HighlightCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HighlightMatches)->Range(256, 8192)->Complexity();

// A re-layout with an active selection places its anchors again.
void BM_RelayoutKeepingSelection(benchmark::State& state) {
    TModelFixture fixture(int(state.range(0)));
    fixture.Model.SelectAll();
    for (auto _ : state)
        fixture.Model.RefreshLayout();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RelayoutKeepingSelection)->Range(256, 4096)->Complexity();

// The same without a selection, so that the cost of keeping one shows as the difference.
void BM_RelayoutWithoutSelection(benchmark::State& state) {
    TModelFixture fixture(int(state.range(0)));
    for (auto _ : state)
        fixture.Model.RefreshLayout();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RelayoutWithoutSelection)->Range(256, 4096)->Complexity();

} // namespace
