/*
 * Lays out small GFM tables with fixed character metrics, so that widths, grid lines and text
 * positions can be worked out by hand and compared exactly. One test calls the column width
 * calculation directly; the others send Markdown through the parser and the layout engine and read
 * the resulting display list. From that list the helpers pick out grid lines and text runs in
 * display order, so the expected values also pin the order in which the layout emits them.
 */
#include "tests/support/display_items.h"
#include "tests/support/qt_printers.h"

#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/engine/table_layout.h"

#include <gtest/gtest.h>

using namespace Lumora;
using Lumora::Testing::ItemsOf;
using Lumora::Testing::TextRuns;

namespace {

// Fixed metrics with the light theme: 8 per character, line 20; padding 16, cell padding 6, minimum column 40.
IMarkdownDisplayListPtr Layout(const QString& markdown, float width = 600,
                               const TMarkdownTheme& theme = TMarkdownTheme::CreateLight()) {
    return TMarkdownLayoutEngine::LayoutDocument(TMarkdown::Parse(markdown, TMarkdownDialect::Gfm), width, theme,
                                                 std::make_shared<TFixedMetricsMeasurer>());
}

// A line counts as vertical when both ends have exactly the same X. The positions are neither
// sorted nor merged, so the comparisons also cover left-to-right order and duplicates.
std::vector<float> VerticalLines(const IMarkdownDisplayList& list) {
    std::vector<float> xs;
    for (const auto& line : ItemsOf<IDisplayLine>(list))
        if (line->StartPoint().X == line->EndPoint().X)
            xs.push_back(line->StartPoint().X);
    return xs;
}

std::vector<float> HorizontalLines(const IMarkdownDisplayList& list) {
    std::vector<float> ys;
    for (const auto& line : ItemsOf<IDisplayLine>(list))
        if (line->StartPoint().Y == line->EndPoint().Y)
            ys.push_back(line->StartPoint().Y);
    return ys;
}

TEST(TableColumnWidths, NaturalLimitedAndShrunk) {
    struct TCase {
        const char* Name;
        std::vector<float> Natural;
        float Available;
        float Maximum;
        std::vector<float> Widths;
    };
    // With 6 of padding on both sides the natural widths 188, 88 and 20 become 200, 100 and 32,
    // the last raised to 40. That is 340, or 120 too much, while the columns hold 160 + 60 + 0 =
    // 220 above the minimum.
    const float r = 120.0f / 220.0f;
    const TCase cases[] = {
        {"natural plus padding", {88, 48}, 600, 0, {100, 60}},
        {"at least the minimum", {8, 0}, 600, 0, {40, 40}},
        {"at most the maximum", {500, 20}, 600, 300, {300, 40}},
        // 340 wide in 220: each loses the same share of its width above the minimum.
        {"shrunk in proportion", {188, 88, 20}, 220, 0, {200 - r * 160, 100 - r * 60, 40}},
        {"never below the minimum", {100, 100}, 50, 0, {40, 40}},
        {"nothing to shrink", {0, 0}, 10, 0, {40, 40}},
    };
    for (const TCase& c : cases) {
        // The 6 is added on both sides of a cell (88 becomes 100), and a maximum of 0 sets no
        // limit. The minimum wins over the available width: two columns of 40 stay 80 wide in 50.
        const auto widths = TTableLayout::ColumnWidths(c.Natural, c.Available, 6, 40, c.Maximum);
        ASSERT_EQ(widths.size(), c.Widths.size()) << c.Name;
        for (size_t j = 0; j < widths.size(); ++j)
            EXPECT_FLOAT_EQ(widths[j], c.Widths[j]) << c.Name << " column " << j;
    }
}

TEST(TableLayout, GridHeaderBackgroundAndAlignments) {
    const auto list = Layout("| Name | Qty | Mid |\n|:-----|----:|:---:|\n| apples | 12 | x |");
    // Header background first, beneath the header's text.
    auto background = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(0));
    ASSERT_TRUE(background);
    EXPECT_EQ(background->FillColor(), TMarkdownTheme::CreateLight().TableHeaderBackgroundColor());
    // Columns: 6*8+12 = 60, max(24, 16)+12 = 40 (minimum), 24+12 = 40.
    EXPECT_EQ(background->Bounds(), TLayoutRectF::Create(16, 16, 16 + 140, 36));
    EXPECT_EQ(VerticalLines(*list), (std::vector<float>{16, 76, 116, 156}));
    // Rows are one text line of 20 high; the cell padding widens columns but adds no height.
    EXPECT_EQ(HorizontalLines(*list), (std::vector<float>{16, 36, 56}));
    for (const auto& line : ItemsOf<IDisplayLine>(*list))
        EXPECT_EQ(line->Node()->GetKind(), TMarkdownNodeKind::Table);

