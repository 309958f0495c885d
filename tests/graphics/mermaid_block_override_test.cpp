/*
 * Checks how Mermaid fences in Markdown turn into diagrams once the override is registered, and
 * when they remain code. Markdown is parsed into a document, a document processor attaches a model
 * to the fenced code block, and the block override claims nodes that carry such a model and draws
 * them into the display list the tests inspect. Registration is process-wide state, so the fixture
 * clears it around each test, and a test that expects a diagram has to register before it lays
 * out.
 */
#include "mermaid_test_support.h"

#include "lumora/core/facade/markdown.h"
#include "lumora/graphics/chart/chart_block_override.h"
#include "lumora/graphics/chart/chart_extension.h"
#include "lumora/graphics/mermaid/mermaid_block_override.h"
#include "lumora/graphics/mermaid/mermaid_extension.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/overrides/layout_document_processors.h"

#include <gtest/gtest.h>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

const QString Diamond = "```mermaid\ngraph TD\nA --> B\nA --> C\nB --> D\nC --> D\n```\n";

// Every test starts and ends with empty process-wide registries.
class MermaidBlockOverrideTest : public ::testing::Test {
protected:
    // Clearing beforehand as well keeps the exact registry counts below independent of what ran
    // earlier in the process.
    void SetUp() override { TMarkdownLayoutEngine::ClearBlockOverrides(); }
    void TearDown() override { TMarkdownLayoutEngine::ClearBlockOverrides(); }

    // At the default width of 672 the content runs from 16 to 656, so it is 640 wide and centred
    // on 336.
    static IMarkdownDisplayListPtr Layout(const QString& markdown, float width = 672) {
        return LayoutAsShown(markdown, width);
    }

    // The node boxes of a laid-out diagram: the rectangles of the code block in the node fill colour.
    static std::vector<TLayoutRectF> NodeBoxes(const IMarkdownDisplayList& list) {
        // Boxes keep the order of the display list, which the tests rely on when they index them
        // or compare whole vectors. The cast yields null for items of other types, so those drop
        // out before their colour is read.
        std::vector<TLayoutRectF> boxes;
        for (int i = 0; i < list.ItemCount(); ++i)
            if (const auto box = std::dynamic_pointer_cast<IDisplayRectangle>(list.Item(i));
                box && box->FillColor() == NodeFill && box->StrokeWidth() > 0)
                boxes.push_back(box->Bounds());
        return boxes;
    }
};

} // namespace

TEST_F(MermaidBlockOverrideTest, RegistersOnceAndAgainAfterTheRegistriesWereCleared) {
    TMermaidBlockOverride::RegisterOverride();
    // The second call has to leave both counts at 1; a duplicate entry would show up as 2.
    TMermaidBlockOverride::RegisterOverride();
    EXPECT_EQ(TLayoutBlockOverrideRegistry::Count(), 1);
    EXPECT_EQ(TLayoutDocumentProcessorRegistry::Count(), 1);
    EXPECT_TRUE(TLayoutBlockOverrideRegistry::IsRegistered("lumora.mermaid", 100));

    // Both registries are emptied here, so registration has to depend on what they hold now. A
    // flag remembering that it had run once would leave both counts at 0.
    TMarkdownLayoutEngine::ClearBlockOverrides();
    TMermaidBlockOverride::RegisterOverride();
    EXPECT_EQ(TLayoutBlockOverrideRegistry::Count(), 1);
    EXPECT_EQ(TLayoutDocumentProcessorRegistry::Count(), 1);
    EXPECT_EQ(NodeBoxes(*Layout(Diamond)).size(), 4u);

    // The editor's entry point: both overrides, the chart first; again it adds nothing.
    TMarkdownLayoutEngine::ClearBlockOverrides();
    RegisterChartAndDiagramOverrides();
    RegisterChartAndDiagramOverrides();
    EXPECT_EQ(TLayoutBlockOverrideRegistry::Count(), 2);
    EXPECT_EQ(TLayoutDocumentProcessorRegistry::Count(), 2);
    EXPECT_TRUE(TLayoutBlockOverrideRegistry::IsRegistered("lumora.chart", 100));
    EXPECT_TRUE(TLayoutBlockOverrideRegistry::IsRegistered("lumora.mermaid", 100));
    // A node carrying both models goes to the chart override, registered first.
    const IMarkdownDocumentPtr document = TMarkdown::Parse(Diamond, TMarkdownDialect::Gfm);
    // Attaches the Mermaid model. The chart model is then added by hand to the same node, so that
    // both overrides could claim it and the lookup has to choose.
    TLayoutDocumentProcessorRegistry::Process(document, nullptr);
    const IChartModelPtr chart = ChartOf(ChartJson("bar", R"({"labels":["a"],"datasets":[{"data":[1]}]})"));
    ASSERT_TRUE(chart);
    document->GetChild(0)->SetExtensionData(ChartModelDataKey(), chart);
    ILayoutBlockOverridePtr handler;
    ASSERT_TRUE(TLayoutBlockOverrideRegistry::TryFind(document->GetChild(0), handler));
    EXPECT_EQ(handler->GetName(), "lumora.chart");
}

