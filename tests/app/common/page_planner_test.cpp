#include "app/common/export/page_planner.h"
#include "lumora/core/ast/ast.h"

#include <gtest/gtest.h>

using namespace Lumora;
using namespace Vesk;

namespace {

// Display lists made by hand, so that the planner is tested on exactly the fields it reads.
class TListBuilder {
public:
    TListBuilder() : FDocument(MakeNode<TMarkdownDocumentNode>()) {}

    // A top-level block of the given kind with one text run per line, each lineHeight tall.
    TListBuilder& Lines(TMarkdownNodeKind kind, float top, int count, float lineHeight = 20) {
        const IMarkdownNodePtr node = AddBlockNode(kind);
        const int first = ItemCount();
        for (int i = 0; i < count; ++i)
            FItems.push_back(Run(node, top + i * lineHeight, top + (i + 1) * lineHeight));
        FBlocks.push_back(TLayoutBlockInfo::Create(first, count, top, count * lineHeight, 0, 0));
        return *this;
    }

    // A table block with horizontal grid lines at the boundaries and a text run in every row.
    TListBuilder& Table(const std::vector<float>& boundaries, float left = 0, float right = 300) {
        const IMarkdownNodePtr table = AddBlockNode(TMarkdownNodeKind::Table);
        const int first = ItemCount();
        for (size_t i = 1; i < boundaries.size(); ++i)
            FItems.push_back(Run(table, boundaries[i - 1] + 2, boundaries[i] - 2, left + 4));
        for (float y : boundaries)
            FItems.push_back(Line(table, left, y, right, y));
        FItems.push_back(Line(table, left, boundaries.front(), left, boundaries.back()));
        FBlocks.push_back(TLayoutBlockInfo::Create(first, ItemCount() - first, boundaries.front(),
                                                   boundaries.back() - boundaries.front(), 0, 0));
        return *this;
    }

    TListBuilder& Image(float top, float bottom) {
        const IMarkdownNodePtr node = AddBlockNode(TMarkdownNodeKind::Paragraph);
        FItems.push_back(std::make_shared<TDisplayImage>(TLayoutRectF::Create(0, top, 100, bottom), node,
                                                         QStringLiteral("a.png"), QString()));
        FBlocks.push_back(TLayoutBlockInfo::Create(ItemCount() - 1, 1, top, bottom - top, 0, 0));
        return *this;
    }

    // One more item in the last block.
    TListBuilder& Add(const IDisplayItemPtr& item) {
        FItems.push_back(item);
        ++FBlocks.back().ItemCount;
        return *this;
    }
    IMarkdownNodePtr LastBlockNode() const { return FDocument->Children().back(); }

    IMarkdownDisplayListPtr List() const {
        return std::make_shared<TMarkdownDisplayList>(FItems, FBlocks, 600.0f, 600.0f, 0.0f, std::vector<int>());
    }
    IMarkdownDocumentPtr Document() const { return FDocument; }

    static IDisplayItemPtr Run(const IMarkdownNodePtr& node, float top, float bottom, float left = 0) {
        return std::make_shared<TDisplayTextRun>(
            TLayoutRectF::Create(left, top, left + 50, bottom), node, QStringLiteral("text"),
            TMarkdownFontStyle::Create(QStringLiteral("Sans"), 16, false, false), 0xFF000000, bottom - top, 0);
    }
    static IDisplayItemPtr Line(const IMarkdownNodePtr& node, float x1, float y1, float x2, float y2) {
        return std::make_shared<TDisplayLine>(TLayoutRectF::Create(x1, y1, std::max(x2, x1 + 1), std::max(y2, y1 + 1)),
                                              node, TLayoutPointF::Create(x1, y1), TLayoutPointF::Create(x2, y2),
                                              0xFF000000, 1.0f);
    }

private:
    int ItemCount() const { return static_cast<int>(FItems.size()); }
    IMarkdownNodePtr AddBlockNode(TMarkdownNodeKind kind) {
        IMarkdownNodePtr node =
            kind == TMarkdownNodeKind::Heading ? MakeNode<TMarkdownHeadingNode>(2) : MakeNode<TMarkdownAstNode>(kind);
        AsAstNode(FDocument)->AddChild(node);
        return node;
    }

