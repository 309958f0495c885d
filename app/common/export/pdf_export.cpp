/*
 * Turns Markdown text into a paged PDF. BuildPdf lays the text out once, has the layout cut into
 * page bands, and AppendPdfPages records each band as a QPicture that goes into the PDF library
 * object. ExportPdf runs that build, closes the document and only then writes its bytes to disk.
 * Layout sizes are pixels at 96 per inch and page sizes are points, so the factor 0.75 converts
 * between them throughout. Library calls that report success as a bool go through CheckPdfResult,
 * which turns a failure into an EVeskPdfError and ends the export.
 */
#include "app/common/export/pdf_export.h"
#include "app/common/settings/language.h"

#include "app/common/export/document_images.h"
#include "app/common/export/page_planner.h"
#include "app/common/export/service_texts.h"
#include "app/common/export/styled_html.h"
#include "app/common/files/atomic_write.h"
#include "app/common/files/errors.h"
#include "lumora/layout/display/display_list_renderer.h"
#include "lumora/viewer/model/viewer_model.h"
#include "lumora/viewer/painting/qt_painter.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include <QFileInfo>
#include <QPainter>
#include <QPicture>
#include <algorithm>
#include <cmath>

namespace Vesk {

using namespace Lumora;

namespace {

const QString PdfSection = QStringLiteral("Pdf");
const QString MessagesSection = QStringLiteral("Messages");
constexpr uint32_t MetaConvFlags = 1183744;
constexpr uint32_t PageBackground = 0xFFFFFFFF;
constexpr float MinPageScale = 0.6f;

QString PdfStep(const QString& key, const QString& defaultText) {
    return ServiceText(PdfSection, key, defaultText);
}

// Paints the items of one band of the document with its top at the given height of the page picture.
void PaintPageBand(QPainter& canvas, TMarkdownQtPainter& painter, const IMarkdownDisplayListPtr& list, float windowTop,
                   float viewportTop, const TLayoutRectF& band) {
    canvas.save();
    // Both positions are rounded so the shift is a whole number of pixels. A band starting at
    // 1000.4 below a 30 pixel header moves by 30 - 1000 = -970.
    canvas.translate(0, std::nearbyint(viewportTop) - std::nearbyint(windowTop));
    try {
        TMarkdownDisplayListRenderer::Render(list, painter, band, PageBackground);
    } catch (...) {
        // The canvas is used again for the header band and outlives this call, so its saved state
        // must be undone on a throw as well.
        canvas.restore();
        throw;
    }
    canvas.restore();
}

// The right edge of the widest table: its grid lines.
float TablesRight(const IMarkdownDisplayList& list) {
    // Stays 0 when the document has no table lines; BuildPdf raises that to 1 before dividing, so
    // the table limit then has no effect on the scale.
    float right = 0;
    for (int i = 0; i < list.ItemCount(); ++i) {
        const IDisplayItemPtr item = list.Item(i);
        const IMarkdownNodePtr node = item->GetNode();
        if (item->GetKind() == TDisplayItemKind::Line && node && node->GetKind() == TMarkdownNodeKind::Table)
            right = std::max(right, item->GetBounds().Right);
    }
    return right;
}

} // namespace

TVeskPageSettings DefaultPageSettings() {
    return {false, 20.0};
}

void CheckPdfResult(const IVeskPdfLibrary& pdf, bool ok, const QString& step) {
    if (!ok)
        throw EVeskPdfError(step + QStringLiteral(": ") + pdf.GetErrorMessage());
}

void AppendPdfPages(IVeskPdfLibrary& pdf, const IMarkdownDisplayListPtr& list, const std::vector<TVeskPageRange>& pages,
                    TVeskImages& images, const TVeskPdfPageFrame& frame) {
    const int frameWidth = frame.FrameWidth;
    const int frameHeight = frame.FrameHeight;
    for (const TVeskPageRange& page : pages) {
        QPicture picture;
        {
            // The inner block ends the painter before the picture is used; a QPicture is complete
            // only once its painter has finished.
            QPainter canvas(&picture);
            canvas.fillRect(QRectF(0, 0, frameWidth, frameHeight), Qt::white);
            TMarkdownQtPainter painter(&canvas, 96);
            painter.SetImageResolver([&images](const QString& source) { return images.Graphic(source); });
            painter.SetBrokenImageQuery([&images](const QString& source) { return images.Picture(source) == nullptr; });
            // The body starts right below the repeated header: with a header 40 high, the band
            // from 1000 to 1900 is painted at 40 to 940. Without a header the height is 0 and the
            // body starts at the top.
            PaintPageBand(canvas, painter, list, page.Top, page.HeaderHeight(),
                          TLayoutRectF::Create(0, page.Top, static_cast<float>(frameWidth), page.Bottom));
            if (page.HasHeader())
                PaintPageBand(
                    canvas, painter, list, page.HeaderTop, 0,
                    TLayoutRectF::Create(page.HeaderLeft, page.HeaderTop, page.HeaderRight, page.HeaderBottom));
        }
        // Set by hand to the whole frame, because the library scales the picture by its bounding
        // rectangle. The extent of what was painted could differ from page to page, and the scale
        // with it.
        picture.setBoundingRect(QRect(0, 0, frameWidth, frameHeight));
        CheckPdfResult(pdf, pdf.Append(), PdfStep(QStringLiteral("AppendPage"), QStringLiteral("PDF-Seite anlegen")));
        CheckPdfResult(pdf, pdf.SetPageWidth(frame.PageWidth),
                       PdfStep(QStringLiteral("PageWidth"), QStringLiteral("Seitenbreite")));
        CheckPdfResult(pdf, pdf.SetPageHeight(frame.PageHeight),
                       PdfStep(QStringLiteral("PageHeight"), QStringLiteral("Seitenhöhe")));
        CheckPdfResult(pdf, pdf.SetPageCoords(TVeskPdfPageCoords::TopDown),
                       PdfStep(QStringLiteral("Coordinates"), QStringLiteral("Seitenkoordinaten")));
        // One layout pixel is 0.75 points before scaling: a frame 1000 pixels wide at scale 0.6 is
        // placed 450 points wide.
        CheckPdfResult(pdf,
                       pdf.InsertMetafile(picture, frame.Margin, frame.Margin, frameWidth * 0.75 * frame.Scale,
                                          frameHeight * 0.75 * frame.Scale),
                       PdfStep(QStringLiteral("ImportPage"), QStringLiteral("Druckseite übernehmen")));
        CheckPdfResult(pdf, pdf.EndPage(), PdfStep(QStringLiteral("EndPage"), QStringLiteral("PDF-Seite abschließen")));
    }
}

std::unique_ptr<IVeskPdfLibrary> BuildPdf(const QString& markdown, const QString& documentFileName,
                                          const TMarkdownTheme& theme, TVeskImages& images,
                                          const TVeskPageSettings& settings,
                                          const TVeskPdfLibraryFactory& libraryFactory) {
    // Pages are painted on white, so the colours come from the light theme and only the typography
    // from the caller's theme.
    TMarkdownTheme light = TMarkdownTheme::CreateLight();
    CopyThemeTypography(theme, light);
    // The page margin already provides the white border; padding would narrow the text a second
    // time.
    light.SetContentPadding(0);
    TMarkdownViewerShared::RegisterDefaultHighlighters();

    const double pageWidth = settings.Landscape ? A4HeightPoints : A4WidthPoints;
    const double pageHeight = settings.Landscape ? A4WidthPoints : A4HeightPoints;
    // Millimetres to points: 20 mm gives about 56.7 points, which leaves 481.9 points of width on
    // portrait A4.
    const double margin = settings.MarginMM * 72.0 / 25.4;
    const double contentWidth = pageWidth - 2 * margin;
    const double contentHeight = pageHeight - 2 * margin;
    // At least one inch must remain each way. The negated comparison also rejects a margin that is
    // not a number.
    if (!(contentWidth >= 72) || !(contentHeight >= 72))
        throw EVeskPdfError(ServiceText(MessagesSection, QStringLiteral("MarginsTooLarge"),
                                        QStringLiteral("Die Seitenränder lassen zu wenig Platz für den Inhalt.")));

    // Measures at 96 dpi, the same resolution AppendPdfPages paints with, so lines break where the
    // painted text needs them to.
    const std::shared_ptr<TMarkdownQtPainter> measurer = TMarkdownQtPainter::CreateMeasurer(96);
    // Columns stay wide enough for a typical amount of money, so numbers are not broken across lines.
    light.SetTableMinColumnWidth(std::max(light.TableMinColumnWidth(),
                                          measurer->MeasureText(QStringLiteral("1.234,56 €"), light.BaseFont()).Width +
                                              2 * light.TableCellPadding()));

    const float contentWidthPixels = static_cast<float>(contentWidth / 0.75);
    const float contentHeightPixels = static_cast<float>(contentHeight / 0.75);
    // The model receives a plain pointer to light, so light must stay declared before it and be
    // destroyed after it.
    TMarkdownViewerModel model(&light, measurer);
    model.SetViewport(contentWidthPixels, contentHeightPixels);
    model.SetText(markdown);
    for (const QString& source : model.PendingImageSources()) {
        const QImage graphic = images.Graphic(source);
        if (graphic.isNull()) {
            // A source without a picture is still answered, so the build goes on without it.
            model.NotifyImageFailed(source);
            continue;
        }
        // Images shrink to fit a page, never grow.
        const float width = static_cast<float>(graphic.width());
        const float height = static_cast<float>(graphic.height());
        // In an area of 642 by 971 pixels, an image of 2000 by 1000 gets min(1, 0.321, 0.967) =
        // 0.321 and becomes 642 by 321. The lower bound of 1 keeps the divisors from being zero.
        const float scale = std::min(
            {1.0f, contentWidthPixels / std::max(width, 1.0f), (contentHeightPixels - 4) / std::max(height, 1.0f)});
        model.NotifyImageArrived(source, TLayoutSizeF::Create(width * scale, height * scale));
    }

    // An empty text is never laid out; it still makes one blank page.
    IMarkdownDisplayListPtr list = model.DisplayList();
    if (!list)
        list = std::make_shared<TMarkdownDisplayList>(std::vector<IDisplayItemPtr>(), std::vector<TLayoutBlockInfo>(),
                                                      contentWidthPixels, 0.0f, 0.0f, std::vector<int>());
    // Content wider than the page shrinks as a whole. A table shrinks until all its columns fit, as a cut table
    // loses columns; anything else (a code line that cannot be broken) only as far as its text stays readable,
    // and what is wider still is cut off at the right margin, as the window cuts it off at its edge.
    const float scale = std::min({1.0f, contentWidthPixels / std::max(TablesRight(*list), 1.0f),
                                  std::max(MinPageScale, contentWidthPixels / std::max(list->ContentWidth(), 1.0f))});
    const int frameWidth =
        std::max(1, static_cast<int>(std::ceil(
                        std::min(std::max(list->Width(), list->ContentWidth()), contentWidthPixels / scale))));
    // Dividing by the scale gives a shrunken page more layout pixels: 971.3 at 0.6 makes 1618.
    // Rounding down keeps the scaled picture within the bottom margin.
    const int frameHeight = std::max(1, static_cast<int>(std::floor(contentHeightPixels / scale)));
    const float lineHeight = measurer->LineHeight(light.BaseFont());
    const std::vector<TVeskPageRange> pages =
        PlanPageRanges(*list, model.Document(), static_cast<float>(frameHeight), lineHeight);

    std::unique_ptr<IVeskPdfLibrary> pdf = libraryFactory ? libraryFactory() : std::make_unique<TVeskQtPdfLibrary>();
    // The callback does nothing here, since CheckPdfResult fetches the message from the library
    // itself.
    CheckPdfResult(*pdf, pdf->SetOnErrorProc([](const QString&) { return 0; }),
                   PdfStep(QStringLiteral("ErrorHandler"), QStringLiteral("PDF-Fehlerbehandlung")));
    CheckPdfResult(*pdf, pdf->CreateNewPdf(), PdfStep(QStringLiteral("Create"), QStringLiteral("PDF erstellen")));
    CheckPdfResult(*pdf, pdf->SetMetaConvFlags(MetaConvFlags),
                   PdfStep(QStringLiteral("Emf"), QStringLiteral("EMF-Konvertierung einstellen")));
    pdf->SetDocInfo(TVeskPdfDocInfo::Creator, QStringLiteral("Quorvel.Vesk"));
    // Only the last suffix is dropped: "report.v2.md" gives the title "report.v2".
    pdf->SetDocInfo(TVeskPdfDocInfo::Title, QFileInfo(documentFileName).completeBaseName());

    AppendPdfPages(*pdf, list, pages, images, {pageWidth, pageHeight, margin, scale, frameWidth, frameHeight});
    // The document is returned still open; the caller has to call CloseFile before reading the
    // buffer, as ExportPdf does.
    return pdf;
}

void ExportPdf(const QString& markdown, const QString& documentFileName, const QString& targetFileName,
               TVeskImages& images, const TVeskPageSettings& settings, const TMarkdownTheme& theme,
               const TVeskPdfLibraryFactory& libraryFactory) {
    const std::unique_ptr<IVeskPdfLibrary> pdf =
        BuildPdf(markdown, documentFileName, theme, images, settings, libraryFactory);
    CheckPdfResult(*pdf, pdf->CloseFile(), PdfStep(QStringLiteral("Close"), QStringLiteral("PDF abschließen")));
    const QByteArray bytes = pdf->GetBuffer();
    if (bytes.isEmpty())
        throw EVeskPdfError(ServiceText(MessagesSection, QStringLiteral("NoPdfData"),
                                        QStringLiteral("Der PDF-Writer hat kein PDF ausgegeben.")));
    try {
        // Reached only with a finished, non-empty PDF. A file error is passed on as EVeskPdfError,
        // the type the other export failures here use.
        WriteFileAtomically(targetFileName, bytes);
    } catch (const EOSError& error) {
        throw EVeskPdfError(error.Message());
    }
}

} // namespace Vesk
