/*
 * Turns a document job into a PDF, an HTML file, clipboard content or a print, and reports the
 * images that failed on the way. For an export to a file, ChooseOutputFile yields an absolute
 * target and OutputDocument writes it. Both refuse the open file, since OutputDocument takes a
 * target from whoever calls it. Failures leave as exceptions, while false stands for a cancelled
 * dialog.
 */
#include "app/common/document/document_output.h"

#include "app/common/export/document_images.h"
#include "app/common/export/html_clipboard.h"
#include "app/common/export/printing.h"
#include "app/common/export/service_texts.h"
#include "app/common/export/styled_html.h"
#include "app/common/files/atomic_write.h"
#include "app/common/files/errors.h"

namespace Vesk {

namespace {

const Lumora::TMarkdownTheme& ThemeOf(const TVeskDocumentJob& job) {
    if (job.Theme == nullptr)
        throw EVeskError(QStringLiteral("The document has no theme."));
    return *job.Theme;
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

bool ChooseOutputFile(IVeskPrompts& prompts, TVeskFileDialogSetup setup, const TVeskDocumentJob& job, QString& target) {
    // The setup's own check is copied into the lambda because setup.CheckTarget is replaced by
    // this very lambda below. The job is held by reference and has to outlive the dialog.
    const auto check = [own = setup.CheckTarget, &job](const QString& fileName) {
        if (own)
            own(fileName);
        RefuseSourceTarget(job.FileName, ExpandFileName(fileName), job.SourceRefusal);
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

bool OutputDocument(const TVeskDocumentJob& job, TVeskOutputKind kind, const QString& target, QString& imageWarnings) {
    const Lumora::TMarkdownTheme& theme = ThemeOf(job);
    // One image store serves the whole output, so a picture that occurs twice is read once.
    TVeskImages images(job.FileName, job.AllowRemoteImages);
    bool done = true;
    switch (kind) {
    case TVeskOutputKind::Pdf:
        RefuseSourceTarget(job.FileName, target, job.SourceRefusal);
        ExportPdf(job.Markdown, job.FileName, target, images, job.PageSettings, theme);
        break;
    case TVeskOutputKind::Html:
        // Made piece by piece, so that neither the whole tree nor the whole text is ever held; only its bytes,
        // which the atomic replace writes at once.
        WriteOutputFile(job.FileName, target, job.SourceRefusal,
                        [&] { return MarkdownToStyledHtmlUtf8(job.Markdown, job.FileName, theme, images); });
        break;
    case TVeskOutputKind::FormattedCopy:
        CopyHtmlToClipboard(job.PlainText, MarkdownToStyledHtml(job.Markdown, job.FileName, theme, images), job.Owner);
        break;
    case TVeskOutputKind::Print:
        done = PrintPdf(job.Markdown, job.FileName, theme, job.Owner, images, job.PageSettings);
        break;
    }
    // Reached also after a cancelled print, but not after an exception, which leaves the caller's
    // imageWarnings as it was.
    imageWarnings = images.Warnings().join(QLatin1Char('\n'));
    return done;
}

void WriteOutputFile(const QString& sourceFileName, const QString& targetFileName, const QString& refusal,
                     const std::function<QByteArray()>& make) {
    RefuseSourceTarget(sourceFileName, targetFileName, refusal);
    // make() runs to its end before the write begins, so an exception raised in it leaves an
    // existing target untouched.
    WriteFileAtomically(targetFileName, make());
}

} // namespace Vesk
