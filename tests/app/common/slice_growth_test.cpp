#include "app/common/export/document_images.h"
#include "app/common/export/document_text.h"
#include "app/common/export/html_clipboard.h"
#include "app/common/export/pdf_export.h"
#include "app/common/export/styled_html.h"
#include "lumora/layout/interaction/text_anchors.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/model/viewer_model.h"
#include "lumora/viewer/painting/qt_painter.h"
#include "tests/support/slice_growth.h"
#include "tests/support/test_application.h"

#include <gtest/gtest.h>

using namespace Lumora;
using namespace Vesk;

namespace {

using Lumora::Testing::EnsureApplication;
using Lumora::Testing::ExpectStagesAllocateOnlyForTheirText;

const TMarkdownTheme& Theme() {
    static const TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    return theme;
}

QString StyledHtml(const QString& markdown) {
    TVeskImages images(QString(), false);
    return MarkdownToStyledHtml(markdown, QString(), Theme(), images);
}

// A formatted copy of each line, as the viewer's window makes it: the selected Markdown with its context,
// its plain text and the styled HTML of both clipboard formats.
void CopyLinesFormatted(const QString& source) {
    TMarkdownViewerModel model(&Theme(), TMarkdownQtPainter::CreateMeasurer(96));
    model.SetViewport(1000, 100000);
    model.SetText(source);
    const IMarkdownDisplayListPtr list = model.DisplayList();
    for (int i = 0; i < list->ItemCount(); ++i) {
        IDisplayTextRunPtr run;
        if (!TMarkdownTextAnchors::TrySelectableRun(*list, i, run))
            continue;
        const TLayoutRectF bounds = run->Bounds();
        if (!model.SelectLineAt({(bounds.Left + bounds.Right) / 2, (bounds.Top + bounds.Bottom) / 2}))
            continue;
        QString markdown = model.SelectedMarkdown();
        const QString plain = model.SelectedText();
        if (TMarkdownSegment segment; model.TryGetSelectionSourceSegment(segment))
            markdown = SelectionMarkdownWithContext(source, markdown, plain, segment);
        HtmlClipboardData(StyledHtml(markdown));
        MarkdownPlainText(markdown, Theme());
    }
}

// Everything the programs make of a document for the clipboard and for files: its plain text, styled HTML,
// formatted copies of its lines and its PDF pages.
TEST(SliceGrowth, ExportsOfADocumentDeepInALargeSourceAllocateOnlyForTheirText) {
    EnsureApplication();
    ExpectStagesAllocateOnlyForTheirText({
        {"plain text", [](const QString& s) { MarkdownPlainText(s, Theme()); }},
        {"styled HTML for the clipboard", [](const QString& s) { HtmlClipboardData(StyledHtml(s)); }},
        {"formatted copies", [](const QString& s) { CopyLinesFormatted(s); }},
        {"PDF pages",
         [](const QString& s) {
             TVeskImages images(QString(), false);
             BuildPdf(s, QString(), Theme(), images, DefaultPageSettings());
         }},
    });
}

} // namespace
