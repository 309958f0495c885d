// Page planning and PDF export of long documents.
#include "app/common/export/document_images.h"
#include "app/common/export/page_planner.h"
#include "app/common/export/pdf_export.h"
#include "gui_bench_main.h"
#include "lumora/core/ast/ast.h"

#include <benchmark/benchmark.h>

using namespace Lumora;
using namespace Vesk;

namespace {

// A document of paragraphs of 20-pixel lines with a long table after every tenth paragraph.
IMarkdownDisplayListPtr LongList(int paragraphs) {
    // The list is put together by hand, so planning can be measured without parsing or layout.
    // Every tenth block (p = 9, 19, ...) is a table in place of a paragraph.
    auto document = MakeNode<TMarkdownDocumentNode>();
    const TMarkdownFontStyle font = TMarkdownFontStyle::Create(QStringLiteral("Sans"), 16, false, false);
    std::vector<IDisplayItemPtr> items;
    std::vector<TLayoutBlockInfo> blocks;
    float y = 0;
    for (int p = 0; p < paragraphs; ++p) {
        const bool table = p % 10 == 9;
        auto node = MakeNode<TMarkdownAstNode>(table ? TMarkdownNodeKind::Table : TMarkdownNodeKind::Paragraph);
        // Index of the block's first item. The item count is how far the vector has grown since: 6
        // for a paragraph, 120 for a table, whose 60 rows each add a text run and a rule.
        const int first = static_cast<int>(items.size());
        const float top = y;
        for (int line = 0; line < (table ? 60 : 6); ++line, y += 20) {
            items.push_back(std::make_shared<TDisplayTextRun>(TLayoutRectF::Create(0, y, 300, y + 20), node,
                                                              QStringLiteral("line"), font, 0xFF000000, 16, 0));
            if (table)
                items.push_back(std::make_shared<TDisplayLine>(TLayoutRectF::Create(0, y, 600, y + 1), node,
                                                               TLayoutPointF::Create(0, y),
                                                               TLayoutPointF::Create(600, y), 0xFF000000, 1.0f));
        }
        // The height is taken before the gap is added, so the 10 pixels belong to no block: 120
        // for a paragraph, 1200 for a table.
        blocks.push_back(TLayoutBlockInfo::Create(first, static_cast<int>(items.size()) - first, top, y - top, 0, 0));
        y += 10;
    }
    // The height passed here includes the gap after the last block: 100 blocks give 90 * 130 + 10
    // * 1210 = 23800.
    return std::make_shared<TMarkdownDisplayList>(items, blocks, 600.0f, 600.0f, y, std::vector<int>());
}

void BM_PlanPageRanges(benchmark::State& state) {
    // Built before the loop, so that only the planning is timed.
    const IMarkdownDisplayListPtr list = LongList(static_cast<int>(state.range(0)));
    size_t pages = 0;
    for (auto _ : state)
        pages = PlanPageRanges(*list, nullptr, 970, 20).size();
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["items"] = list->ItemCount();
}
// With 1740 items per 100 blocks, the planner gets 1740, 17400 and 87000 items.
BENCHMARK(BM_PlanPageRanges)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ExportPdf(benchmark::State& state) {
    QString markdown;
    for (int i = 0; i < state.range(0); ++i)
        markdown += QStringLiteral("## Section %1\n\nSome text of a paragraph that wraps over a line or two of the "
                                   "page, with *emphasis* and `code`.\n\n")
                        .arg(i);
    const QString target = QStringLiteral("/tmp/vesk_export_bench.pdf");
    for (auto _ : state) {
        // Made anew in each iteration, so its construction counts towards the time and no export
        // starts with images held by an earlier one.
        TVeskImages images(QString(), false);
        ExportPdf(markdown, QString(), target, images, DefaultPageSettings(), TMarkdownTheme());
    }
}
BENCHMARK(BM_ExportPdf)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv);
}
