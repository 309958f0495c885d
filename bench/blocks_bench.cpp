// Throughput of block parsing and rendering on a generated block-heavy document of about 1 MB.
#include "lumora/core/facade/markdown.h"

#include <benchmark/benchmark.h>

using namespace Lumora;

namespace {

// One section of every block construct: headings of both kinds, paragraphs, nested lists, nested block
// quotes, fenced and indented code, thematic breaks, HTML blocks and link reference definitions.
QString BlockSection(int i) {
    // arg replaces every %1 with the section number, so section 7 refers to ref7 and also defines
    // ref7. Distinct labels make each section's reference resolve to its own definition, and the
    // table of definitions grows with the document.
    return QStringLiteral("# Section %1\n"
                          "\n"
                          "A paragraph of plain words that runs over two lines, with a reference to [the docs][ref%1]\n"
                          "and a few non-ASCII letters: café, Grüße, żółw.\n"
                          "\n"
                          "Setext heading %1\n"
                          "-----------------\n"
                          "\n"
                          "- first item\n"
                          "- second item\n"
                          "  - nested item one\n"
                          "  - nested item two\n"
                          "    1. deep ordered\n"
                          "    2. deep ordered again\n"
                          "- third item\n"
                          "\n"
                          "   continued after a blank line\n"
                          "\n"
                          "> A block quote\n"
                          "> > with a nested quote\n"
                          "> > - and a list inside\n"
                          "lazy continuation line\n"
                          "\n"
                          "```cpp\n"
                          "int section%1() {\n"
                          "    return %1;\n"
                          "}\n"
                          "```\n"
                          "\n"
                          "    indented code line one\n"
                          "    indented code line two\n"
                          "\n"
                          "***\n"
                          "\n"
                          "<div class=\"note\">\n"
                          "raw block %1\n"
                          "</div>\n"
                          "\n"
                          "[ref%1]: https://example.org/docs/%1 \"Docs %1\"\n"
                          "\n"
                          "## Subsection %1\n"
                          "\n"
                          "1) one\n"
                          "2) two\n"
                          "\n"
                          "---\n"
                          "\n")
        .arg(i);
}

// Whole sections are added until the target is reached, so the result may exceed it by less than
// one section. With sections of 900 bytes and a target of 2000, three are taken, 2700 bytes. A
// target of zero gives an empty text.
QString BlockDocument(qsizetype utf8Bytes) {
    QString text;
    qsizetype size = 0;
    for (int i = 0; size < utf8Bytes; ++i) {
        const QString section = BlockSection(i);
        // Counted in UTF-8 because the accented letters take more bytes than QString units: "é" is
        // one unit but two bytes.
        size += section.toUtf8().size();
        text += section;
    }
    return text;
}

const QString& Document() {
    // Built on the first call and then shared, so both benchmarks work on identical text.
    static const QString document = BlockDocument(1024 * 1024);
    return document;
}

void BM_BlocksParseGfm(benchmark::State& state) {
    // Fetched before the timed loop, which keeps building the document out of the measurement.
    const QString& source = Document();
    // DoNotOptimize keeps the compiler from dropping the unused result. The result is a temporary,
    // so destroying it is part of each timed iteration.
    for (auto _ : state)
        benchmark::DoNotOptimize(TMarkdown::Parse(source, TMarkdownDialect::Gfm));
    // Total bytes are iterations times the UTF-8 size, so 10 passes over 1 MiB report 10 MiB. The
    // conversion runs after the loop and is not timed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.toUtf8().size());
}
BENCHMARK(BM_BlocksParseGfm)->Unit(benchmark::kMillisecond);

// Goes from the same source text to HTML, so the time includes parsing; comparing it with the
// parse benchmark gives a rough idea of the cost of rendering.
void BM_BlocksToHtmlGfm(benchmark::State& state) {
    const QString& source = Document();
    for (auto _ : state)
        benchmark::DoNotOptimize(TMarkdown::ToHtml(source, TMarkdownDialect::Gfm));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.toUtf8().size());
}
BENCHMARK(BM_BlocksToHtmlGfm)->Unit(benchmark::kMillisecond);

} // namespace
