// Opening a 50 MB Markdown file: decoding, parsing, HTML and layout of the sample document repeated.
#include "lumora/core/facade/markdown.h"
#include "lumora/core/text/text_file_format.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"

#include <QFile>
#include <benchmark/benchmark.h>

using namespace Lumora;

namespace {

QByteArray FiftyMegabytes() {
    // LUMORA_SOURCE_DIR has to be a string literal, because it is joined to the path at compile
    // time.
    QFile file(QStringLiteral(LUMORA_SOURCE_DIR "/resources/sample.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray sample = file.readAll();
    // The division rounds down and the extra copy makes up for it, so the result is always over 50
    // MB: a sample of 20000 bytes is repeated 2621 + 1 times, giving 52440000 bytes.
    return sample.repeated(50 * 1024 * 1024 / sample.size() + 1);
}

// Built on the first call and then kept until the process ends, so the four benchmarks share one
// copy.
const QByteArray& Input() {
    static const QByteArray bytes = FiftyMegabytes();
    return bytes;
}

void BM_Open50MB_Decode(benchmark::State& state) {
    for (auto _ : state) {
        TMarkdownTextEncoding encoding;
        benchmark::DoNotOptimize(NormalizeLineEndings(DecodeMarkdownText(Input(), encoding)));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Input().size());
}

void BM_Open50MB_Parse(benchmark::State& state) {
    TMarkdownTextEncoding encoding;
    // Decoded ahead of the loop to keep it out of the parse time. Line endings are not normalized
    // here, unlike in the decoding benchmark.
    const QString text = DecodeMarkdownText(Input(), encoding);
    for (auto _ : state)
        benchmark::DoNotOptimize(TMarkdown::Parse(text, TMarkdownDialect::Gfm));
    // Counts the bytes of the file, not the UTF-16 size of the text, so that the rates of all four
    // benchmarks can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Input().size());
}

void BM_Open50MB_Html(benchmark::State& state) {
    TMarkdownTextEncoding encoding;
    const QString text = DecodeMarkdownText(Input(), encoding);
    // Starts from the text and not from a parsed document, so the time covers the whole way to
    // HTML.
    for (auto _ : state)
        benchmark::DoNotOptimize(TMarkdown::ToHtml(text, TMarkdownDialect::Gfm));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Input().size());
}

void BM_Open50MB_Layout(benchmark::State& state) {
    TMarkdownTextEncoding encoding;
    // Decoding and parsing are done once, outside the timed loop.
    const IMarkdownDocumentPtr document =
        TMarkdown::Parse(DecodeMarkdownText(Input(), encoding), TMarkdownDialect::Gfm);
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    for (auto _ : state)
        benchmark::DoNotOptimize(TMarkdownLayoutEngine::LayoutDocument(document, 800, theme, measurer));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Input().size());
}

// A fixed count of one replaces the library's repetition up to a minimum time, so each figure
// comes from a single pass.
BENCHMARK(BM_Open50MB_Decode)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Open50MB_Parse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Open50MB_Html)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Open50MB_Layout)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
