// Completion, snippets, the insert dialogs and dropped files.
#include "app/editor/commands/completion.h"
#include "app/editor/commands/editor_commands.h"
#include "app/editor/commands/insertions.h"
#include "app/editor/commands/snippets.h"
#include "app/editor/window/edit_main.h"
#include "app/editor/window/edit_main_private.h"
#include "app/editor/window/macro_recorder.h"
#include "app/editor/window/scintilla_edit_buffer.h"
#include "app/editor/window/source_edit.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace Vesk {

namespace {

// The id of the completion list among the control's user lists.
constexpr int CompletionListId = 1;

// Restores the snippet nesting count however the expansion ends.
class TSnippetScope {
public:
    // Keeps a reference to the caller's counter, which therefore has to outlive the scope.
    explicit TSnippetScope(int& depth) : FDepth(depth) { ++FDepth; }
    ~TSnippetScope() {
        // The test keeps the count from going below zero if it was reset while the scope was open.
        if (FDepth > 0)
            --FDepth;
    }
    // A copy would lower the count a second time, so copying is ruled out.
    TSnippetScope(const TSnippetScope&) = delete;
    TSnippetScope& operator=(const TSnippetScope&) = delete;

private:
    int& FDepth;
};

} // namespace

// Turns a filter of the form label|patterns|label|patterns into Qt's form.
// "Bilder|*.png;*.jpg|Alle Dateien|*.*" becomes "Bilder (*.png *.jpg)" and "Alle Dateien (*)".
QStringList QtFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Takes the parts in pairs. A last label without patterns is dropped, and an empty filter
    // gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // As a wildcard, *.* demands a dot in the name, while * also matches files without an
        // extension.
        if (patterns == QLatin1String("*.*"))
            patterns = QStringLiteral("*");
        filters << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    return filters;
}

// Builds the proposals for the caret position and remembers its line. NarrowCompletion then
// filters and shows them, so the first display and later narrowing take the same path.
void TVeskEditMain::ShowCompletion() {
    if (!FReady || !EditorPageActive())
        return;
    CloseCompletion();
    FCompletion = BuildCompletionList(Buffer(), FDocument.FileName());
    FCompletionLine = Buffer().CaretXY().Line;
    NarrowCompletion();
}

// Filters the proposals again by what now stands between the completion start and the caret. With
// no completion open it does nothing, so it may be called after any change.
void TVeskEditMain::NarrowCompletion() {
    if (FCompletion.Items.empty())
        return;
    const TBufferCoord caret = Buffer().CaretXY();
    // On another line or left of the start, the typed text no longer belongs to this completion.
    if (caret.Line != FCompletionLine || caret.Char < FCompletion.CompletionStart) {
        CloseCompletion();
        return;
    }
    // Columns count from 1 and mid counts from 0. With the start at 5 and the caret at 8, mid(4,
    // 3) yields columns 5 to 7; with the caret at the start it yields an empty text.
    SetTypedInput(
        FCompletion,
        Buffer().Line(caret.Line).mid(FCompletion.CompletionStart - 1, caret.Char - FCompletion.CompletionStart));
    FCompletionItems = MatchingProposals(FCompletion);
    if (FCompletionItems.empty()) {
        CloseCompletion();
        return;
    }
    QStringList displays;
    for (const TCompletionProposal& item : FCompletionItems)
        displays << item.Display;
    // The control's list does not narrow itself; shown anew, its first entry is chosen.
    FSynEdit->showUserList(CompletionListId, displays);
}

// Empties the proposals as well as closing the list, because empty Items are what tells
// NarrowCompletion that no completion is open.
void TVeskEditMain::CloseCompletion() {
    FCompletion = {};
    FCompletionItems.clear();
    if (FSynEdit->isListActive())
        FSynEdit->cancelList();
}

