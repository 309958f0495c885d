/*
 * Carries out one export, print or formatted copy of a document job. Each function makes its own
 * image collection from the job's file name and remote-image setting, passes it to the renderer
 * and reads the warnings afterwards, so that those raised while rendering are included.
 */
#include "app/viewer/document_output.h"

#include "app/common/export/document_images.h"
#include "app/common/export/html_clipboard.h"
#include "app/common/export/printing.h"
#include "app/common/export/styled_html.h"
#include "app/common/settings/errors.h"
#include "app/common/settings/language.h"

#include <QSaveFile>

namespace Vesk {

namespace {

const Lumora::TMarkdownTheme& ThemeOf(const TVeskDocumentJob& job) {
    if (job.Theme == nullptr)
        throw EVeskError(QStringLiteral("The document has no theme."));
    return *job.Theme;
}

QString WarningLines(const TVeskImages& images) {
    return images.Warnings().join(QLatin1Char('\n'));
}

} // namespace

QString ExportDocumentPdf(const TVeskDocumentJob& job, const QString& targetFileName) {
    TVeskImages images(job.FileName, job.AllowRemoteImages);
    ExportPdf(job.Markdown, job.FileName, targetFileName, images, job.PageSettings, ThemeOf(job));
    return WarningLines(images);
}

QString ExportDocumentHtml(const TVeskDocumentJob& job, const QString& targetFileName) {
    TVeskImages images(job.FileName, job.AllowRemoteImages);
    // Fetched before the target is opened, so a job without a theme throws with no file begun.
    const Lumora::TMarkdownTheme& theme = ThemeOf(job);
    QSaveFile file(targetFileName);
    bool written = file.open(QIODevice::WriteOnly);
    // Written as it is made, so that the document is never held whole; after a failed write the rest is
    // only made, and the commit reports the failure.
    if (written)
        WriteStyledHtml(job.Markdown, job.FileName, theme, images, [&file, &written](QStringView piece) {
            const QByteArray bytes = piece.toUtf8();
            // A short write or an error result clears the flag, and the short circuit then skips
            // the writes for later pieces.
            written = written && file.write(bytes) == bytes.size();
        });
    // QSaveFile replaces the target on commit; throwing before that leaves an existing file as it
    // was.
    if (!written || !file.commit())
        throw EInOutError(targetFileName + QStringLiteral(": ") + FileErrorReason(file));
    return WarningLines(images);
}

bool PrintDocument(const TVeskDocumentJob& job, QString& imageWarnings) {
    TVeskImages images(job.FileName, job.AllowRemoteImages);
    const bool printed = PrintPdf(job.Markdown, job.FileName, ThemeOf(job), job.Owner, images, job.PageSettings);
    // Filled in even when the dialog was cancelled; the caller decides whether to show it.
    imageWarnings = WarningLines(images);
    return printed;
}

QString CopyDocumentFormatted(const TVeskDocumentJob& job) {
    // An empty document leaves the clipboard untouched.
    if (job.Markdown.isEmpty())
        return {};
    TVeskImages images(job.FileName, job.AllowRemoteImages);
    const QString html = MarkdownToStyledHtml(job.Markdown, job.FileName, ThemeOf(job), images);
    CopyHtmlToClipboard(job.PlainText, html, job.Owner);
    return WarningLines(images);
}

} // namespace Vesk