    TNodePtr<TMarkdownDocumentNode> FDocument;
    std::vector<IDisplayItemPtr> FItems;
    std::vector<TLayoutBlockInfo> FBlocks;
};

std::vector<std::pair<float, float>> Bodies(const std::vector<TVeskPageRange>& pages) {
    std::vector<std::pair<float, float>> bodies;
    for (const TVeskPageRange& page : pages)
        bodies.emplace_back(page.Top, page.Bottom);
    return bodies;
}

using TBodies = std::vector<std::pair<float, float>>;

TEST(PagePlanner, BreaksAboveTheLineThatWouldBeCut) {
    // Lines of 20 on pages of 50: every page ends at the last whole line.
    TListBuilder builder;
    builder.Lines(TMarkdownNodeKind::Paragraph, 0, 10);
    const auto pages = PlanPageRanges(*builder.List(), builder.Document(), 50, 20);
    EXPECT_EQ(Bodies(pages), (TBodies{{0, 40}, {40, 80}, {80, 120}, {120, 160}, {160, 200}}));
    for (const TVeskPageRange& page : pages)
        EXPECT_FALSE(page.HasHeader());
}

TEST(PagePlanner, OneShortBlockIsOnePage) {
    TListBuilder builder;
    builder.Lines(TMarkdownNodeKind::Paragraph, 0, 1);
    EXPECT_EQ(Bodies(PlanPageRanges(*builder.List(), builder.Document(), 1000, 20)), (TBodies{{0, 20}}));
    // Even an empty list makes one page.
    const TListBuilder empty;
    EXPECT_EQ(Bodies(PlanPageRanges(*empty.List(), empty.Document(), 1000, 20)), (TBodies{{0, 1}}));
}

TEST(PagePlanner, HeadingGoesToTheNextPageWithTheStartOfWhatFollows) {
    // A block at 80..100 over a paragraph from 110 whose second line would be cut by the break at 120.
    // As a heading it moves down together with the paragraph's first two lines; as a paragraph it stays.
    const struct {
        TMarkdownNodeKind Kind;
        float FirstBreak;
    } cases[] = {{TMarkdownNodeKind::Heading, 80}, {TMarkdownNodeKind::Paragraph, 110}};
    for (const auto& c : cases) {
        TListBuilder builder;
        builder.Lines(TMarkdownNodeKind::Paragraph, 0, 3)
            .Lines(c.Kind, 80, 1)
            .Lines(TMarkdownNodeKind::Paragraph, 110, 10);
        const auto pages = PlanPageRanges(*builder.List(), builder.Document(), 120, 20);
        ASSERT_FALSE(pages.empty());
        EXPECT_FLOAT_EQ(pages[0].Bottom, c.FirstBreak) << static_cast<int>(c.Kind);
    }
}

TEST(PagePlanner, ShortBlocksStayWholeAndLongOnesMayBreak) {
    // A block of 4 lines (80) fits in half of a 200 page and moves down whole; on a 150 page it is more
    // than half a page and only its lines are protected.
    TListBuilder builder;
    builder.Lines(TMarkdownNodeKind::Paragraph, 0, 6).Lines(TMarkdownNodeKind::Paragraph, 130, 4);
    EXPECT_FLOAT_EQ(PlanPageRanges(*builder.List(), builder.Document(), 200, 20)[0].Bottom, 130);
    EXPECT_FLOAT_EQ(PlanPageRanges(*builder.List(), builder.Document(), 150, 20)[0].Bottom, 150);
}

TEST(PagePlanner, BandsTallerThanAPageAreCut) {
    TListBuilder builder;
    builder.Image(10, 300);
    EXPECT_EQ(Bodies(PlanPageRanges(*builder.List(), builder.Document(), 100, 20)),
              (TBodies{{0, 100}, {100, 200}, {200, 300}}));
}

TEST(PagePlanner, RepeatsTheTableHeaderOnContinuedPages) {
    // Header 0..20, rows of 20 down to 200, pages of 100: from the second page on the header takes 20.
    TListBuilder builder;
    builder.Table({0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200}, 10, 310);
    const auto pages = PlanPageRanges(*builder.List(), builder.Document(), 100, 20);
    ASSERT_EQ(Bodies(pages), (TBodies{{0, 100}, {100, 180}, {180, 200}}));
    EXPECT_FALSE(pages[0].HasHeader());
    for (size_t i = 1; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].HeaderTop, 0);
        EXPECT_EQ(pages[i].HeaderBottom, 20);
        EXPECT_EQ(pages[i].HeaderLeft, 10);
        EXPECT_EQ(pages[i].HeaderRight, 310);
    }
}