void TVeskEditMain::CompletionChosen(const QString& display) {
    // A chosen proposal is no keystroke a macro could play back.
    const TVeskMacroPause pause(*FMacroRecorder);
    // Items and start are taken out first, since CloseCompletion clears both. FCompletionLine is
    // left alone by it and can still be read below.
    const std::vector<TCompletionProposal> items = std::move(FCompletionItems);
    const int start = FCompletion.CompletionStart;
    CloseCompletion();
    // The control reports the displayed text, not an index. Of two proposals with the same
    // display, the first one is used.
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const TCompletionProposal& entry) { return entry.Display == display; });
    if (item == items.end())
        return;
    const TBufferCoord caret = Buffer().CaretXY();
    // The insert text replaces what was typed since the completion start, also while the list was open.
    if (caret.Line == FCompletionLine && caret.Char >= start) {
        // Makes replacing the typed text and inserting the proposal a single undo step.
        const TUndoBlock undo(Buffer());
        Buffer().SetSelection({start, FCompletionLine}, caret);
        Buffer().SetSelText(item->Insert);
    }
}

// The scope raises FSnippetDepth for the length of the expansion and lowers it again even if the
// expansion throws.
void TVeskEditMain::ExpandSnippetAtCaret() {
    const TSnippetScope scope(FSnippetDepth);
    ExpandSnippet(Buffer(), FSnippets);
}

void TVeskEditMain::InsertLink() {
    QString answer = QStringLiteral("https://");
    if (!FPrompts->InputQuery(Text("Editor.Actions", "acLink", "Link einfügen"),
                              Text("Editor.UI", "LinkTarget", "Zieladresse oder relativer Pfad:"), answer))
        return;
    // The qualified name is needed: inside the class, InsertLink alone would find this member
    // instead of the free function. The same goes for the image, table and code block calls.
    Vesk::InsertLink(Buffer(), answer);
}

void TVeskEditMain::InsertImage() {
    TVeskFileDialogSetup setup;
    setup.Title = WithoutAccelerators(acImage->text());
    // The filter comes from the translatable texts, so a translation has to keep the bars and
    // semicolons that QtFilters splits at.
    setup.Filters = QtFilters(
        Text("Editor.UI", "ImageFilter", "Bilder|*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.svg;*.webp|Alle Dateien|*.*"));
    setup.Folder = DocumentFolder();
    QString fileName;
    if (FPrompts->OpenFileName(setup, fileName))
        InsertImageFile(fileName);
}

// Shared by the dialog and by dropped files, so both insert an image in the same way.
void TVeskEditMain::InsertImageFile(const QString& fileName) {
    Vesk::InsertImageFile(Buffer(), fileName, FDocument.FileName());
}

void TVeskEditMain::InsertTable() {
    QString answer = QStringLiteral("3x2");
    if (!FPrompts->InputQuery(Text("Editor.Actions", "acTable", "Tabelle einfügen"),
                              Text("Editor.UI", "TableSize", "Spalten x Datenzeilen, beispielsweise 3x2:"), answer))
        return;
    Vesk::InsertTable(Buffer(), answer);
}

// The prompt calls the language optional, so an emptied answer is passed on as it is. Only
// cancelling stops the insertion.
void TVeskEditMain::InsertCodeBlock() {
    QString language = QStringLiteral("delphi");
    if (!FPrompts->InputQuery(Text("Editor.Actions", "acCodeBlock", "Codeblock"),
                              Text("Editor.UI", "CodeLanguage", "Sprache (optional):"), language))
        return;
    Vesk::InsertCodeBlock(Buffer(), language);
}

// Handles the first of the dropped files and ignores the others. An image is inserted at the drop
// point, anything else is opened as a document.
void TVeskEditMain::DropFiles(const QPoint& point, const QStringList& fileNames) {
    const TVeskMacroPause pause(*FMacroRecorder);
    static const QRegularExpression image(QStringLiteral("^\\.(png|jpe?g|gif|bmp|svg|webp)$"));
    if (FBusy || fileNames.isEmpty())
        return;
    const QString fileName = fileNames.constFirst();
    RunGuarded(*FPrompts, [&] {
        const QString suffix = QFileInfo(fileName).suffix();
        // The suffix is lowered first, so "photo.JPEG" is tested as ".jpeg" and counts as an
        // image. A file without a suffix goes to OpenDocument.
        if (!suffix.isEmpty() && image.match(u'.' + suffix.toLower()).hasMatch()) {
            // The caret moves to the text position under the drop point before the insertion, so
            // the image lands there and not at the old caret.
            const long position =
                FSynEdit->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT, point.x(), long(point.y()));
            Buffer().SetCaretXY(FBuffer->CoordOfPosition(position));
            InsertImageFile(fileName);
        } else {
            OpenDocument(fileName);
        }
    });
    UpdateStatusBar();
}

} // namespace Vesk
