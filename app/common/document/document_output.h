#pragma once

#include "app/common/document/window_prompts.h"
#include "app/common/export/pdf_export.h"
#include "lumora/layout/theme/theme.h"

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

// Refuses a target that is the source file by any name (a symbolic or a hard link to it included), which a
// write would overwrite: raises EVeskError with the message. Nothing is refused without a source.
void RefuseSourceTarget(const QString& sourceFileName, const QString& targetFileName, const QString& message);
// The viewer's message for an export that would replace its source, [Messages] SourceOverwrite.
QString SourceOverwriteMessage();

// The file an export goes to, chosen in a save dialog of the window's prompts: the setup's own check, then
// the refusal of the open file (RefuseSourceTarget), run as soon as a file is chosen, before any question
// whether to replace it. False when cancelled; else target is the chosen file as an absolute path.
bool ChooseOutputFile(IVeskPrompts& prompts, TVeskFileDialogSetup setup, const QString& openFileName,
                      const QString& refusal, QString& target);

// The windows' export, printing and formatted copy, each with the images of the open file. Each answers
// the images that could not be taken over, one a line (empty: none), and raises on failure.
QString ExportDocumentPdf(const TVeskDocumentJob& job, const QString& targetFileName);
// The styled HTML document as UTF-8; an existing target is replaced only once the whole file is written.
QString ExportDocumentHtml(const TVeskDocumentJob& job, const QString& targetFileName);
// False when the user cancelled the print dialog.
bool PrintDocument(const TVeskDocumentJob& job, QString& imageWarnings);
// Puts the job's Markdown as styled HTML and its plain text on the clipboard.
QString CopyDocumentFormatted(const TVeskDocumentJob& job);

} // namespace Vesk