TEST(PagePlanner, HeaderOfHalfAPageOrMoreIsNotRepeated) {
    TListBuilder builder;
    builder.Table({0, 50, 70, 90, 110, 130, 150});
    const auto pages = PlanPageRanges(*builder.List(), builder.Document(), 100, 20);
    ASSERT_GE(pages.size(), 2u);
    for (const TVeskPageRange& page : pages)
        EXPECT_FALSE(page.HasHeader());
    EXPECT_EQ(Bodies(pages), (TBodies{{0, 90}, {90, 150}}));
}

TEST(PagePlanner, RowTallerThanAPageIsCutAndTheHeaderReturnsWhenTheRowEndFits) {
    // Row 20..250 cannot fit anywhere: it is cut at the page height. On the page starting at 100 the
    // header and the rest of the row (150) do not fit, on the one starting at 200 they do.
    TListBuilder builder;
    builder.Table({0, 20, 250, 270});
    const auto pages = PlanPageRanges(*builder.List(), builder.Document(), 100, 20);
    ASSERT_EQ(Bodies(pages), (TBodies{{0, 100}, {100, 200}, {200, 270}}));
    EXPECT_FALSE(pages[1].HasHeader());
    EXPECT_TRUE(pages[2].HasHeader());
}

TEST(PagePlanner, HeaderRowNeverEndsAPageAlone) {
    // The header (70..90) and the first body row (90..110) move to the next page together.
    TListBuilder builder;
    builder.Lines(TMarkdownNodeKind::Paragraph, 0, 3).Table({70, 90, 110, 130});
    EXPECT_FLOAT_EQ(PlanPageRanges(*builder.List(), builder.Document(), 100, 20)[0].Bottom, 70);
}

TEST(PagePlanner, HeadingAboveATableKeepsTheHeaderAndFirstRow) {
    // Heading 40..60, table from 60 with rows 20 tall: the heading's band reaches the third boundary (100).
    TListBuilder builder;
    builder.Lines(TMarkdownNodeKind::Paragraph, 0, 2).Lines(TMarkdownNodeKind::Heading, 40, 1);
    builder.Table({60, 90, 95, 120, 140});
    const std::vector<TVeskProtectedBand> bands =
        CollectProtectedBands(*builder.List(), builder.Document(), CollectTables(*builder.List()), 1000, 1);
    EXPECT_NE(std::find(bands.begin(), bands.end(), TVeskProtectedBand{40, 95}), bands.end());
}

