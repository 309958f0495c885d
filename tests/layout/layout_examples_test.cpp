/*
 * Parses each example once, then lays the same document out at four widths with fixed metrics. A
 * walk over the resulting display list checks that block ranges, block tops and content width
 * agree with the items themselves.
 */
#include "tests/support/commonmark_examples.h"

#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

// Every CommonMark example lays out at a range of widths, down to none at all, with sound bookkeeping.
TEST(LayoutExamples, EveryCommonMarkExampleLaysOut) {
    QString origin;
    const std::vector<TExample> examples = LoadExamples(origin);
    // An empty list would otherwise pass with nothing checked.
    if (examples.empty())
        GTEST_SKIP() << "CommonMark " << CommonMarkVersion << " examples not found";
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    for (const TExample& example : examples) {
        const IMarkdownDocumentPtr document = TMarkdown::Parse(example.Markdown, TMarkdownDialect::CommonMark);
        for (float width : {0.0f, 1.0f, 120.0f, 800.0f}) {
            SCOPED_TRACE(testing::Message() << "example " << example.Number << " at width " << width);
            IMarkdownDisplayListPtr list;
            ASSERT_NO_THROW(list = TMarkdownLayoutEngine::LayoutDocument(document, width, theme, measurer));
            ASSERT_EQ(list->BlockCount(), document->GetChildCount());
            int nextItem = 0;
            float previousTop = 0;
            for (int b = 0; b < list->BlockCount(); ++b) {
                const TLayoutBlockInfo block = list->Block(b);
                // Item ranges must join without gap or overlap: a block starting at 0 with 3 items
                // forces the next to start at 3.
                EXPECT_EQ(block.FirstItemIndex, nextItem) << "block " << b;
                // Equal tops are accepted; only a step back upwards fails.
                EXPECT_GE(block.Top, previousTop) << "block " << b;
                nextItem = block.FirstItemIndex + block.ItemCount;
                previousTop = block.Top;
            }
            // Together with the joined ranges, this shows that no item lies outside the blocks.
            EXPECT_EQ(nextItem, list->ItemCount());
            // Starting at 0 makes a list without items expect a content width of 0.
            float right = 0;
            for (int i = 0; i < list->ItemCount(); ++i)
                right = std::max(right, list->Item(i)->Bounds().Right);
            EXPECT_EQ(list->ContentWidth(), right);
        }
    }
}

} // namespace