    // Runs come row by row, so 0 to 2 are the header cells and 3 to 5 the body cells.
    const auto runs = TextRuns(*list);
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_TRUE(runs[0]->Font().Bold);
    EXPECT_FALSE(runs[3]->Font().Bold);
    EXPECT_EQ(runs[3]->Bounds().Left, 16 + 6);   // left
    EXPECT_EQ(runs[4]->Bounds().Right, 116 - 6); // right
    EXPECT_EQ(runs[5]->Bounds().Left, 116 + 16); // centred: (40 - 8) / 2
    EXPECT_EQ(list->Block(0).Height, 40);
}

TEST(TableLayout, NarrowWidthShrinksColumnsAndWrapsCells) {
    // Natural 148 and 60 in 118: both shrink by 90 / 128 of their width above 40.
    const auto list = Layout("| pears and quinces | Amount |\n|---|--:|\n| a | 7 |", 150);
    // 17 characters give 17 * 8 + 12 = 148 and 6 give 60, 208 in all. The page leaves 150 - 2 * 16
    // = 118, so 90 must go, taken from 108 + 20 = 128 above the minimum.
    const float r = 90.0f / 128.0f;
    const auto xs = VerticalLines(*list);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_FLOAT_EQ(xs[1], 16 + 148 - r * 108);
    EXPECT_FLOAT_EQ(xs[2], 16 + 118);
    // The long header wraps onto several lines, making the header row taller.
    EXPECT_GT(HorizontalLines(*list)[1], 36);
}

TEST(TableLayout, WrappedLinesAlignEachOnItsOwn) {
    TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    // "aaa bbbbb" needs 72 + 12 = 84. Capped at 60, the column has 48 for text, or six characters,
    // so the cell must wrap at the space although the page is wide enough.
    theme.SetTableMaxColumnWidth(60);
    const auto list = Layout("| h |\n|--:|\n| aaa bbbbb |", 600, theme);
    const auto runs = TextRuns(*list);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1]->Text(), "aaa");
    EXPECT_EQ(runs[2]->Text(), "bbbbb");
    EXPECT_EQ(runs[1]->Bounds().Right, 16 + 60 - 6);
    EXPECT_EQ(runs[2]->Bounds().Right, 16 + 60 - 6);
    EXPECT_EQ(runs[2]->Bounds().Top, 56);
}

TEST(TableLayout, CopyJoinsKeepEmptyCellsInPlace) {
    using J = TDisplayTextJoin;
    struct TCase {
        const char* Markdown;
        std::vector<std::pair<QString, J>> Runs;
    };
    // The first cell of the table joins with a blank line, the first cell of a later row with a
    // line break, and the remaining cells with a tab. An empty cell needs a run of its own to
    // carry its join.
    const TCase cases[] = {
        {"| a | b |\n|---|---|\n| x | y |", {{"a", J::BlankLine}, {"b", J::Tab}, {"x", J::LineBreak}, {"y", J::Tab}}},
        // An empty cell keeps its tab, and an empty first cell still starts a new row.
        {"| a | b | c |\n|---|---|---|\n| x |  | z |",
         {{"a", J::BlankLine}, {"b", J::Tab}, {"c", J::Tab}, {"x", J::LineBreak}, {"", J::Tab}, {"z", J::Tab}}},
        {"| a | b |\n|---|---|\n|  | y |", {{"a", J::BlankLine}, {"b", J::Tab}, {"", J::LineBreak}, {"y", J::Tab}}},
    };
    for (const TCase& c : cases) {
        const auto list = Layout(QString::fromUtf8(c.Markdown));
        const auto runs = TextRuns(*list);
        ASSERT_EQ(runs.size(), c.Runs.size()) << c.Markdown;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i]->Text(), c.Runs[i].first) << c.Markdown << " run " << i;
            EXPECT_EQ(runs[i]->Join(), c.Runs[i].second) << c.Markdown << " run " << i;
        }
        // Empty cells add no width and no height.
        EXPECT_EQ(list->Block(0).Height, 40) << c.Markdown;
    }
}

TEST(TableLayout, ShortRowsKeepTheirGridAndEmptyRowsALine) {
    const auto list = Layout("| a | b | c |\n|---|---|---|\n| x |\n|  |  |  |");
    // Three columns have four borders, even though the second row supplies a single cell.
    EXPECT_EQ(VerticalLines(*list).size(), 4u);
    // Header, the short row and the all-empty row are one line each.
    EXPECT_EQ(HorizontalLines(*list), (std::vector<float>{16, 36, 56, 76}));
}

} // namespace
