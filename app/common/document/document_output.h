#pragma once

#include "app/common/document/window_prompts.h"
#include "app/common/export/pdf_export.h"
#include "lumora/layout/theme/theme.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

namespace Vesk {

// Refuses a target that is the source file by any name (a symbolic or a hard link to it included), which a
// write would overwrite: raises EVeskError with the message. Nothing is refused without a source.
void RefuseSourceTarget(const QString& sourceFileName, const QString& targetFileName, const QString& message);
// The viewer's message for an export that would replace its source, [Messages] SourceOverwrite.
QString SourceOverwriteMessage();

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
    // What an export to the open file itself is refused with; a window may have its own words for it.
    QString SourceRefusal = SourceOverwriteMessage();
};

// What a window makes of its document.
enum class TVeskOutputKind { Pdf, Html, FormattedCopy, Print };

// The file an export of the job goes to, chosen in a save dialog of the window's prompts: the setup's own
// check, then the refusal of the open file (RefuseSourceTarget with the job's SourceRefusal), run as soon as
// a file is chosen, before any question whether to replace it. False when cancelled; else target is the
// chosen file as an absolute path.
bool ChooseOutputFile(IVeskPrompts& prompts, TVeskFileDialogSetup setup, const TVeskDocumentJob& job, QString& target);

// The windows' and the tool's output of a document, with the images of its file: a PDF or the styled HTML
// document as UTF-8 written to target (refused when that is the open file, an existing target replaced only
// once the whole file is written), the styled HTML with the job's plain text put on the clipboard, or a print.
// False when the user cancelled the print dialog. imageWarnings receives the images that could not be taken
// over, one a line (empty: none). Raises on failure.
bool OutputDocument(const TVeskDocumentJob& job, TVeskOutputKind kind, const QString& target, QString& imageWarnings);

// Writes a file made from a source file, as the exports do: refused when the target is the source by any
// name (RefuseSourceTarget, before anything is made), else the bytes made replace the target once all of them
// are written (WriteFileAtomically).
void WriteOutputFile(const QString& sourceFileName, const QString& targetFileName, const QString& refusal,
                     const std::function<QByteArray()>& make);

} // namespace Vesk
