/*
 * Runs the work done on a Markdown text from parsing to interaction as a list of named stages, and
 * hands them to a helper that checks what they allocate against their text. Each stage takes only
 * the source string and does its own parsing and layout, so no stage depends on another having
 * run. Results are mostly thrown away, since the work itself is under test and not its answers.
 * The functions above the test build the layouts and walk them the way a viewer would.
 */
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/display_list_dump.h"
#include "lumora/layout/display/display_list_renderer.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/display/recording_painter.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/interaction/hit_testing.h"
#include "lumora/layout/interaction/source_mapping.h"
#include "lumora/layout/interaction/text_anchors.h"
#include "lumora/layout/interaction/text_search.h"
#include "lumora/layout/overrides/layout_document_processors.h"
#include "tests/layout/highlighter_test_support.h"
#include "tests/support/slice_growth.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Lumora;

namespace {

using Lumora::Testing::ExpectStagesAllocateOnlyForTheirText;
using Lumora::Testing::THighlighterRegistryScope;

// Answers open for every section, whatever the arguments, so content inside closed sections is
// laid out as well.
class TAllOpen : public IMarkdownDisclosureState {
public:
    bool IsDisclosureOpen(int, bool) override { return true; }
};

// The registry processes the tree after parsing and before any layout, so the stages work on the
// processed document.
IMarkdownDocumentPtr ParseForLayout(const QString& source) {
    const IMarkdownDocumentPtr document = TMarkdown::Parse(source, TMarkdownDialect::Gfm);
    TLayoutDocumentProcessorRegistry::Process(document, nullptr);
    return document;
}

// Wide, and so narrow that long words break; with the sections shut and open.
std::vector<IMarkdownDisplayListPtr> Layouts(const QString& source) {
    // Static, so the address given to the layout stays valid after this function has returned the
    // lists.
    static TAllOpen allOpen;
    const IMarkdownDocumentPtr document = ParseForLayout(source);
    const TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    std::vector<IMarkdownDisplayListPtr> lists;
    // Two widths times two disclosure states give four lists of one document. The casts give both
    // pointers one type, which the braced list needs.
    for (const float width : {800.0f, 90.0f})
        for (IMarkdownDisclosureState* disclosures :
             {static_cast<IMarkdownDisclosureState*>(nullptr), static_cast<IMarkdownDisclosureState*>(&allOpen)})
            lists.push_back(
                TMarkdownLayoutEngine::LayoutDocument(document, width, theme, measurer, nullptr, nullptr, disclosures));
    return lists;
}

// Keeps the display order and leaves out items that are not selectable text.
std::vector<IDisplayTextRunPtr> SelectableRuns(const IMarkdownDisplayList& list) {
    std::vector<IDisplayTextRunPtr> runs;
    for (int i = 0; i < list.ItemCount(); ++i)
        if (IDisplayTextRunPtr run; TMarkdownTextAnchors::TrySelectableRun(list, i, run))
            runs.push_back(run);
    return runs;
}

// What the viewer asks of a finished layout: carets and links under points, anchors of positions, matches.
void Interact(const IMarkdownDisplayListPtr& list) {
    TFixedMetricsMeasurer measurer;
    const TMarkdownTextAnchors anchors(list);
    for (int i = 0; i < list->ItemCount(); ++i) {
        IDisplayTextRunPtr run;
        if (!TMarkdownTextAnchors::TrySelectableRun(*list, i, run))
            continue;
        const TLayoutRectF bounds = run->Bounds();
        // The middle of the run's own bounds, so the point falls on the run: edges at 10 and 50
        // give 30.
        const TLayoutPointF centre{(bounds.Left + bounds.Right) / 2, (bounds.Top + bounds.Bottom) / 2};
        TMarkdownTextHit hit;
        TMarkdownHitTester::TryFindTextPosition(list, centre, measurer, hit);
        TNodePtr<IMarkdownLink> link;
        TMarkdownHitTester::TryFindLink(list, centre, link);
        TMarkdownTextAnchor anchor;
        TMarkdownTextPosition position;
        // Integer division picks the middle of the text: 7 characters give offset 3, an empty run
        // gives 0. The way back is tried only when an anchor was found.
        if (anchors.TryAnchorOf(TMarkdownTextPosition::Create(i, int(run->Text().size()) / 2), anchor))
            anchors.TryPositionOf(anchor, position);
        // Two common letters give short matches, and the run's whole text is the longest needle
        // that could match in it.
        for (const QString& needle : {QStringLiteral("e"), QStringLiteral("a"), run->Text()})
            FindMatchFrom(needle, run->Text(), 1, TMarkdownFindOptions::Create(false, true));
    }
}

// The Markdown behind each node's range, and each run's place in the source, as copying and scrolling ask.
void MapToSource(const QString& source) {
    const IMarkdownDocumentPtr document = ParseForLayout(source);
    // An explicit stack replaces recursion, so deep nesting costs heap and not call stack.
    std::vector<IMarkdownNodePtr> stack{document};
    while (!stack.empty()) {
        // A copy, because pop_back destroys the stack's own pointer and the pushes below may move
        // the storage.
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        // This runs for every node, the document included, so text in a nested block is extracted
        // again for each of its ancestors.
        ExtractSelectedMarkdown(source, document, node->GetSegment());
        for (int i = 0; i < node->GetChildCount(); ++i)
            stack.push_back(node->GetChild(i));
    }
    const IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(
        document, 600, TMarkdownTheme::CreateLight(), std::make_shared<TFixedMetricsMeasurer>());
    for (const IDisplayTextRunPtr& run : SelectableRuns(*list)) {
        int offset = 0;
        // Maps the end of the run: a start of 3 and the text "word" give 7, one past its last
        // character.
        TryMapToSourceOffset(source, run->SourceNode(), run->StartOffset() + int(run->Text().size()), offset, true);
    }
    TMarkdownSourceLineMap lines;
    lines.Build(document, list, source);
}

// Everything the layout makes of a text: display lists (and again in part), their dump and painting, and what
// the viewer asks of them.
TEST(SliceGrowth, LayoutOfADocumentDeepInALargeSourceAllocatesOnlyForItsText) {
    // A named local lives until the test ends, so the registry scope covers every stage.
    const THighlighterRegistryScope highlighters(true);
    ExpectStagesAllocateOnlyForTheirText({
        {"layout", [](const QString& s) { Layouts(s); }},
        {"layout of changed blocks",
         [](const QString& s) {
             const IMarkdownDocumentPtr document = ParseForLayout(s);
             const TMarkdownTheme theme = TMarkdownTheme::CreateLight();
             const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
             const IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 600, theme, measurer);
             const int count = document->GetChildCount();
             // The list is updated from the same document it was made from, so the block counts
             // agree: three top-level blocks give (0, 3, 3), the whole document.
             TMarkdownLayoutEngine::UpdateLayout(list, document, TLayoutBlockRange::Create(0, count, count), &theme,
                                                 measurer);
         }},
        {"display list dump",
         [](const QString& s) {
             for (const IMarkdownDisplayListPtr& list : Layouts(s))
                 DumpDisplayList(*list);
         }},
        {"painting",
         [](const QString& s) {
             for (const IMarkdownDisplayListPtr& list : Layouts(s)) {
                 // A new painter for each list keeps recordings from piling up over the four
                 // layouts.
                 TRecordingPainter painter;
                 // The area is as tall as the list and as wide as the wider layout, so blocks far
                 // down are within it too.
                 TMarkdownDisplayListRenderer::Render(list, painter, TLayoutRectF::Create(0, 0, 800, list->Height()),
                                                      0xFFFFFFFF);
             }
         }},
        {"hit testing, anchors and search",
         [](const QString& s) {
             for (const IMarkdownDisplayListPtr& list : Layouts(s))
                 Interact(list);
         }},
        {"source mapping", [](const QString& s) { MapToSource(s); }},
    });
}

} // namespace
