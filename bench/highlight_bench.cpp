// What colouring code costs the layout: a 1 MB JSON code block and the Node.js API documents, laid out with
// the built-in highlighters registered and without any, with the Qt measurer the viewer and the PDF export
// use and with the fixed-metric one (layout alone, no font work). The summary prints coloured / plain.
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/highlight/builtin_highlighters.h"
#include "lumora/viewer/painting/qt_painter.h"

#include "bench_input.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdio>
#include <map>
#include <string>

using namespace Lumora;

namespace {

// Pretty-printed records of about a megabyte, with keys, strings, escapes, numbers and literals, as an API
// response or a settings export looks.
QString JsonCodeBlock() {
    QString json = QStringLiteral("```json\n[\n");
    for (int i = 0; json.size() < 1024 * 1024; ++i) {
        json += QStringLiteral("  {\n"
                               "    \"id\": %1,\n"
                               "    \"name\": \"Item number %1\",\n"
                               "    \"price\": %2,\n"
                               "    \"tags\": [\"tool\", \"garden\", \"sale\"],\n"
                               "    \"path\": \"C:\\\\items\\\\%1\\u00e9.json\",\n"
                               "    \"active\": %3,\n"
                               "    \"parent\": null,\n"
                               "    \"ratio\": -1.5e-3\n"
                               "  },\n")
                    .arg(i)
                    .arg(i * 2.75, 0, 'f', 2)
                    .arg(i % 3 == 0 ? QStringLiteral("true") : QStringLiteral("false"));
    }
    return json + QStringLiteral("  {}\n]\n```\n");
}

void SetColouring(bool coloured) {
    THighlighterRegistry::Clear();
    if (coloured) {
        for (const TRegisteredHighlighter& entry : BuiltInHighlighters())
            THighlighterRegistry::Register(entry.Language, entry.Highlighter);
    }
}

enum class TMeasurer { Fixed, Qt };

ITextMeasurerPtr MakeMeasurer(TMeasurer kind) {
    if (kind == TMeasurer::Fixed)
        return std::make_shared<TFixedMetricsMeasurer>();
    // Fonts need a GUI application, which needs no display.
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "lumora_highlight_bench";
        static char* argv[] = {name, nullptr};
        static QGuiApplication application(argc, argv);
    }
    return TMarkdownQtPainter::CreateMeasurer(96);
}

// Arguments: colouring (0 plain, 1 coloured) and measurer (0 fixed metrics, 1 Qt). The Qt measurer is made
// anew for every layout, so that its cache of measured texts starts empty as in a viewer opening a file.
void LayoutLoop(benchmark::State& state, const QString& markdown) {
    const bool coloured = state.range(0) != 0;
    const TMeasurer measurerKind = state.range(1) != 0 ? TMeasurer::Qt : TMeasurer::Fixed;
    SetColouring(coloured);
    const IMarkdownDocumentPtr document = TMarkdown::Parse(markdown, TMarkdownDialect::Gfm);
    const TMarkdownTheme theme;
    for (auto _ : state) {
        const ITextMeasurerPtr measurer = MakeMeasurer(measurerKind);
        IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 800, theme, measurer);
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * markdown.toUtf8().size());
    state.SetLabel(std::string(coloured ? "coloured" : "plain") +
                   (measurerKind == TMeasurer::Qt ? ", Qt measurer" : ", fixed metrics"));
    SetColouring(false);
}

void BM_LayoutJsonCodeBlock(benchmark::State& state) {
    static const QString markdown = JsonCodeBlock();
    LayoutLoop(state, markdown);
}

void BM_LayoutNodeApiDocs(benchmark::State& state) {
    static const Bench::TBenchInput input = Bench::LoadBenchInput();
    if (input.Description.empty()) {
        state.SkipWithError("Node.js API docs not found in /usr/share/doc/nodejs/api");
        return;
    }
    LayoutLoop(state, input.Text);
}

BENCHMARK(BM_LayoutJsonCodeBlock)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(BM_LayoutNodeApiDocs)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5)
    ->MinTime(3);

// Keeps the CPU time per iteration of every run, medians when repeated.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string key = run.run_name.function_name + "/" + run.run_name.args;
            if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                Times[key] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Times[key] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nColoured / plain (CPU time; target at most 1.30)\n");
    for (const char* name : {"BM_LayoutJsonCodeBlock", "BM_LayoutNodeApiDocs"}) {
        for (const char* measurer : {"1", "0"}) {
            const std::string plain = std::string(name) + "/0/" + measurer;
            const std::string coloured = std::string(name) + "/1/" + measurer;
            if (!reporter.Times.contains(plain) || !reporter.Times.contains(coloured))
                continue;
            std::printf("  %-24s %-15s %8.1f ms / %8.1f ms = %.2f\n", name,
                        measurer[0] == '1' ? "Qt measurer" : "fixed metrics", reporter.Times[coloured],
                        reporter.Times[plain], reporter.Times[coloured] / reporter.Times[plain]);
        }
    }
    return 0;
}
