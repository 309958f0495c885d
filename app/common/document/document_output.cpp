#include "app/common/document/document_output.h"

#include "app/common/export/document_images.h"
#include "app/common/export/html_clipboard.h"
#include "app/common/export/printing.h"
#include "app/common/export/service_texts.h"
#include "app/common/export/styled_html.h"
#include "app/common/settings/atomic_write.h"
#include "app/common/settings/errors.h"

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

void RefuseSourceTarget(const QString& sourceFileName, const QString& targetFileName, const QString& message) {
    if (IsSameFile(targetFileName, sourceFileName))
        throw EVeskError(message);
}

QString SourceOverwriteMessage() {
    return ServiceText(QStringLiteral("Messages"), QStringLiteral("SourceOverwrite"),
                       QStringLiteral("Bitte einen anderen Namen als die geöffnete Quelldatei wählen."));
}

bool ChooseOutputFile(IVeskPrompts& prompts, TVeskFileDialogSetup setup, const QString& openFileName,
                      const QString& refusal, QString& target) {
    const auto check = [own = setup.CheckTarget, &openFileName, &refusal](const QString& fileName) {
        if (own)
            own(fileName);
        RefuseSourceTarget(openFileName, ExpandFileName(fileName), refusal);
    };
    setup.CheckTarget = check;
    QString chosen;
    if (!prompts.SaveFileName(setup, chosen))
        return false;
    // Also where the prompts have no dialog that checks.
    check(chosen);
    target = ExpandFileName(chosen);
    return true;
}

QString ExportDocumentPdf(const TVeskDocumentJob& job, const QString& targetFileName) {
    TVeskImages images(job.FileName, job.AllowRemoteImages);
    ExportPdf(job.Markdown, job.FileName, targetFileName, images, job.PageSettings, ThemeOf(job));
    return WarningLines(images);
}

QString ExportDocumentHtml(const TVeskDocumentJob& job, const QString& targetFileName) {
    TVeskImages images(job.FileName, job.AllowRemoteImages);
    // Made piece by piece, so that neither the whole tree nor the whole text is ever held; only its bytes,
    // which the atomic replace writes at once.
    WriteFileAtomically(targetFileName, MarkdownToStyledHtmlUtf8(job.Markdown, job.FileName, ThemeOf(job), images));
    return WarningLines(images);
}

bool PrintDocument(const TVeskDocumentJob& job, QString& imageWarnings) {
    TVeskImages images(job.FileName, job.AllowRemoteImages);
    const bool printed = PrintPdf(job.Markdown, job.FileName, ThemeOf(job), job.Owner, images, job.PageSettings);
    imageWarnings = WarningLines(images);
    return printed;
}

QString CopyDocumentFormatted(const TVeskDocumentJob& job) {
    TVeskImages images(job.FileName, job.AllowRemoteImages);
    const QString html = MarkdownToStyledHtml(job.Markdown, job.FileName, ThemeOf(job), images);
    CopyHtmlToClipboard(job.PlainText, html, job.Owner);
    return WarningLines(images);
}

} // namespace Vesk
