#pragma once

#include "app/common/export/pdf_export.h"

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace Vesk {

// Lets the user set up printer, page range and copies for a document of pageCount pages on the printer;
// false when cancelled.
using TVeskPrintSetup = std::function<bool(QPrinter& printer, int pageCount, QWidget* owner)>;

// The print dialog; a test or another front end puts its own setup in place. An empty function restores
// the dialog.
void SetPrintSetup(TVeskPrintSetup setup);
bool ShowPrintDialog(QPrinter& printer, int pageCount, QWidget* owner);

// Builds the pages, lets the user choose printer, pages and copies in the print dialog and prints.
// False when the dialog was cancelled; failures raise EVeskPdfError.
bool PrintPdf(const QString& markdown, const QString& documentFileName, const Lumora::TMarkdownTheme& theme,
              QWidget* owner, TVeskImages& images, const TVeskPageSettings& settings,
              const TVeskPdfLibraryFactory& libraryFactory = {});

// Prints the built pages fromPage to toPage (1-based, inclusive; 0 and 0 for all) on a printer already set
// up; the job is named after the document file. The pages outside the range are deleted from pdf first.
void PrintPdfPages(IVeskPdfLibrary& pdf, QPrinter& printer, int fromPage, int toPage, const QString& documentFileName);

} // namespace Vesk
