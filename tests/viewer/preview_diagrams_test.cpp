#include "lumora/graphics/mermaid/mermaid_block_override.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/model/viewer_model.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

// A chart, a flowchart and a block that looks like a chart but is none, as the editor's preview and the viewer
// show them: the editor registers the chart and diagram overrides at start-up, the viewer never does.
class PreviewDiagramsTest : public ::testing::Test {
protected:
    void SetUp() override { TMarkdownLayoutEngine::ClearBlockOverrides(); }
    void TearDown() override { TMarkdownLayoutEngine::ClearBlockOverrides(); }

    // The code blocks shown as code, and the number of blocks drawn with the first palette colour or with
    // outlined node boxes.
    static void Show(size_t& codeBlocks, int& drawings) {
        const TMarkdownTheme theme = TMarkdownTheme::CreateLight();
        TMarkdownViewerModel model(&theme, std::make_shared<TFixedMetricsMeasurer>());
        model.SetViewport(672, 400);
        model.SetText(QStringLiteral("```chart\n"
                                     R"({"type":"chart","data":{"type":"bar","data":{"labels":["a"],)"
                                     R"("datasets":[{"data":[1]}]}}})"
                                     "\n```\n\n"
                                     "```mermaid\ngraph TD\nA --> B\n```\n\n"
                                     "```chart\n{\"type\":\"chart\"}\n```\n"));
        codeBlocks = model.CodeBlockRegions().size();
        const IMarkdownDisplayListPtr& list = model.DisplayList();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->BlockCount(), 3);
        drawings = 0;
        for (int b = 0; b < list->BlockCount(); ++b) {
            const TLayoutBlockInfo block = list->Block(b);
            bool drawn = false;
            for (int i = block.FirstItemIndex; i < block.FirstItemIndex + block.ItemCount; ++i)
                if (const auto box = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(i)))
                    drawn = drawn || box->FillColor() == theme.ChartPalette().front() ||
                            (box->FillColor() == theme.CodeBackgroundColor() && box->StrokeWidth() > 0);
            drawings += drawn ? 1 : 0;
        }
    }
};

} // namespace

TEST_F(PreviewDiagramsTest, TheEditorsPreviewDrawsChartsAndDiagrams) {
    RegisterChartAndDiagramOverrides();
    size_t codeBlocks = 0;
    int drawings = 0;
    Show(codeBlocks, drawings);
    EXPECT_EQ(drawings, 2);
    EXPECT_EQ(codeBlocks, 1u);
}

TEST_F(PreviewDiagramsTest, TheViewerShowsThemAsCode) {
    size_t codeBlocks = 0;
    int drawings = 0;
    Show(codeBlocks, drawings);
    EXPECT_EQ(drawings, 0);
    EXPECT_EQ(codeBlocks, 3u);
}
