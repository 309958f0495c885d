#pragma once

#include "app/common/pdf_export.h"
#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/theme.h"

#include <QString>

class QWidget;

namespace Vesk {

// The shown document as export, printing and formatted copy take it.
struct TVeskDocumentJob {
    QString Markdown;
    // Plain text of a formatted copy.
    QString PlainText;
    // The open file; images resolve next to it.
    QString FileName;
    const Lumora::TMarkdownTheme* Theme = nullptr;
    TVeskPageSettings PageSettings;
    bool AllowRemoteImages = true;
    QWidget* Owner = nullptr;
};

// The viewer's export, printing and formatted copy. Each answers the images that could not be taken
// over, one a line (empty: none) and raises on failure.
QString ExportDocumentPdf(const TVeskDocumentJob& job, const QString& targetFileName);
QString ExportDocumentHtml(const TVeskDocumentJob& job, const QString& targetFileName);
// False when the user cancelled the print dialog.
bool PrintDocument(const TVeskDocumentJob& job, QString& imageWarnings);
QString CopyDocumentFormatted(const TVeskDocumentJob& job);
// The plain text of a whole document, for copying it all.
QString DocumentPlainText(const QString& markdown, const Lumora::TMarkdownTheme& theme);
// A selection's Markdown widened by its heading marker or code fence.
QString SelectionMarkdownWithContext(const QString& text, const QString& markdown, const QString& plainText,
                                     const Lumora::TMarkdownSegment& segment);

} // namespace Vesk
