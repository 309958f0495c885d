/*
 * Prints a Markdown document by building its PDF pages in memory, setting up a printer and sending
 * it the pages left once the range is applied. PrintPdf runs these steps in that order, since the
 * setup needs the page count of the built document. The setup is the function held in PrintSetup
 * or, while that is empty, the Qt dialog.
 */
#include "app/common/export/printing.h"

#include "app/common/export/document_images.h"
#include "app/common/export/service_texts.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

namespace Vesk {

namespace {

const QString PdfSection = QStringLiteral("Pdf");

TVeskPrintSetup& PrintSetup() {
    static TVeskPrintSetup setup;
    return setup;
}

} // namespace

void SetPrintSetup(TVeskPrintSetup setup) {
    PrintSetup() = std::move(setup);
}

bool ShowPrintDialog(QPrinter& printer, int pageCount, QWidget* owner) {
    QPrintDialog dialog(&printer, owner);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, pageCount);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    return dialog.exec() == QDialog::Accepted;
}

void PrintPdfPages(IVeskPdfLibrary& pdf, QPrinter& printer, int fromPage, int toPage, const QString& documentFileName) {
    if (fromPage > 0 || toPage > 0) {
        // A bound of 0 is open: with 10 pages, 3 and 0 keep pages 3 to 10, while 0 and 4 keep 1 to
        // 4.
        const int first = fromPage > 0 ? fromPage : 1;
        const int last = toPage > 0 ? toPage : pdf.GetPageCount();
        // From the last page down, so that the numbers still to be deleted keep their meaning.
        for (int page = pdf.GetPageCount(); page >= 1; --page)
            if (page < first || page > last)
                CheckPdfResult(
                    pdf, pdf.DeletePage(page) >= 0,
                    ServiceText(PdfSection, QStringLiteral("PageRange"), QStringLiteral("Druckbereich auswählen")));
    }
    // Runs after the deletions because the library prints every page it still holds.
    CheckPdfResult(pdf, pdf.PrintPdf(printer, QFileInfo(documentFileName).fileName()),
                   ServiceText(PdfSection, QStringLiteral("Print"), QStringLiteral("Dokument drucken")));
}

bool PrintPdf(const QString& markdown, const QString& documentFileName, const Lumora::TMarkdownTheme& theme,
              QWidget* owner, TVeskImages& images, const TVeskPageSettings& settings,
              const TVeskPdfLibraryFactory& libraryFactory) {
    const std::unique_ptr<IVeskPdfLibrary> pdf =
        BuildPdf(markdown, documentFileName, theme, images, settings, libraryFactory);
    QPrinter printer(QPrinter::HighResolution);
    // Set before the setup runs, so that the dialog starts from the orientation in the page
    // settings.
    printer.setPageOrientation(settings.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const TVeskPrintSetup& setup = PrintSetup();
    // A false result from either setup ends here, before any page is deleted or printed, and the
    // built document is dropped.
    if (!(setup ? setup(printer, pdf->GetPageCount(), owner) : ShowPrintDialog(printer, pdf->GetPageCount(), owner)))
        return false;
    // The dialog leaves the chosen copies on the printer, which makes them itself.
    if (printer.printRange() == QPrinter::PageRange)
        PrintPdfPages(*pdf, printer, printer.fromPage(), printer.toPage(), documentFileName);
    else
        PrintPdfPages(*pdf, printer, 0, 0, documentFileName);
    return true;
}

} // namespace Vesk
