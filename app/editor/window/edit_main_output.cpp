// What the window does with the source beyond editing it: the preview and its links, output, search,
// macros and the source font.
#include "app/common/export/document_text.h"
#include "app/common/settings/errors.h"
#include "app/editor/window/edit_main.h"
#include "app/editor/window/edit_main_private.h"
#include "app/editor/window/markdown_lexer.h"
#include "app/editor/window/source_edit.h"
#include "lumora/viewer/control/markdown_viewer.h"

#include <QApplication>
#include <QClipboard>
#include <Qsci/qscimacro.h>
#include <algorithm>

namespace Vesk {

namespace {

// Export, printing, formatted copy, find and replace and macro files are not part of the editor yet: their
// actions say so instead of doing nothing.
[[noreturn]] void NotAvailable() {
    throw EVeskError(Text("Editor.Messages", "NotAvailable", "Diese Funktion ist noch nicht verfügbar."));
}

} // namespace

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

void TVeskEditMain::ExportDocument(const QString&) {
    NotAvailable();
}

void TVeskEditMain::CopyPlainText() {
    QApplication::clipboard()->setText(MarkdownPlainText(Buffer().Text(), *FTheme));
}

void TVeskEditMain::ShowFindDialog(bool) {
    NotAvailable();
}

void TVeskEditMain::FindNextMatch(bool, bool, bool) {
    if (FFindText.isEmpty())
        return;
    NotAvailable();
}

void TVeskEditMain::LoadSaveMacro(bool) {
    NotAvailable();
}

void TVeskEditMain::MacroRecord() {
    FMacroRecorder->startRecording();
    FMacroIsRecording = true;
    UpdateStatusBar();
}

void TVeskEditMain::MacroStop() {
    FMacroRecorder->endRecording();
    FMacroIsRecording = false;
    FMacroEvents = FMacroRecorder->save();
    UpdateStatusBar();
}

void TVeskEditMain::MacroPlay() {
    if (FMacroEvents.isEmpty())
        return;
    // One undo step for the whole playback.
    const TUndoBlock undo(Buffer());
    FMacroRecorder->play();
}

void TVeskEditMain::ZoomSource(int delta) {
    const int current = FSourceFont.pointSize();
    const int size = delta > 0   ? std::min(current + 1, MaxFontSize)
                     : delta < 0 ? std::max(current - 1, MinFontSize)
                                 : DefaultFontSize;
    FSourceFont.setPointSize(size);
    ApplySourceFont();
}

void TVeskEditMain::ChooseSourceFont() {
    QFont font = FSourceFont;
    if (!FPrompts->ChooseFont(font))
        return;
    FSourceFont = font;
    ApplySourceFont();
}

} // namespace Vesk