TEST_F(MermaidBlockOverrideTest, ADiagramBlockIsAsHighAsItsContent) {
    TMermaidBlockOverride::RegisterOverride();
    // Content 640 wide between paddings of 16: the diagram centred on 336.
    const IMarkdownDisplayListPtr list = Layout(Diamond);
    ASSERT_EQ(list->BlockCount(), 1);
    EXPECT_FLOAT_EQ(list->Block(0).Top, 16);
    // 108.75 for three ranks, 92 for two gaps and 20 for the margins make 220.75. The first box
    // therefore starts at 16 + 10 = 26 and the last ends at 226.75, 10 above the block's bottom at
    // 236.75.
    EXPECT_FLOAT_EQ(list->Block(0).Height, 36.25f * 3 + 46 * 2 + 20);
    EXPECT_EQ(NodeBoxes(*list), (std::vector<TLayoutRectF>{{316, 26, 356, 62.25f},
                                                           {281, 108.25f, 321, 144.5f},
                                                           {351, 108.25f, 391, 144.5f},
                                                           {316, 190.5f, 356, 226.75f}}));
    // Diagram items carry the code block as their node; the nested test below depends on this to
    // tell them from the items of lists and quotes.
    for (int i = 0; i < list->ItemCount(); ++i)
        EXPECT_EQ(list->Item(i)->Node()->GetKind(), TMarkdownNodeKind::CodeBlock);
    EXPECT_EQ(TMermaidBlockOverride().GetName(), "lumora.mermaid");
}

TEST_F(MermaidBlockOverrideTest, DiagramsSitInTheirBlocksInsideListsAndQuotes) {
    TMermaidBlockOverride::RegisterOverride();
    const QString nested[] = {
        "- item\n\n  ```mermaid\n  graph LR\n  A --> B\n  ```\n",
        "> ```mermaid\n> graph LR\n> A --> B\n> ```\n",
        "1. one\n   - two\n\n     ```mermaid\n     sequenceDiagram\n     A->>B: Hi\n     ```\n",
    };
    for (const QString& markdown : nested) {
        const IMarkdownDisplayListPtr list = Layout(markdown);
        // The code block's items: the diagram, within the block's own left edge and the content's right edge.
        float left = 1e9f;
        float right = -1e9f;
        for (int i = 0; i < list->ItemCount(); ++i) {
            const IDisplayItemPtr item = list->Item(i);
            // Items of the surrounding list or quote would widen the measured range, so only those
            // of the code block count.
            if (item->Node()->GetKind() != TMarkdownNodeKind::CodeBlock)
                continue;
            left = std::min(left, item->Bounds().Left);
            right = std::max(right, item->Bounds().Right);
        }
        const std::vector<TLayoutRectF> boxes = NodeBoxes(*list);
        // Stops the test before the indexing below if a nested fence was left as code, in which
        // case there would be no node boxes.
        ASSERT_EQ(boxes.size(), 2u) << markdown.toStdString();
        EXPECT_GT(left, 16 + 10) << markdown.toStdString();
        EXPECT_LE(right, 656) << markdown.toStdString();
        // Centred in the width from the block's left edge to the content's right edge, not in the page's.
        const float middle = (boxes[0].Left + boxes[1].Right) / 2;
        // 336 is the middle of the page's content. Indenting the block moves only its left edge,
        // so the diagram's middle shifts right by half the indent.
        EXPECT_GT(middle, 336) << markdown.toStdString();
    }
    // Wider than its block: from the block's left edge.
    QString wide = "> ```mermaid\n> graph LR\n> A";
    // Chains N0 to N11 after A, 13 nodes in a row. Even at the minimum of 40 per node and 46 per
    // gap that is 1072, far beyond the width of 400.
    for (int i = 0; i < 12; ++i)
        wide += QStringLiteral(" --> N%1").arg(i);
    const IMarkdownDisplayListPtr list = Layout(wide + "\n> ```\n", 400);
    const std::vector<TLayoutRectF> boxes = NodeBoxes(*list);
    ASSERT_EQ(boxes.size(), 13u);
    float quoteLeft = 1e9f;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (list->Item(i)->Node()->GetKind() == TMarkdownNodeKind::BlockQuote)
            quoteLeft = std::min(quoteLeft, list->Item(i)->Bounds().Left);
    EXPECT_GT(boxes[0].Left, quoteLeft);
    // The diagram keeps its size and runs past the right edge; it is neither shrunk nor wrapped to
    // fit.
    EXPECT_GT(boxes.back().Right, 400);
}

