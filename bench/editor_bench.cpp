// The editor's source colouring: one line of 200 KB (ordinary Markdown and lines made to defeat the
// matchers), and a 10 MB file line by line as the source control colours it.
#include "app/editor/commands/edit_buffer.h"
#include "app/editor/source/markdown_source_colouring.h"
#include "bench_input.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace Vesk;

namespace {

constexpr qsizetype LineLength = 200 * 1024;
constexpr qsizetype FileSize = 10 * 1024 * 1024;

const QStringList& LineUnits() {
    static const QStringList units = {
        QStringLiteral("Text *em* **strong** `code` ~~del~~ [[wiki]] https://x.org/a_(b) &amp; <b>x</b> "),
        QStringLiteral("_a "),
        QStringLiteral("[["),
        QStringLiteral("*a"),
        QStringLiteral("`a"),
        QStringLiteral("&a"),
        QStringLiteral("<"),
        QStringLiteral("http://x/)"),
    };
    return units;
}

QString LineOf(const QString& unit) {
    QString line = QStringLiteral("x");
    while (line.size() < LineLength)
        line += unit;
    return line.left(LineLength);
}

void BM_ColourLine(benchmark::State& state) {
    const QString line = LineOf(LineUnits()[state.range(0)]);
    state.SetLabel(LineUnits()[state.range(0)].left(12).toStdString());
    for (auto _ : state) {
        TSynMarkdownSyn syntax;
        uint32_t range = 0;
        benchmark::DoNotOptimize(TokenizeMarkdownLine(syntax, line, range));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * line.size() * 2);
}
BENCHMARK(BM_ColourLine)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// Line lengths 25, 50, 100 and 200 KB of the first kind: the time should double with the length.
void BM_ColourLineLength(benchmark::State& state) {
    const QString line = LineOf(LineUnits()[0]).left(state.range(0) * 1024);
    for (auto _ : state) {
        TSynMarkdownSyn syntax;
        uint32_t range = 0;
        benchmark::DoNotOptimize(TokenizeMarkdownLine(syntax, line, range));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ColourLineLength)
    ->RangeMultiplier(2)
    ->Range(25, 200)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Real documents (or a sample when there are none) repeated to 10 MB.
void BM_ColourFile(benchmark::State& state) {
    static const QStringList lines = [] {
        const Lumora::Bench::TBenchInput input = Lumora::Bench::LoadBenchInput();
        const QString sample = input.Text.isEmpty()
                                   ? QStringLiteral("# Title\n\nSome *text* with `code`.\n\n```js\nx = 1;\n```\n"
                                                    "- item\n> quote <!-- note -->\n")
                                   : input.Text;
        QString text;
        while (text.size() < FileSize)
            text += sample;
        return SplitBufferLines(text.left(FileSize));
    }();
    for (auto _ : state) {
        TSynMarkdownSyn syntax;
        uint32_t range = 0;
        for (const QString& line : lines)
            benchmark::DoNotOptimize(TokenizeMarkdownLine(syntax, line, range));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * FileSize * 2);
}
BENCHMARK(BM_ColourFile)->Unit(benchmark::kMillisecond);

} // namespace