TEST(PagePlanner, ItemsOfATableAreProtectedOnlyByItsRows) {
    // A run across the boundary at 90, if it were protected on its own, would move the break to 80, where
    // the row above is cut, and so on to 60.
    auto inText = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Text);
    inText->SetSegment(TMarkdownSegment::Create(20, 30));
    auto elsewhere = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Text);
    elsewhere->SetSegment(TMarkdownSegment::Create(200, 210));
    auto unmapped = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Text);
    const struct {
        IMarkdownNodePtr Node;
        float Left;
        float FirstBreak;
    } cases[] = {{inText, 400, 90}, {unmapped, 50, 90}, {elsewhere, 400, 60}, {unmapped, 400, 60}};
    for (const auto& c : cases) {
        TListBuilder builder;
        builder.Table({0, 30, 60, 90, 120});
        AsAstNode(builder.LastBlockNode())->SetSegment(TMarkdownSegment::Create(10, 100));
        builder.Add(TListBuilder::Run(c.Node, 80, 100, c.Left));
        EXPECT_FLOAT_EQ(PlanPageRanges(*builder.List(), builder.Document(), 100, 20)[0].Bottom, c.FirstBreak) << c.Left;
    }
}

TEST(PagePlanner, TablesComeFromHorizontalTableLines) {
    auto table = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Table);
    auto lonely = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Table);
    auto rule = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::ThematicBreak);
    std::vector<IDisplayItemPtr> items{
        TListBuilder::Line(table, 10, 30, 200, 30),
        TListBuilder::Line(table, 5, 10, 100, 10),
        TListBuilder::Line(table, 20, 10.005f, 220, 10.005f), // the same boundary
        TListBuilder::Line(table, 10, 10, 10, 30),            // vertical
        TListBuilder::Line(table, 50, 60, 50.001f, 60),       // a dot
        TListBuilder::Line(rule, 0, 80, 500, 80),             // not a table
        TListBuilder::Line(lonely, 0, 90, 500, 90),           // one boundary only
    };
    const TMarkdownDisplayList list(items, {}, 600, 600, 100, {});
    const TVeskTableInfos tables = CollectTables(list);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->Node, table);
    EXPECT_EQ(tables[0]->Rows, (std::vector<float>{10, 30}));
    EXPECT_EQ(tables[0]->Left, 5);
    EXPECT_EQ(tables[0]->Right, 220);
}

TEST(PagePlanner, ItemsBelongToATableBySourceRangeOrBounds) {
    auto table = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Table);
    table->SetSegment(TMarkdownSegment::Create(10, 50));
    TVeskTableInfo info(table);
    info.Rows = {100, 120, 140};
    info.Left = 0;
    info.Right = 300;
    auto inside = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Text);
    inside->SetSegment(TMarkdownSegment::Create(12, 20));
    auto outside = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Text);
    outside->SetSegment(TMarkdownSegment::Create(60, 70));
    auto unmapped = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Text);
    EXPECT_TRUE(BelongsToTable(*TListBuilder::Run(inside, 500, 520), info));
    EXPECT_FALSE(BelongsToTable(*TListBuilder::Run(outside, 500, 520), info));
    EXPECT_TRUE(BelongsToTable(*TListBuilder::Run(unmapped, 100, 140, 250), info));
    EXPECT_FALSE(BelongsToTable(*TListBuilder::Run(unmapped, 100, 141, 0), info));
    EXPECT_FALSE(BelongsToTable(*TListBuilder::Run(unmapped, 100, 140, 251), info));
}

TEST(PagePlanner, DocumentBottomCountsLineEndsAndIsAtLeastOne) {
    auto node = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Paragraph);
    const TMarkdownDisplayList empty({}, {}, 600, 0, 0, {});
    EXPECT_EQ(DocumentBottom(empty), 1);
    // A horizontal line's bounds are one unit tall; its end points are what counts.
    const TMarkdownDisplayList lines({TListBuilder::Run(node, 0, 20), TListBuilder::Line(node, 0, 80, 100, 80)}, {},
                                     600, 100, 0, {});
    EXPECT_EQ(DocumentBottom(lines), 80);
}

} // namespace
