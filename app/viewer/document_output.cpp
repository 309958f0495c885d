#include "app/viewer/document_output.h"

#include "app/common/errors.h"

namespace Vesk {

// These join with the styled-HTML and PDF services; until then each says so.

QString ExportDocumentPdf(const TVeskDocumentJob&, const QString&) {
    throw EVeskError(QStringLiteral("PDF export is not available in this build."));
}

QString ExportDocumentHtml(const TVeskDocumentJob&, const QString&) {
    throw EVeskError(QStringLiteral("HTML export is not available in this build."));
}

bool PrintDocument(const TVeskDocumentJob&, QString&) {
    throw EVeskError(QStringLiteral("Printing is not available in this build."));
}

QString CopyDocumentFormatted(const TVeskDocumentJob&) {
    throw EVeskError(QStringLiteral("Formatted copy is not available in this build."));
}

QString DocumentPlainText(const QString& markdown, const Lumora::TMarkdownTheme&) {
    return markdown;
}

QString SelectionMarkdownWithContext(const QString&, const QString& markdown, const QString&,
                                     const Lumora::TMarkdownSegment&) {
    return markdown;
}

} // namespace Vesk
