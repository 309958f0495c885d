// What the window does with the source beyond editing it: the preview and its links, output, search,
// macros and the source font.
#include "app/common/document/document_output.h"
#include "app/common/export/document_text.h"
#include "app/common/files/atomic_write.h"
#include "app/common/files/errors.h"
#include "app/common/files/file_read.h"
#include "app/editor/commands/macro_file.h"
#include "app/editor/commands/search_replace.h"
#include "app/editor/window/edit_main.h"
#include "app/editor/window/edit_main_private.h"
#include "app/editor/window/macro_recorder.h"
#include "app/editor/window/markdown_lexer.h"
#include "app/editor/window/source_edit.h"
#include "lumora/viewer/control/markdown_viewer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <algorithm>

namespace Vesk {

void TVeskEditMain::RefreshPreview() {
    if (!FPreviewDirty)
        return;
    const float offset = FMarkdownViewer->ScrollOffset();
    SetPreviewBase();
    FMarkdownViewer->SetText(Buffer().Text());
    FMarkdownViewer->SetScrollOffset(offset);
    FPreviewDirty = false;
}

void TVeskEditMain::PageControlChange() {
    if (!FReady || FLoading)
        return;
    if (!EditorPageActive()) {
        try {
            RefreshPreview();
        } catch (const std::exception& error) {
            FPreviewDirty = true;
            ShowError(error);
        }
    }
    UpdateStatusBar();
}

void TVeskEditMain::ViewerLinkClick(const QString& url) {
    // The preview scrolls to headings itself; other documents are not opened from the preview.
    if (url.startsWith(u'#'))
        return;
    const QString lower = url.toLower();
    if (lower.startsWith(QLatin1String("https://")) || lower.startsWith(QLatin1String("http://")) ||
        lower.startsWith(QLatin1String("mailto:")))
        FPrompts->OpenUrl(url);
}

void TVeskEditMain::ExportDocument(TVeskOutputKind kind) {
    const QString source = FDocument.FileName();
    const QString text = Buffer().Text();
    TVeskDocumentJob job{
        text, QString(), source, FTheme.get(), DefaultPageSettings(), FMarkdownViewer->Images().AllowRemote(), this};
    job.SourceRefusal = Text("Editor.Messages", "ExportSource",
                             "Die Markdown-Quelldatei darf nicht durch einen Export ersetzt werden.");
    QString target;
    if (kind == TVeskOutputKind::Pdf || kind == TVeskOutputKind::Html) {
        const bool pdf = kind == TVeskOutputKind::Pdf;
        const QString suffix = pdf ? QStringLiteral("pdf") : QStringLiteral("html");
        TVeskFileDialogSetup setup;
        setup.Title = WithoutAccelerators((pdf ? acExportPDF : acExportHTML)->text());
        setup.Filters = {suffix.toUpper() + QStringLiteral(" (*.") + suffix + u')'};
        setup.DefaultSuffix = suffix;
        if (!source.isEmpty()) {
            const QFileInfo info(source);
            setup.Folder = info.absolutePath();
            setup.FileName = info.absoluteDir().filePath(info.completeBaseName() + u'.' + suffix);
        } else {
            setup.Folder = FOpenDialogFolder;
        }
        if (!ChooseOutputFile(*FPrompts, setup, job, target))
            return;
    }
    if (kind == TVeskOutputKind::FormattedCopy)
        job.PlainText = MarkdownPlainText(text, *FTheme);
    QString warnings;
    // A print cancelled printed nothing, so nothing is missing from it.
    if (!OutputDocument(job, kind, target, warnings))
        return;
    if (!warnings.isEmpty())
        Ask(warnings, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

void TVeskEditMain::CopyPlainText() {
    QApplication::clipboard()->setText(MarkdownPlainText(Buffer().Text(), *FTheme));
}

void TVeskEditMain::ShowFindDialog(bool replace) {
    TVeskFindDialogValues values{FFindText, FReplaceText, FRegex, FMatchCase};
    const bool source = EditorPageActive();
    // A selection within one line is what the user wants to find.
    if (source && Buffer().SelAvail()) {
        const QString selected = Buffer().SelText();
        if (!selected.contains(u'\n') && !selected.contains(u'\r'))
            values.FindText = selected;
    }
    const QString caption = WithoutAccelerators((replace ? acReplace : acFind)->text());
    const TVeskFindChoice choice = FPrompts->FindDialog(caption, acFindNext->text(), replace, source, values);
    if (choice == TVeskFindChoice::Cancel)
        return;
    FFindText = values.FindText;
    FReplaceText = values.ReplaceText;
    FRegex = values.Regex;
    FMatchCase = values.MatchCase;
    FindNextMatch(false, choice == TVeskFindChoice::ReplaceAll, choice == TVeskFindChoice::Replace);
}

void TVeskEditMain::FindNextMatch(bool backwards, bool replaceAll, bool replace) {
    if (FFindText.isEmpty())
        return;
    int found = 0;
    if (EditorPageActive()) {
        TVeskSearchOptions options;
        options.Regex = FRegex;
        options.MatchCase = FMatchCase;
        options.Backwards = backwards;
        options.ReplaceAll = replaceAll;
        options.Replace = replace && !replaceAll;
        found = SearchReplace(Buffer(), FFindText, FReplaceText, options);
        // Searching wraps around; replacing does not.
        if (found == 0 && !replace && !replaceAll) {
            options.EntireScope = true;
            found = SearchReplace(Buffer(), FFindText, FReplaceText, options);
        }
        if (found > 0)
            FSynEdit->ensureCursorVisible();
    } else {
        RefreshPreview();
        found = backwards ? FMarkdownViewer->FindPrevious(FFindText) : FMarkdownViewer->FindText(FFindText);
    }
    if (found == 0)
        Ask(Text("Editor.Messages", "NotFound", "Keine Treffer gefunden."), TMsgDlgType::mtInformation,
            {TMsgDlgBtn::mbOK});
}

void TVeskEditMain::LoadSaveMacro(bool save) {
    TVeskFileDialogSetup setup;
    setup.Title = WithoutAccelerators((save ? acMacroSave : acMacroLoad)->text());
    setup.Filters = QtFilters(Text("Editor.UI", "MacroFilter", "SynEdit-Makro|*.veskmacro"));
    setup.DefaultSuffix = QStringLiteral("veskmacro");
    setup.Folder = FOpenDialogFolder;
    QString fileName;
    if (save) {
        if (!FPrompts->SaveFileName(setup, fileName))
            return;
        WriteFileAtomically(ExpandFileName(fileName), WriteMacroFile(FMacroRecorder->Events()));
        return;
    }
    if (!FPrompts->OpenFileName(setup, fileName))
        return;
    // Only a regular file is opened: a FIFO would wait for a writer for ever.
    QByteArray bytes;
    try {
        if (ReadRegularFile(fileName, -1, bytes) == TFileReadOutcome::NotARegularFile)
            throw EInOutError(NotAFileMessage(fileName));
    } catch (const EOSError& error) {
        throw EInOutError(fileName + QStringLiteral(": ") + error.Message());
    }
    // Read whole before anything changes: a file that is not a macro keeps the recorded one.
    std::vector<TVeskMacroEvent> events = ReadMacroFile(bytes);
    FMacroRecorder->StopRecording();
    FMacroRecorder->Clear();
    FMacroRecorder->SetEvents(std::move(events));
}

void TVeskEditMain::MacroRecord() {
    FMacroRecorder->StartRecording();
}

void TVeskEditMain::MacroStop() {
    FMacroRecorder->StopRecording();
}

void TVeskEditMain::MacroPlay() {
    if (FMacroRecorder->Events().empty())
        return;
    // One undo step for the whole playback.
    const TUndoBlock undo(Buffer());
    FMacroRecorder->Play();
}

void TVeskEditMain::ZoomSource(int delta) {
    const int current = ClampedFontSize(FSourceFont.pointSize());
    const int size = delta > 0   ? std::min(current + 1, MaxFontSize)
                     : delta < 0 ? std::max(current - 1, MinFontSize)
                                 : DefaultFontSize;
    FSourceFont.setPointSize(size);
    // The control zooms by itself as well (Ctrl with the wheel or the keypad's +), on top of the font.
    if (delta == 0)
        FSynEdit->zoomTo(0);
    ApplySourceFont();
}

void TVeskEditMain::ChooseSourceFont() {
    // The configured name ("Consolas") may stand for another installed font, which the dialog lists under its
    // own name: it starts with that, and a family left as it was keeps the configured name.
    const QFontInfo drawn(FSourceFont);
    const QString drawnFamily = drawn.family();
    QFont font = FSourceFont;
    font.setFamily(drawnFamily);
    // By the style's own name: the dialog finds no style named after the font's weight and slant ("Normal")
    // in a family whose styles have names of their own ("Book", "Oblique") and would take the first.
    font.setStyleName(drawn.styleName());
    if (!FPrompts->ChooseFont(font))
        return;
    if (font.family() == drawnFamily)
        font.setFamily(FSourceFont.family());
    // At once within the bounds of zooming, so that zooming in never makes the text smaller.
    font.setPointSize(ClampedFontSize(font.pointSize()));
    FSourceFont = font;
    ApplySourceFont();
}

} // namespace Vesk
