/*
 * Runs the viewer's model, painter and control over texts handed in as strings, one named stage
 * per kind of work. A stage builds its own model or control from the text it gets, so no viewer
 * state passes from one to the next. Within a stage the text becomes a display list, whose item
 * positions then drive the selections, lookups and toggles. The stages drop their results and
 * assert nothing, so the verdict rests with the helper that receives them.
 */
#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/display_list_renderer.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/interaction/text_anchors.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/model/viewer_model.h"
#include "lumora/viewer/painting/qt_painter.h"
#include "lumora/viewer/shared/viewer_functions.h"
#include "tests/support/slice_growth.h"
#include "tests/support/test_application.h"
#include "tests/support/viewer_fixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Lumora;

namespace {

using Lumora::Testing::EnsureApplication;
using Lumora::Testing::ExpectStagesAllocateOnlyForTheirText;
using Lumora::Testing::TShownViewer;

// A model showing the text with the fixed-metric measurer, or with the Qt one.
struct TShownModel {
    // Declared before Model, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    TMarkdownTheme Theme = TMarkdownTheme::CreateLight();
    TMarkdownViewerModel Model;

    explicit TShownModel(const QString& text, ITextMeasurerPtr measurer = std::make_shared<TFixedMetricsMeasurer>())
        : Model(&Theme, std::move(measurer)) {
        // Set ahead of the text, so that its first layout already has the width of 600.
        Model.SetViewport(600, 100000);
        Model.SetText(text);
    }
};

// The indices come out in ascending order, so the front one is the first selectable run; the
// result is empty when there is none.
std::vector<int> SelectableRunIndices(const IMarkdownDisplayList& list) {
    std::vector<int> indices;
    for (int i = 0; i < list.ItemCount(); ++i)
        if (IDisplayTextRunPtr run; TMarkdownTextAnchors::TrySelectableRun(list, i, run))
            indices.push_back(i);
    return indices;
}

TLayoutPointF CentreOf(const IDisplayItemPtr& item) {
    const TLayoutRectF bounds = item->Bounds();
    return {(bounds.Left + bounds.Right) / 2, (bounds.Top + bounds.Bottom) / 2};
}

// Copies of every selection a reader makes: a word, a line, from the first run to each run, and all.
void CopySelections(TMarkdownViewerModel& model) {
    // The indices are positions in this very list, so both are taken once and used together.
    const IMarkdownDisplayListPtr list = model.DisplayList();
    const std::vector<int> runs = SelectableRunIndices(*list);
    const auto copy = [&] {
        model.SelectedText();
        model.SelectedMarkdown();
        TMarkdownSegment segment;
        model.TryGetSelectionSourceSegment(segment);
    };
    // The selections from the first run grow with the index: four runs copy 1 + 2 + 3 + 4 = 10
    // runs' worth of text. Without runs the body is skipped, so front() is never called on an
    // empty vector.
    for (const int index : runs) {
        const TLayoutPointF centre = CentreOf(list->Item(index));
        if (model.SelectWordAt(centre))
            copy();
        if (model.SelectLineAt(centre))
            copy();
        // The word and line selections above have moved the selection, so the anchor is set anew
        // on each pass. On the first pass anchor and extent are the same point.
        model.SetSelectionAnchor(CentreOf(list->Item(runs.front())));
        model.SetSelectionExtent(centre);
        copy();
    }
    if (model.SelectAll())
        copy();
}

// Everything the viewer's model makes of a text: the shown and the copied text, selections, find, code
// blocks, anchors, source lines, zoom, sections; painted as well, and through the control.
TEST(SliceGrowth, ViewerOfADocumentDeepInALargeSourceAllocatesOnlyForItsText) {
    // Qt needs its application object before widgets are created or text is painted.
    EnsureApplication();
    TMarkdownViewerShared::RegisterDefaultHighlighters();
    ExpectStagesAllocateOnlyForTheirText({
        {"copied selections",
         [](const QString& s) {
             TShownModel shown(s);
             CopySelections(shown.Model);
         }},
        {"find and highlight",
         [](const QString& s) {
             TShownModel shown(s);
             for (const QString& needle : {QStringLiteral("e"), QStringLiteral("text"), QStringLiteral("a b")}) {
                 shown.Model.MatchCount(needle);
                 shown.Model.HighlightMatches(needle, TMarkdownFindOptions::Create(true, true));
                 TMarkdownFoundRange match;
                 // Each pass searches on from the match selected by the last one; the index is
                 // asked for only after a match was found.
                 while (shown.Model.TrySelectNextMatch(needle, match) && shown.Model.MatchIndex(needle, {}) > 0)
                     shown.Model.SelectedText();
             }
         }},
        {"code blocks, anchors and source lines",
         [](const QString& s) {
             TShownModel shown(s);
             TMarkdownCodeBlockRegion region;
             // Asks one unit inside the top left corner, so a block at (20, 100) is looked up at
             // (21, 101), off its edge.
             for (const TMarkdownCodeBlockRegion& block : shown.Model.CodeBlockRegions())
                 shown.Model.TryGetCodeBlockAt({block.Rect.Left + 1, block.Rect.Top + 1}, region);
             float offset = 0;
             // A separate parse supplies the headings' anchors, so this stage parses the text once
             // more besides the model.
             const IMarkdownTocPtr toc = TMarkdownToc::FromDocument(TMarkdown::Parse(s, TMarkdownDialect::Gfm));
             for (const IMarkdownTocEntryPtr& entry : *toc)
                 shown.Model.TryGetAnchorOffset(u'#' + entry->GetAnchor(), offset);
             for (int line = 0; line < 200; line += 7)
                 shown.Model.ScrollOffsetToSourceLine(shown.Model.SourceLineToScrollOffset(line));
         }},
        {"zoom, width and sections",
         [](const QString& s) {
             TShownModel shown(s);
             // Selected before the zoom and the new width, so the selection has to survive both
             // until it is read at the end.
             shown.Model.SelectAll();
             shown.Model.SetZoom(150);
             shown.Model.SetViewport(120, 400);
             const IMarkdownDisplayListPtr list = shown.Model.DisplayList();
             // Walks the list taken before the first toggle, so the points keep coming from that
             // layout. Items that yield the same key toggle it again.
             for (int i = 0; i < list->ItemCount(); ++i)
                 if (int key = 0; shown.Model.TryGetDisclosureAt(CentreOf(list->Item(i)), key))
                     shown.Model.ToggleDisclosure(key);
             shown.Model.SelectedText();
         }},
        {"streamed text",
         [](const QString& s) {
             // Braces, because with parentheses this would declare a function instead of a model.
             TShownModel shown{QString()};
             shown.Model.AppendMarkdown(s, 0);
             shown.Model.TryFlush(1000000);
             shown.Model.SelectAll();
             shown.Model.SelectedText();
         }},
        {"painting with Qt",
         [](const QString& s) {
             // Measured at 96 like the painter below, so that the text is painted at the size it
             // was laid out for.
             TShownModel shown(s, TMarkdownQtPainter::CreateMeasurer(96));
             const IMarkdownDisplayListPtr list = shown.Model.DisplayList();
             QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
             // Declared after the image, so it is destroyed first; a QPainter must not outlive
             // what it paints on.
             QPainter canvas(&image);
             TMarkdownQtPainter painter(&canvas, 96);
             // Bands of 600 go onto the same image in turn: a height of 1500 gives tops 0, 600 and
             // 1200.
             for (float top = 0; top < list->Height(); top += 600)
                 TMarkdownDisplayListRenderer::Render(list, painter, TLayoutRectF::Create(0, top, 600, top + 600),
                                                      0xFFFFFFFF);
         }},
        {"control",
         [](const QString& s) {
             TShownViewer viewer;
             viewer->SetText(s);
             viewer->SelectAll();
             viewer->SelectedText();
             viewer->SelectedMarkdown();
             viewer->CopySelectionToClipboard();
             viewer->CopySelectionAsMarkdown();
             // Renders the widget into a pixmap, which takes the control through its own painting.
             viewer->grab();
         }},
    });
}

} // namespace
