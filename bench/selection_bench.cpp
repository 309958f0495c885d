// Selection and find over a long laid-out document: what copying a whole document, counting matches and
// highlighting them cost. Fixed text metrics, so only the selection code is measured; the selection a repaint
// paints is also measured over the real-world input with the Qt measurer the viewer uses.
#include "gui_bench_main.h"

#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/model/viewer_model.h"
#include "lumora/viewer/painting/qt_painter.h"

#include "bench_input.h"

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

// The real-world input laid out in a window of 800 x 1000 with everything selected, made once; null, the
// benchmark skipped, without input.
TMarkdownViewerModel* AllOfTheInputSelected(benchmark::State& state) {
    static const Bench::TBenchInput input = Bench::LoadBenchInput();
    if (input.Description.empty()) {
        state.SkipWithError("no input: neither /usr/share/doc/nodejs/api/*.md nor LUMORA_COMPARE_INPUT");
        return nullptr;
    }
    static const TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    static TMarkdownViewerModel model(&theme, TMarkdownQtPainter::CreateMeasurer());
    if (!model.DisplayList()) {
        model.SetViewport(800, 1000);
        model.SetText(input.Text);
        model.SelectAll();
    }
    state.SetLabel(input.Description);
    return &model;
}

// The selection rectangles of one repaint after Select All, scrolled to the middle: every rectangle of the
// selection (in_view:0) against those in view (in_view:1).
void BM_SelectionOfARepaint(benchmark::State& state) {
    TMarkdownViewerModel* model = AllOfTheInputSelected(state);
    if (!model)
        return;
    const float top = model->DisplayList()->Height() / 2;
    const TLayoutRectF view = TLayoutRectF::Create(0, top, 800, top + 1000);
    const bool inView = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(inView ? model->SelectionRectsWithin(view) : model->SelectionRects());
}
BENCHMARK(BM_SelectionOfARepaint)->ArgName("in_view")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the programs ask about the selection to enable their copy actions, five times a second and on every key,
// after Select All: the whole selected text (text:1) against whether there is any.
void BM_SelectionHasText(benchmark::State& state) {
    TMarkdownViewerModel* model = AllOfTheInputSelected(state);
    if (!model)
        return;
    const bool whole = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(whole ? !model->SelectedText().isEmpty() : model->HasSelectedText());
}
BENCHMARK(BM_SelectionHasText)->ArgName("text")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv);
}
