/*
 * Builds PDF documents with Qt. Finished pages are kept in memory as pictures with their positions
 * and are replayed only when CloseFile writes them into a buffer or PrintPdf sends them to a
 * printer; both use PaintPage for this. The expected order is CreateNewPdf, then for each page
 * Append, its size and pictures, and EndPage, and finally CloseFile. Calls made out of that order
 * are refused through Error, which keeps the message for the caller.
 */
#include "app/common/export/pdf_library.h"

#include "app/common/files/file_errors.h"
#include "lumora/core/base/format.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>

namespace Vesk {

namespace {

// Page sizes are portrait by definition; a wider page is the portrait size turned.
QPageLayout PointPageLayout(double width, double height) {
    // A page of 842 by 595 points becomes the size 595 by 842 in landscape. ExactMatch keeps Qt
    // from replacing the size with a standard one that is merely close.
    const QPageSize size(QSizeF(std::min(width, height), std::max(width, height)), QPageSize::Point, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, width > height ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Point);
}

// A picture scales the fonts it replays by the ratio of its own resolution to the target device's; at the
// picture's resolution text comes out at the size it was recorded with.
int PictureResolution() {
    // CloseFile and PrintPdf set their device to this resolution before painting starts.
    return QPicture().logicalDpiY();
}

// Has to match the text Qt writes character for character, or the search in WriteExactMediaBoxes
// finds nothing. With six decimals, 595 gives 595.000000 and the A4 width gives 595.275591, both
// ten characters long.
QByteArray MediaBox(double width, double height) {
    return QByteArrayLiteral("/MediaBox [0 0 ") + QByteArray::number(width, 'f', 6) + ' ' +
           QByteArray::number(height, 'f', 6) + ']';
}

// Qt's writer rounds the page box to whole points, and A4 is not whole. The exact box is written back in
// place; as long as its text has the same length the cross-reference offsets stay valid.
void WriteExactMediaBoxes(QByteArray& pdf, const std::vector<std::pair<QPageLayout, QSizeF>>& pages) {
    std::vector<QByteArray> done;
    for (const auto& [layout, exact] : pages) {
        const QRect rounded = layout.fullRectPoints();
        const QByteArray written = MediaBox(rounded.width(), rounded.height());
        const QByteArray wanted = MediaBox(exact.width(), exact.height());
        // A box whose length would change keeps its rounded size: 99.6 rounds to 100, and
        // 99.600000 is one character shorter than 100.000000. Boxes already replaced are skipped,
        // because one replace call changes all occurrences.
        if (written.size() != wanted.size() || std::find(done.begin(), done.end(), written) != done.end())
            continue;
        pdf.replace(written, wanted);
        done.push_back(written);
    }
}

} // namespace

// Returns false in every case, so a method can report and fail in one return statement. The
// callback is optional and its result is ignored.
bool TVeskQtPdfLibrary::Error(const QString& message) {
    FErrorMessage = message;
    if (FOnError)
        FOnError(message);
    return false;
}

bool TVeskQtPdfLibrary::SetOnErrorProc(TVeskPdfErrorProc proc) {
    FOnError = std::move(proc);
    return true;
}

// Drops the pages and bytes of an earlier document but keeps the error callback, the conversion
// flags, the creator and the title.
bool TVeskQtPdfLibrary::CreateNewPdf() {
    FCreated = true;
    FClosed = false;
    FPageOpen = false;
    FPages.clear();
    FBuffer.clear();
    return true;
}

bool TVeskQtPdfLibrary::SetMetaConvFlags(uint32_t flags) {
    FMetaConvFlags = flags;
    return true;
}

void TVeskQtPdfLibrary::SetDocInfo(TVeskPdfDocInfo info, const QString& value) {
    (info == TVeskPdfDocInfo::Creator ? FCreator : FTitle) = value;
}

bool TVeskQtPdfLibrary::Append() {
    // A closed document takes no more pages until CreateNewPdf is called again.
    if (!FCreated || FClosed)
        return Error(QStringLiteral("no open document"));
    if (FPageOpen)
        return Error(QStringLiteral("the previous page is not finished"));
    FCurrent = TPage();
    FPageOpen = true;
    return true;
}

bool TVeskQtPdfLibrary::SetPageWidth(double width) {
    if (!FPageOpen)
        return Error(QStringLiteral("no open page"));
    // Written as a negation so that a value that is not a number is refused along with zero and
    // negative ones.
    if (!(width > 0))
        return Error(QStringLiteral("invalid page width"));
    FCurrent.Width = width;
    return true;
}

bool TVeskQtPdfLibrary::SetPageHeight(double height) {
    if (!FPageOpen)
        return Error(QStringLiteral("no open page"));
    if (!(height > 0))
        return Error(QStringLiteral("invalid page height"));
    FCurrent.Height = height;
    return true;
}

bool TVeskQtPdfLibrary::SetPageCoords(TVeskPdfPageCoords coords) {
    if (!FPageOpen)
        return Error(QStringLiteral("no open page"));
    FCurrent.TopDown = coords == TVeskPdfPageCoords::TopDown;
    return true;
}

bool TVeskQtPdfLibrary::InsertMetafile(const QPicture& picture, double x, double y, double width, double height) {
    if (!FPageOpen)
        return Error(QStringLiteral("no open page"));
    // PaintPage divides by the size of the bounding rectangle, so an empty one must not get into a
    // page.
    if (picture.isNull() || picture.boundingRect().isEmpty())
        return Error(QStringLiteral("empty page picture"));
    if (!(width > 0) || !(height > 0))
        return Error(QStringLiteral("invalid picture size"));
    FCurrent.Placements.push_back({picture, x, y, width, height});
    return true;
}

bool TVeskQtPdfLibrary::EndPage() {
    if (!FPageOpen)
        return Error(QStringLiteral("no open page"));
    // Both sizes must be set before a page can end; a page without any picture is accepted and
    // stays blank.
    if (FCurrent.Width <= 0 || FCurrent.Height <= 0)
        return Error(QStringLiteral("page size not set"));
    FPages.push_back(std::move(FCurrent));
    FCurrent = TPage();
    FPageOpen = false;
    return true;
}

void TVeskQtPdfLibrary::PaintPage(QPainter& painter, const TPage& page, double unitsPerPoint) {
    for (const TPlacement& placement : page.Placements) {
        const QRect frame = placement.Picture.boundingRect();
        // Bottom-up coordinates count y from the page's foot.
        const double y = page.TopDown ? placement.Y : page.Height - placement.Y - placement.Height;
        painter.save();
        painter.scale(unitsPerPoint, unitsPerPoint);
        // Set while the units are still points, so the clip is exactly the placement's rectangle
        // and nothing painted outside the frame reaches the margins.
        painter.setClipRect(QRectF(placement.X, y, placement.Width, placement.Height));
        painter.translate(placement.X, y);
        // A frame 1000 pixels wide placed at 450 points gets the factor 0.45. Qt applies the
        // latest transform first, so the frame's corner is moved to the origin, then scaled, then
        // moved to its place.
        painter.scale(placement.Width / frame.width(), placement.Height / frame.height());
        painter.translate(-frame.topLeft());
        painter.drawPicture(0, 0, placement.Picture);
        painter.restore();
    }
}

bool TVeskQtPdfLibrary::CloseFile() {
    if (!FCreated || FClosed)
        return Error(QStringLiteral("no open document"));
    if (FPageOpen)
        return Error(QStringLiteral("the last page is not finished"));
    if (FPages.empty())
        return Error(QStringLiteral("the document has no pages"));
    QByteArray bytes;
    std::vector<std::pair<QPageLayout, QSizeF>> layouts;
    {
        // The block ends the painter, the writer and the buffer before the bytes are patched and
        // moved. An early return leaves FBuffer and FClosed untouched.
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return Error(QStringLiteral("cannot open the PDF buffer"));
        QPdfWriter writer(&buffer);
        writer.setCreator(FCreator);
        writer.setTitle(FTitle);
        writer.setResolution(PictureResolution());
        // The first page's layout has to be set before the painter begins, because beginning
        // already opens that page.
        if (!writer.setPageLayout(PointPageLayout(FPages.front().Width, FPages.front().Height)))
            return Error(QStringLiteral("page size not accepted"));
        QPainter painter;
        if (!painter.begin(&writer))
            return Error(QStringLiteral("cannot start the PDF writer"));
        layouts.emplace_back(writer.pageLayout(), QSizeF(FPages.front().Width, FPages.front().Height));
        // Placements are in points and the device counts dots: at 96 dpi one point is 1.333 units.
        const double unitsPerPoint = writer.resolution() / 72.0;
        for (size_t i = 0; i < FPages.size(); ++i) {
            if (i > 0) {
                // The layout goes before newPage, as it applies to the page started next.
                if (!writer.setPageLayout(PointPageLayout(FPages[i].Width, FPages[i].Height)) || !writer.newPage()) {
                    painter.end();
                    return Error(Lumora::FormatText(QStringLiteral("cannot start page %d"), {int64_t(i) + 1}));
                }
                layouts.emplace_back(writer.pageLayout(), QSizeF(FPages.front().Width, FPages.front().Height));
            }
            PaintPage(painter, FPages[i], unitsPerPoint);
        }
        if (!painter.end())
            return Error(QStringLiteral("cannot finish the PDF"));
    }
    WriteExactMediaBoxes(bytes, layouts);
    FBuffer = std::move(bytes);
    FClosed = true;
    return true;
}

// Page numbers start at 1, and later pages move down by one. Returns the number of pages left, or
// -1 for a number out of range.
int TVeskQtPdfLibrary::DeletePage(int pageNumber) {
    if (pageNumber < 1 || pageNumber > GetPageCount()) {
        Error(Lumora::FormatText(QStringLiteral("page %d does not exist"), {int64_t(pageNumber)}));
        return -1;
    }
    FPages.erase(FPages.begin() + (pageNumber - 1));
    return GetPageCount();
}

// Paints from the collected pages and not from the PDF bytes, so it does not depend on CloseFile.
bool TVeskQtPdfLibrary::PrintPdf(QPrinter& printer, const QString& jobName) {
    if (FPageOpen)
        return Error(QStringLiteral("the last page is not finished"));
    if (FPages.empty())
        return Error(QStringLiteral("nothing to print"));
    printer.setDocName(jobName);
    printer.setResolution(PictureResolution());
    // Puts the origin at the corner of the paper; the placements already include the margin, and
    // the printer's own would be added to it.
    printer.setFullPage(true);
    printer.setPageLayout(PointPageLayout(FPages.front().Width, FPages.front().Height));
    QPainter painter;
    if (!painter.begin(&printer)) {
        // Printing into a file fails for the file's own reason.
        const QString file = printer.outputFileName();
        // The file name is empty when printing to a real device; then, or when no reason is found,
        // the general message is used.
        const QString refusal = file.isEmpty() ? QString() : WriteRefusalReason(file);
        return Error(refusal.isEmpty() ? QStringLiteral("cannot start the printer")
                                       : file + QStringLiteral(": ") + refusal);
    }
    const double unitsPerPoint = printer.resolution() / 72.0;
    for (size_t i = 0; i < FPages.size(); ++i) {
        if (i > 0) {
            printer.setPageLayout(PointPageLayout(FPages[i].Width, FPages[i].Height));
            if (!printer.newPage()) {
                painter.end();
                return Error(Lumora::FormatText(QStringLiteral("cannot start page %d"), {int64_t(i) + 1}));
            }
        }
        PaintPage(painter, FPages[i], unitsPerPoint);
    }
    if (!painter.end())
        return Error(QStringLiteral("cannot finish printing"));
    return true;
}

} // namespace Vesk