TEST_F(MermaidBlockOverrideTest, TheDiagramIsLaidOutOnce) {
    TMermaidBlockOverride::RegisterOverride();
    const IMarkdownDocumentPtr document = TMarkdown::Parse(Diamond, TMarkdownDialect::Gfm);
    TLayoutDocumentProcessorRegistry::Process(document, nullptr);
    IMermaidModelPtr model;
    ASSERT_TRUE(TMermaidExtension::TryGetModel(document->GetChild(0), model));
    // Counts the measurements of a single pass at 640, the content width of a 672 page, as the
    // reference for the full layout.
    TFixedMetricsMeasurer once;
    TMermaidLayouter::PreferredHeight(*model, 640, TMarkdownTheme::CreateLight(), once);
    // Without this guard two counts of 0 would match and prove nothing.
    ASSERT_GT(once.MeasureTextCount(), 0);
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    TMarkdownLayoutEngine::LayoutDocument(document, 672, TMarkdownTheme::CreateLight(), measurer);
    // Equality means the engine got height and items from one pass. Measuring first and drawing in
    // a second pass would raise the count above the reference.
    EXPECT_EQ(measurer->MeasureTextCount(), once.MeasureTextCount());
}

TEST_F(MermaidBlockOverrideTest, BlocksWithoutAModelStayCode) {
    TMermaidBlockOverride::RegisterOverride();
    // Joins the text runs with a bar, so the expected string also shows where one code line ends
    // and the next begins.
    const auto codeText = [](const IMarkdownDisplayList& list) {
        QStringList texts;
        for (int i = 0; i < list.ItemCount(); ++i)
            if (const auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list.Item(i)))
                texts << run->Text();
        return texts.join('|');
    };
    // Outside the subset, or a fence still open at the end.
    EXPECT_EQ(codeText(*Layout("```mermaid\nclassDiagram\n```\n")), "classDiagram");
    EXPECT_EQ(codeText(*Layout("```mermaid\ngraph TD\nA --> B\n")), "graph TD|A --> B");
    // The override claims only what the processor marked; it parses nothing itself.
    const IMarkdownDocumentPtr document = TMarkdown::Parse(Diamond, TMarkdownDialect::Gfm);
    TMermaidBlockOverride diagram;
    // The fence is valid Mermaid, yet it is refused until the processor has attached a model; the
    // same node is accepted afterwards.
    EXPECT_FALSE(diagram.CanHandle(document->GetChild(0)));
    TMermaidExtension::Process(document);
    EXPECT_TRUE(diagram.CanHandle(document->GetChild(0)));
}

TEST_F(MermaidBlockOverrideTest, WithoutRegistrationDiagramsAreCode) {
    const IMarkdownDisplayListPtr list = Layout(Diamond);
    EXPECT_TRUE(NodeBoxes(*list).empty());
    // 150 lies well below the 220.75 the same source takes as a diagram, so the block can only
    // have the height of its five code lines.
    EXPECT_LT(list->Block(0).Height, 150);
}
