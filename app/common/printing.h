#pragma once

#include "app/common/pdf_export.h"

#include <QString>

class QPrinter;
class QWidget;

namespace Vesk {

// Builds the pages, lets the user choose printer, pages and copies in the print dialog and prints.
// False when the dialog was cancelled; failures raise EVeskPdfError.
bool PrintPdf(const QString& markdown, const QString& documentFileName, const Lumora::TMarkdownTheme& theme,
              QWidget* owner, TVeskImages& images, const TVeskPageSettings& settings,
              const TVeskPdfLibraryFactory& libraryFactory = {});

// Prints the built pages fromPage to toPage (1-based, inclusive; 0 and 0 for all) on a printer already set
// up; the job is named after the document file. The pages outside the range are deleted from pdf first.
void PrintPdfPages(IVeskPdfLibrary& pdf, QPrinter& printer, int fromPage, int toPage, const QString& documentFileName);

} // namespace Vesk
