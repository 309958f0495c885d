#include "chart_test_support.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/graphics/chart/chart_block_override.h"
#include "lumora/graphics/chart/chart_extension.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/overrides/layout_document_processors.h"

#include <gtest/gtest.h>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

const QString FirstBarChart =
    QStringLiteral(R"({"type":"chart","data":{"type":"bar","data":{"labels":["a","b"],"datasets":[{"data":[1,2]}]}}})");

// Every test starts and ends with empty process-wide registries.
class ChartBlockOverrideTest : public ::testing::Test {
protected:
    void SetUp() override { TMarkdownLayoutEngine::ClearBlockOverrides(); }
    void TearDown() override { TMarkdownLayoutEngine::ClearBlockOverrides(); }

    static IMarkdownDisplayListPtr Layout(const QString& markdown, float width) {
        return LayoutAsShown(markdown, width);
    }

    // The rectangles of the list in that fill colour.
    static std::vector<TLayoutRectF> Boxes(const IMarkdownDisplayList& list, uint32_t color) {
        std::vector<TLayoutRectF> boxes;
        for (int i = 0; i < list.ItemCount(); ++i)
            if (const auto box = std::dynamic_pointer_cast<IDisplayRectangle>(list.Item(i));
                box && box->FillColor() == color)
                boxes.push_back(box->Bounds());
        return boxes;
    }
};

} // namespace

TEST_F(ChartBlockOverrideTest, RegistersOnce) {
    TChartBlockOverride::RegisterOverride();
    TChartBlockOverride::RegisterOverride();
    EXPECT_EQ(TLayoutBlockOverrideRegistry::Count(), 1);
    EXPECT_EQ(TLayoutDocumentProcessorRegistry::Count(), 1);
    EXPECT_TRUE(TLayoutBlockOverrideRegistry::IsRegistered("lumora.chart", 100));

    // Options after a registration would be lost: an error.
    TChartLayoutOptions options;
    options.AspectRatio = 2;
    try {
        TChartBlockOverride::RegisterOverride(options);
        FAIL() << "no error";
    } catch (const EMarkdownError& error) {
        EXPECT_EQ(error.Message(), "The chart override is already registered; pass the layout options to the first "
                                   "RegisterOverride call, or register a TChartBlockOverride with a higher priority");
    }
    EXPECT_EQ(TLayoutBlockOverrideRegistry::Count(), 1);

    // Options first, then without: silent, and the options hold.
    TMarkdownLayoutEngine::ClearBlockOverrides();
    TChartBlockOverride::RegisterOverride(options);
    TChartBlockOverride::RegisterOverride();
    EXPECT_EQ(TLayoutBlockOverrideRegistry::Count(), 1);
    EXPECT_EQ(TLayoutDocumentProcessorRegistry::Count(), 1);
    EXPECT_FLOAT_EQ(Layout("```\n" + FirstBarChart + "\n```\n", 672)->Block(0).Height, 320);
}

TEST_F(ChartBlockOverrideTest, AChartBlockTakesTheFullWidthAtNineSixteenths) {
    TChartBlockOverride::RegisterOverride();
    // Content 640 wide between paddings of 16.
    const IMarkdownDisplayListPtr list = Layout("```json\n" + FirstBarChart + "\n```\n", 672);
    ASSERT_EQ(list->BlockCount(), 1);
    EXPECT_FLOAT_EQ(list->Block(0).Top, 16);
    EXPECT_FLOAT_EQ(list->Block(0).Height, 360);
    const std::vector<TLayoutRectF> boxes = Boxes(*list, FirstPaletteColor);
    ASSERT_EQ(boxes.size(), 3u);
    // The drawing starts at the block's top left: the legend swatch 8 inside it.
    EXPECT_EQ(boxes[0], (TLayoutRectF{24, 16 + 9.875f, 34, 16 + 19.875f}));
    EXPECT_FLOAT_EQ(boxes[2].Bottom, 16 + 332.25f);
    // Every item is the code block's, so hit tests and copies see one block.
    for (int i = 0; i < list->ItemCount(); ++i)
        EXPECT_EQ(list->Item(i)->Node()->GetKind(), TMarkdownNodeKind::CodeBlock);
}

TEST_F(ChartBlockOverrideTest, ANestedChartStaysInsideItsBlock) {
    TChartBlockOverride::RegisterOverride();
    const IMarkdownDisplayListPtr list = Layout("- item\n\n  ```\n  " + FirstBarChart + "\n  ```\n", 672);
    const std::vector<TLayoutRectF> boxes = Boxes(*list, FirstPaletteColor);
    ASSERT_EQ(boxes.size(), 3u);
    // The list item's content starts right of the marker; the chart begins there and keeps to the width left.
    const float blockLeft = boxes[0].Left - 8;
    EXPECT_GT(blockLeft, 16);
    for (int i = 0; i < list->ItemCount(); ++i) {
        const IDisplayItemPtr item = list->Item(i);
        if (item->Node()->GetKind() != TMarkdownNodeKind::CodeBlock)
            continue;
        EXPECT_GE(item->Bounds().Left, blockLeft);
        EXPECT_LE(item->Bounds().Right, 672 - 16);
    }
    // The grid reaches the content's right edge less the chart's inset.
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (const auto line = std::dynamic_pointer_cast<IDisplayLine>(list->Item(i))) {
            EXPECT_FLOAT_EQ(line->EndPoint().X, 656 - 8);
        }
    }
}

TEST_F(ChartBlockOverrideTest, BlocksWithoutAModelStayCode) {
    TChartBlockOverride::RegisterOverride();
    const QString markdown = "```\n{\"type\":\"chart\"}\n```\n";
    const IMarkdownDisplayListPtr list = Layout(markdown, 672);
    bool codeText = false;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (const auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(i)))
            codeText = codeText || run->Text().contains("chart");
    EXPECT_TRUE(codeText);
    EXPECT_TRUE(Boxes(*list, FirstPaletteColor).empty());

    // The override claims only what the processor marked; it parses nothing itself.
    const IMarkdownDocumentPtr document = TMarkdown::Parse("```\n" + FirstBarChart + "\n```\n", TMarkdownDialect::Gfm);
    TChartBlockOverride chart;
    EXPECT_FALSE(chart.CanHandle(document->GetChild(0)));
    TChartExtension::Process(document);
    EXPECT_TRUE(chart.CanHandle(document->GetChild(0)));
    EXPECT_EQ(chart.GetName(), "lumora.chart");
}

TEST_F(ChartBlockOverrideTest, WithoutRegistrationChartsAreCode) {
    const IMarkdownDisplayListPtr list = Layout("```\n" + FirstBarChart + "\n```\n", 672);
    EXPECT_TRUE(Boxes(*list, FirstPaletteColor).empty());
    EXPECT_LT(list->Block(0).Height, 100);
}
