// Layout of large tables and lists, and conversion of raw HTML to Markdown.
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/html/html_subset.h"
#include "lumora/layout/engine/layout_engine.h"

#include <benchmark/benchmark.h>

using namespace Lumora;

namespace {

QString LargeTable(int rows) {
    QString text = QStringLiteral("| Name | Description | Amount | Date | State |\n|:--|---|--:|:-:|---|\n");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("| item %1 | a description with *some* words and `code` | %2.50 | 2026-12-%3 | ok |\n")
                    .arg(i)
                    .arg(i * 7)
                    .arg(i % 28 + 1);
    return text;
}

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

void BM_LayoutLargeTable(benchmark::State& state) {
    const IMarkdownDocumentPtr document =
        TMarkdown::Parse(LargeTable(static_cast<int>(state.range(0))), TMarkdownDialect::Gfm);
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    for (auto _ : state) {
        IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 800, theme, measurer);
        benchmark::DoNotOptimize(list);
    }
    state.SetComplexityN(state.range(0));
}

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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * html.size() * 2);
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_LayoutLargeTable)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LayoutNestedLists)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ConvertHtmlSubset)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
