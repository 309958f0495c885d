// Layout of large tables and lists, conversion of raw HTML to Markdown, and the parse of deeply nested
// containers.
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/html/html_subset.h"

#include <benchmark/benchmark.h>

using namespace Lumora;

namespace {

// Builds one GFM table of a header, a delimiter row and the given number of body rows. The
// delimiters give left, unset, right, centred and unset alignment. Row 30 has amount 210.50 (30 *
// 7) and day 3 (30 % 28 + 1); the modulo keeps the day within 1 to 28.
QString LargeTable(int rows) {
    QString text = QStringLiteral("| Name | Description | Amount | Date | State |\n|:--|---|--:|:-:|---|\n");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("| item %1 | a description with *some* words and `code` | %2.50 | 2026-12-%3 | ok |\n")
                    .arg(i)
                    .arg(i * 7)
                    .arg(i % 28 + 1);
    return text;
}

// Each section mixes inline tags, an entity, a list nested inside a list item, a quote and
// preformatted text with a line break and leading spaces. One arg(i) call fills all three %1
// markers.
QString LargeHtml(int sections) {
    QString html;
    for (int i = 0; i < sections; ++i)
        html += QStringLiteral("<div><h3>Section %1</h3><p>Text with <b>bold</b>, <i>italic</i> &amp; "
                               "<a href=\"page%1.html\">a link</a>.</p><ul><li>one</li><li>two<ol><li>three"
                               "</li></ol></li></ul><blockquote><p>quoted</p></blockquote><pre>code %1\n"
                               "  more</pre></div>\n")
                    .arg(i);
    return html;
}

// Parsing happens before the timed loop, so the figure covers layout alone.
void BM_LayoutLargeTable(benchmark::State& state) {
    const IMarkdownDocumentPtr document =
        TMarkdown::Parse(LargeTable(static_cast<int>(state.range(0))), TMarkdownDialect::Gfm);
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    for (auto _ : state) {
        IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 800, theme, measurer);
        // Keeps the compiler from discarding a result that nothing else reads.
        benchmark::DoNotOptimize(list);
    }
    state.SetComplexityN(state.range(0));
}

// Each pass adds a task item holding two numbered steps, the second with a quote indented five
// columns to stay inside it. The items are siblings, so the argument raises their number and not
// the depth: 100 gives 400 lines.
void BM_LayoutNestedLists(benchmark::State& state) {
    QString text;
    for (int i = 0; i < state.range(0); ++i)
        text += QStringLiteral("- [ ] task %1\n  1. step\n  2. step\n     > quoted note\n").arg(i);
    const IMarkdownDocumentPtr document = TMarkdown::Parse(text, TMarkdownDialect::Gfm);
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    for (auto _ : state) {
        IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 800, theme, measurer);
        benchmark::DoNotOptimize(list);
    }
    state.SetComplexityN(state.range(0));
}

void BM_ConvertHtmlSubset(benchmark::State& state) {
    const QString html = LargeHtml(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QString markdown = ConvertHtmlSubset(html);
        benchmark::DoNotOptimize(markdown);
    }
    // size() counts UTF-16 units of two bytes each, so the rate is over the QString's storage and
    // not over UTF-8.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * html.size() * 2);
    state.SetComplexityN(state.range(0));
}

// A staircase of bullet lists, one level deeper on each line: every line is indented past all the open items.
void BM_ParseListStaircase(benchmark::State& state) {
    // Line i is indented by 2 * i spaces, the content column of the item above, so it opens a list
    // inside that item.
    QString text;
    for (int i = 0; i < state.range(0); ++i)
        text += QString(2 * i, u' ') + QStringLiteral("- level\n");
    for (auto _ : state) {
        IMarkdownDocumentPtr document = TMarkdown::Parse(text, TMarkdownDialect::CommonMark);
        benchmark::DoNotOptimize(document);
    }
    // The text grows with the square of the depth: 250 levels give 64,250 characters, 1000 give
    // 1,007,000. Fitting against the depth would make a linear parser look quadratic.
    state.SetComplexityN(int64_t(text.size()));
}

// Items and block quotes alternating, one item and one quote deeper on each line: every line continues all
// the items by indent and all the quotes by "> " before it opens the next pair.
void BM_ParseQuoteInItemStaircase(benchmark::State& state) {
    // The second line is "  > - > level": two spaces stay in the item, "> " stays in the quote,
    // then a new pair opens.
    QString text;
    for (int i = 0; i < state.range(0); ++i)
        text += QStringLiteral("  > ").repeated(i) + QStringLiteral("- > level\n");
    for (auto _ : state) {
        IMarkdownDocumentPtr document = TMarkdown::Parse(text, TMarkdownDialect::CommonMark);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
    state.SetComplexityN(int64_t(text.size()));
}

// Paragraphs each followed by their own reference definition.
void BM_ParseParagraphsWithReferences(benchmark::State& state) {
    // Labels differ per paragraph, so links and definitions grow together, and each link precedes
    // the definition it needs.
    QString text;
    for (int i = 0; i < state.range(0); ++i)
        text += QStringLiteral("Paragraph %1 with [a link][r%1].\n\n[r%1]: /target/%1\n\n").arg(i);
    for (auto _ : state) {
        IMarkdownDocumentPtr document = TMarkdown::Parse(text, TMarkdownDialect::CommonMark);
        benchmark::DoNotOptimize(document);
    }
    state.SetComplexityN(int64_t(text.size()));
}

// Complexity() without an argument lets the library pick the best-fitting curve from the sizes
// listed.
BENCHMARK(BM_ParseListStaircase)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ParseQuoteInItemStaircase)->Arg(250)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ParseParagraphsWithReferences)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LayoutLargeTable)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LayoutNestedLists)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ConvertHtmlSubset)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
