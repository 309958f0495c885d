// Throughput of the Markdown core on generated input.
#include "lumora/core/facade/markdown.h"

#include <benchmark/benchmark.h>

using namespace Lumora;

namespace {

// The argument counts pairs of a heading and a paragraph, so 100 gives 200 blocks.
QString GeneratedDocument(int paragraphs) {
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text +=
            QStringLiteral("# Heading %1\n\nSome *emphasis*, `code` and a [link](https://example.org/%1).\n\n").arg(i);
    return text;
}

void BM_ParseGfm(benchmark::State& state) {
    const QString source = GeneratedDocument(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TMarkdown::Parse(source, TMarkdownDialect::Gfm));
    // The rate is over UTF-8 bytes; the conversion runs once after the loop, so it adds nothing to
    // the measured time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.toUtf8().size());
}
BENCHMARK(BM_ParseGfm)->Arg(100)->Arg(10000);

} // namespace
