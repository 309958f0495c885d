/*
 * Drives the editor window through its actions and checks what comes out: the preview, searches,
 * exports, printing, the clipboard, zoom and macros. Prompts() takes the place of the dialogs. A
 * test queues an answer or a file name there, runs the action that asks for it, and then reads the
 * recorded openings and messages, so the answer must be queued before the action runs. Files are
 * kept in the AppData folder of the fixture.
 */
#include "app/common/export/printing.h"
#include "app/editor/window/macro_recorder.h"
#include "editor_window_test_support.h"
#include "lumora/layout/highlight/highlighter_interfaces.h"
#include "lumora/viewer/control/markdown_viewer.h"
#include "tests/support/external_tools.h"
#include "tests/support/png_bytes.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QWheelEvent>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Vesk::Testing {
namespace {

using Lumora::Testing::HasTool;
using Lumora::Testing::PngBytes;
using Lumora::Testing::RunTool;

// Compared with the whole message of the window, so both must change together.
const QString NotFound = QStringLiteral("Keine Treffer gefunden.");
const QString ExportSource = QStringLiteral("Die Markdown-Quelldatei darf nicht durch einen Export ersetzt werden.");

class EditMainOutputTest : public TEditorWindowTest {
protected:
    void TearDown() override {
        // The print setup of a test captures its local variables by reference. It must be gone
        // before another test prints, or it would use variables that no longer exist.
        SetPrintSetup({});
        TEditorWindowTest::TearDown();
    }

    // Replaces the source text as typing would (an edit of the user).
    void SetText(const QString& text) {
        // With everything selected, the new text replaces the old, marks the source as modified
        // and leaves the caret at its end, from where several tests go on.
        Form->SourceEdit()->selectAll();
        Form->Buffer().SetSelText(text);
    }
    // Selects from one offset of the text (lines joined by LF) to another.
    void Select(int from, int to) {
        const auto coord = [this](int offset) {
            const QString text = SourceText().left(offset);
            const int line = int(text.count(u'\n')) + 1;
            return TBufferCoord{int(offset - text.lastIndexOf(u'\n')), line};
        };
        Form->Buffer().SetSelection(coord(from), coord(to));
    }
    QString Selected() const { return Form->Buffer().SelText(); }
    // Queues the answer for one opening of the find dialog. An action that opens the dialog with
    // nothing queued is treated as cancelled.
    void Answer(TVeskFindChoice choice, const QString& find, const QString& replace = QString(), bool regex = false,
                bool matchCase = false) {
        Prompts().FindAnswers.push_back({choice, {find, replace, regex, matchCase}});
    }
    // Empty when no message was shown, so a check of the text fails plainly instead of reading
    // from an empty list.
    QString LastMessage() { return Prompts().Messages.empty() ? QString() : Prompts().Messages.back().Text; }
    QString Fixture(const QString& name, const QByteArray& bytes) {
        const QString path = AppData.FilePath(name);
        WriteFile(path, bytes);
        return path;
    }
    void ShowPreview() { Run(Form->acShowPreview); }
    void ShowSource() { Run(Form->acShowMarkdown); }
};

// LayoutCount shows whether the preview did any work: it must stay the same on a switch without
// changes and while the preview is hidden, and rise on the first switch after an edit.
TEST_F(EditMainOutputTest, ThePreviewIsLaidOutOnlyForChangedTextAndKeepsItsScrollOffset) {
    Start();
    QString text;
    // Enough paragraphs for the document to reach well past the scroll offset set below.
    for (int i = 1; i <= 200; ++i)
        text += QStringLiteral("Paragraph %1 of a long document.\n\n").arg(i);
    SetText(text);
    ShowPreview();
    Lumora::TMarkdownViewer& preview = *Form->MarkdownViewer();
    EXPECT_EQ(preview.Text(), SourceText());
    preview.SetScrollOffset(400);
    const int layouts = preview.LayoutCount();

    // A round trip without changes lays nothing out again.
    ShowSource();
    ShowPreview();
    EXPECT_EQ(preview.LayoutCount(), layouts);
    EXPECT_FALSE(Form->PreviewDirty());

    // Typed text shows at the same place.
    ShowSource();
    // Typing while the source is shown may only mark the preview as out of date; the layout waits
    // for the switch.
    Type(QStringLiteral("x"));
    EXPECT_TRUE(Form->PreviewDirty());
    EXPECT_EQ(preview.LayoutCount(), layouts) << "not refreshed while the source is shown";
    ShowPreview();
    EXPECT_GT(preview.LayoutCount(), layouts);
    EXPECT_EQ(preview.Text(), SourceText());
    EXPECT_FLOAT_EQ(preview.ScrollOffset(), 400);
}

// The Code Block dialog, the snippet and the completion offer "delphi" first: such a block is coloured as
// Pascal.
TEST_F(EditMainOutputTest, DelphiFencesAreColouredAsPascal) {
    Start();
    using Lumora::THighlighterRegistry;
    const QString line = QStringLiteral("begin x := 'a'; end");
    const Lumora::TSyntaxLine delphi = THighlighterRegistry::TokenizeLine(u"delphi", line, 0);
    EXPECT_EQ(delphi.Tokens, THighlighterRegistry::TokenizeLine(u"pascal", line, 0).Tokens);
    // Two empty lists would also have been equal, so this gives the comparison above its meaning
    // and guards the index below.
    ASSERT_FALSE(delphi.Tokens.empty());
    EXPECT_EQ(delphi.Tokens[0].Kind, Lumora::TSyntaxTokenKind::Keyword);
}

// The action is a switch, so the first run allows remote images and the second forbids them. With
// the preview shown it is laid out within the action and ends up clean; hidden, it is only marked
// dirty.
TEST_F(EditMainOutputTest, RemoteImagesReloadAShownPreviewAtOnceAndAHiddenOneOnTheNextSwitch) {
    Start();
    SetText(QStringLiteral("# Remote\n"));
    ShowPreview();
    const int layouts = Form->MarkdownViewer()->LayoutCount();
    Run(Form->acRemoteImages);
    EXPECT_TRUE(Form->MarkdownViewer()->Images().AllowRemote());
    EXPECT_FALSE(Form->PreviewDirty());
    EXPECT_GT(Form->MarkdownViewer()->LayoutCount(), layouts);

    ShowSource();
    Run(Form->acRemoteImages);
    EXPECT_FALSE(Form->MarkdownViewer()->Images().AllowRemote());
    EXPECT_TRUE(Form->PreviewDirty());
    ShowPreview();
    EXPECT_FALSE(Form->PreviewDirty());
}

// The click handler is called directly with each address. The list must hold just the web and mail
// addresses, in order and unchanged: the scheme is recognised in capitals too, while anchors,
// relative files and other schemes open nothing.
TEST_F(EditMainOutputTest, PreviewLinksOpenOnlyWebAndMailAddresses) {
    Start();
    for (const char* url : {"#missing-heading", "other.md", "file:///etc/passwd", "ftp://example.invalid/x",
                            "HTTPS://example.invalid/a", "http://example.invalid/b", "mailto:someone@example.invalid"})
        Form->ViewerLinkClick(QString::fromLatin1(url));
    EXPECT_EQ(Prompts().OpenedUrls, (std::vector<QString>{QStringLiteral("HTTPS://example.invalid/a"),
                                                          QStringLiteral("http://example.invalid/b"),
                                                          QStringLiteral("mailto:someone@example.invalid")}));
}

TEST_F(EditMainOutputTest, FindNextAndPreviousWrapAroundAndSayWhenNothingMatches) {
    Start();
    SetText(QStringLiteral("foo bar\nFoo baz"));
    // The caret stands at the end: the search wraps to the first match.
    Answer(TVeskFindChoice::Find, QStringLiteral("foo"));
    Run(Form->acFind);
    EXPECT_EQ(Form->Buffer().BlockBegin(), (TBufferCoord{1, 1}));
    EXPECT_EQ(Selected(), QStringLiteral("foo"));
    Run(Form->acFindNext);
    EXPECT_EQ(Form->Buffer().BlockBegin(), (TBufferCoord{1, 2}));
    EXPECT_EQ(Selected(), QStringLiteral("Foo"));
    Run(Form->acFindNext);
    EXPECT_EQ(Form->Buffer().BlockBegin(), (TBufferCoord{1, 1}));
    // Going back from the first match wraps to the last one.
    Run(Form->acFindPrevious);
    EXPECT_EQ(Form->Buffer().BlockBegin(), (TBufferCoord{1, 2}));
    // Wrapping is silent; only a search without a match shows a message.
    EXPECT_TRUE(Prompts().Messages.empty());

    // Letter case counts when asked; the next opening shows the choices made.
    Answer(TVeskFindChoice::Find, QStringLiteral("foo"), QString(), false, true);
    Run(Form->acFind);
    EXPECT_EQ(Form->Buffer().BlockBegin(), (TBufferCoord{1, 1}));
    Answer(TVeskFindChoice::Find, QStringLiteral("zzz"));
    Run(Form->acFind);
    // Values holds what the dialog showed when it opened, not the answer given to it. The choice
    // made in the search before must therefore be there already.
    EXPECT_TRUE(Prompts().FindOpenings.back().Values.MatchCase);
    EXPECT_EQ(LastMessage(), NotFound);
    EXPECT_EQ(Prompts().Messages.back().Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(SourceText(), QStringLiteral("foo bar\nFoo baz"));
}

TEST_F(EditMainOutputTest, TheDialogStartsWithTheSelectionWithinOneLineAndItsOptionsOnlyOnTheSource) {
    Start();
    SetText(QStringLiteral("alpha beta\ngamma"));
    Answer(TVeskFindChoice::Find, QStringLiteral("alpha"));
    Run(Form->acFind);
    Select(6, 10);
    // No answer is queued, so this opening is cancelled; only what the dialog was offered counts.
    Run(Form->acReplace);
    ASSERT_EQ(Prompts().FindOpenings.size(), 2u);
    EXPECT_EQ(Prompts().FindOpenings[1].Values.FindText, QStringLiteral("beta"));
    EXPECT_TRUE(Prompts().FindOpenings[1].Replace);
    EXPECT_EQ(Prompts().FindOpenings[1].Caption, QStringLiteral("Ersetzen …"));
    EXPECT_TRUE(Prompts().FindOpenings[1].OptionsEnabled);
    // Cancel kept the earlier search text; a selection over two lines is not taken.
    Select(6, 13);
    Run(Form->acFind);
    EXPECT_EQ(Prompts().FindOpenings[2].Values.FindText, QStringLiteral("alpha"));

    // On the preview the rendered text is searched, without the options.
    ShowPreview();
    // The regex choice is passed in although the dialog has its options disabled. The next search
    // shows that it has no effect: as a pattern "ga.ma" would match "gamma", but on the preview it
    // is taken literally and not found.
    Answer(TVeskFindChoice::Find, QStringLiteral("gamma"), QString(), true);
    Run(Form->acFind);
    EXPECT_FALSE(Prompts().FindOpenings[3].OptionsEnabled);
    EXPECT_EQ(Form->MarkdownViewer()->SelectedText(), QStringLiteral("gamma"));
    Answer(TVeskFindChoice::Find, QStringLiteral("ga.ma"), QString(), true);
    Run(Form->acFind);
    EXPECT_EQ(LastMessage(), NotFound);
}

TEST_F(EditMainOutputTest, ReplaceAllIsOneUndoStepAndReplaceWorksOnTheSelection) {
    Start();
    const QString original = QStringLiteral("foo boo\nzoo");
    SetText(original);
    Answer(TVeskFindChoice::ReplaceAll, QStringLiteral("o+"), QStringLiteral("0"), true);
    Run(Form->acReplace);
    EXPECT_EQ(SourceText(), QStringLiteral("f0 b0\nz0"));
    // One undo must bring back all three replacements.
    Form->SourceEdit()->undo();
    EXPECT_EQ(SourceText(), original);

    // Find, then Replace, replaces the match just found.
    Answer(TVeskFindChoice::Find, QStringLiteral("boo"));
    Run(Form->acFind);
    // The search before left "boo" selected, and Replace works on the first match inside the
    // selection, so only the first "o" of "boo" changes.
    Answer(TVeskFindChoice::Replace, QStringLiteral("o"), QStringLiteral("0"));
    Run(Form->acReplace);
    EXPECT_EQ(SourceText(), QStringLiteral("foo b0o\nzoo"));

    // Line starts and empty matches end.
    Answer(TVeskFindChoice::ReplaceAll, QStringLiteral("^"), QStringLiteral("> "), true);
    Run(Form->acReplace);
    EXPECT_EQ(SourceText(), QStringLiteral("> foo b0o\n> zoo"));
    SetText(QStringLiteral("abc"));
    // x* matches the empty text before each letter and at the end, four places in all. The search
    // must step forward after an empty match, or it would not end.
    Answer(TVeskFindChoice::ReplaceAll, QStringLiteral("x*"), QStringLiteral("-"), true);
    Run(Form->acReplace);
    EXPECT_EQ(SourceText(), QStringLiteral("-a-b-c-"));
    EXPECT_TRUE(Prompts().Messages.empty());

    // A pattern that does not compile shows its error and changes nothing.
    Answer(TVeskFindChoice::ReplaceAll, QStringLiteral("a(b"), QStringLiteral("x"), true);
    Run(Form->acReplace);
    EXPECT_TRUE(LastMessage().startsWith(QStringLiteral("Ungültiger regulärer Ausdruck: ")))
        << LastMessage().toStdString();
    // A broken pattern is an error, unlike a search without a match, which is only information.
    EXPECT_EQ(Prompts().Messages.back().Type, TMsgDlgType::mtError);
    EXPECT_EQ(SourceText(), QStringLiteral("-a-b-c-"));
}

TEST_F(EditMainOutputTest, TheRealFindDialogHasItsControlsAndAnswersItsButton) {
    // This test builds the dialog without Start, so the application object that widgets need must
    // be made here.
    EnsureApplication();
    const TVeskFindDialogValues values{QStringLiteral("needle"), QStringLiteral("thread"), true, false};
    const auto dialog =
        CreateFindDialog(nullptr, QStringLiteral("Suchen"), QStringLiteral("Weitersuchen"), false, false, values);
    EXPECT_EQ(dialog->size(), QSize(500, 222));
    // The dialog is never shown, so isVisible would be false for all its controls. isVisibleTo
    // tells whether a control would show together with the dialog.
    EXPECT_FALSE(dialog->findChild<QLineEdit*>(QStringLiteral("ReplaceEdit"))->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("ReplaceAllButton"))->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("RegexBox"))->isEnabled());
    auto* find = dialog->findChild<QPushButton*>(QStringLiteral("FindButton"));
    EXPECT_EQ(find->text(), QStringLiteral("Weitersuchen"));
    EXPECT_TRUE(find->isDefault());
    // The hidden replacement and the disabled regex box must still return what they were given, or
    // a plain search would lose the values kept for the next replace.
    EXPECT_EQ(FindDialogValues(*dialog), values);

    const auto replace =
        CreateFindDialog(nullptr, QStringLiteral("Ersetzen"), QStringLiteral("Weitersuchen"), true, true, values);
    replace->findChild<QLineEdit*>(QStringLiteral("FindEdit"))->setText(QStringLiteral("other"));
    replace->findChild<QPushButton*>(QStringLiteral("ReplaceAllButton"))->click();
    // The button closes the dialog with its choice as the result code, which is how the caller
    // learns which one was pressed.
    EXPECT_EQ(replace->result(), int(TVeskFindChoice::ReplaceAll));
    EXPECT_EQ(FindDialogValues(*replace).FindText, QStringLiteral("other"));
}

// Exporting is not saving: the output comes from the text in the editor, while the source file
// keeps its bytes and the window stays modified.
TEST_F(EditMainOutputTest, HtmlExportEmbedsImagesWarnsOnceAndKeepsTheSourceAndItsState) {
    const QString source = Fixture(QStringLiteral("Notes.md"), "# Notes\n");
    // Stands beside the source file, so the relative name in the text leads to it.
    WriteFile(AppData.FilePath(QStringLiteral("pic.png")), PngBytes(4, 3));
    Start({source});
    SetText(QStringLiteral("# Notes\n\n![pic](pic.png) ![gone](missing.png) ![again](missing.png)\n"));
    const QString html = AppData.FilePath(QStringLiteral("Notes.html"));
    Prompts().SaveNames.push_back(html);
    Run(Form->acExportHTML);
    ASSERT_FALSE(Prompts().SaveDialogs.empty());
    // The proposed name is that of the source with the suffix changed.
    EXPECT_EQ(Prompts().SaveDialogs.back().FileName, html);
    EXPECT_EQ(Prompts().SaveDialogs.back().DefaultSuffix, QStringLiteral("html"));
    const QByteArray written = ReadFile(html);
    EXPECT_TRUE(written.startsWith("<!DOCTYPE html>")) << "no byte order mark";
    EXPECT_TRUE(written.contains("src=\"data:image/png;base64,"));
    // The text names the missing picture twice, but the failure is told once.
    ASSERT_EQ(Prompts().Messages.size(), 1u);
    EXPECT_EQ(Prompts().Messages[0].Type, TMsgDlgType::mtWarning);
    EXPECT_TRUE(Prompts().Messages[0].Text.startsWith(QStringLiteral("missing.png: ")))
        << Prompts().Messages[0].Text.toStdString();
    EXPECT_FALSE(Prompts().Messages[0].Text.contains(u'\n')) << "one warning for the twice-used picture";
    EXPECT_TRUE(Form->SourceModified());
    EXPECT_TRUE(Form->windowTitle().startsWith(QStringLiteral("Notes.md *")));
    EXPECT_EQ(ReadFile(source), QByteArray("# Notes\n"));

    // The source itself, by another letter case or through a link, is refused and stays as it is.
    const QString link = AppData.FilePath(QStringLiteral("link.html"));
    // The name ends in .html like a proper target, so only following the link shows that it leads
    // to the source.
    ASSERT_TRUE(QFile::link(source, link));
    // The target in capitals is refused even where the file system would take it for another file.
    for (const QString& target : {AppData.FilePath(QStringLiteral("NOTES.MD")), link}) {
        Prompts().Messages.clear();
        Prompts().SaveNames.push_back(target);
        Run(Form->acExportHTML);
        EXPECT_EQ(LastMessage(), ExportSource) << target.toStdString();
        Prompts().SaveNames.push_back(target);
        Run(Form->acExportPDF);
        EXPECT_EQ(LastMessage(), ExportSource) << target.toStdString();
        EXPECT_EQ(ReadFile(source), QByteArray("# Notes\n"));
    }
}

TEST_F(EditMainOutputTest, PdfExportWritesAnA4DocumentAndAnUntitledOneProposesNoName) {
    Start();
    SetText(QStringLiteral("# Title\n\nSome *text* and a table:\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"));
    const QString pdf = AppData.FilePath(QStringLiteral("out.pdf"));
    Prompts().SaveNames.push_back(pdf);
    Run(Form->acExportPDF);
    // The document has no file yet, so there is no name to derive a proposal from.
    EXPECT_TRUE(Prompts().SaveDialogs.back().FileName.isEmpty());
    EXPECT_EQ(Prompts().SaveDialogs.back().Filters, QStringList{QStringLiteral("PDF (*.pdf)")});
    EXPECT_TRUE(Prompts().Messages.empty()) << LastMessage().toStdString();
    ASSERT_TRUE(ReadFile(pdf).startsWith("%PDF-"));
    EXPECT_TRUE(Form->SourceModified());
    // The tools are asked for only here, so the checks above run on machines without them too.
    if (!HasTool(QStringLiteral("pdfinfo")) || !HasTool(QStringLiteral("qpdf")))
        GTEST_SKIP() << "pdfinfo or qpdf missing";
    int exitCode = 0;
    const QString info = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {pdf}, exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
    // qpdf reads the structure of the file, which the check of its first bytes does not cover.
    RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, exitCode);
    EXPECT_EQ(exitCode, 0);
}

TEST_F(EditMainOutputTest, PrintingGoesThroughThePrinterAndCancellingPrintsNothing) {
    Start();
    SetText(QStringLiteral("# Printed\n\nText.\n"));
    const QString output = AppData.FilePath(QStringLiteral("printed.pdf"));
    // Captured by reference, so one setup can first cancel and then accept.
    bool accept = false;
    // Takes the place of the print dialog: it sends the output to a PDF file, and its answer says
    // whether to print. The file is named even on a cancel, so its absence shows that nothing was
    // printed.
    SetPrintSetup([&](QPrinter& printer, int, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        return accept;
    });
    Run(Form->acPrint);
    EXPECT_FALSE(QFileInfo::exists(output));
    accept = true;
    Run(Form->acPrint);
    EXPECT_TRUE(ReadFile(output).startsWith("%PDF-"));
    EXPECT_TRUE(Prompts().Messages.empty()) << LastMessage().toStdString();
}

TEST_F(EditMainOutputTest, TheDocumentIsCopiedFormattedOrAsPlainText) {
    Start();
    SetText(QStringLiteral("# Copied\n\nSome **bold** text.\n"));
    Run(Form->acCopyFormatted);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->html().contains(QStringLiteral("Copied</h1>"))) << data->html().toStdString();
    EXPECT_TRUE(data->html().contains(QStringLiteral("bold</strong>")));
    // The plain form drops the Markdown marks and the line break at the end but keeps the empty
    // line between the blocks.
    EXPECT_EQ(data->text(), QStringLiteral("Copied\n\nSome bold text."));
    Run(Form->acCopyText);
    // The clipboard is asked again, because a new copy replaces the data and the earlier pointer
    // may no longer be used. The HTML must be gone, or programs that prefer it would still paste
    // formatted text.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Copied\n\nSome bold text."));
    EXPECT_TRUE(Prompts().Messages.empty()) << LastMessage().toStdString();
}

TEST_F(EditMainOutputTest, TheSourceFontStaysWithinItsBounds) {
    Start();
    // The answer the font dialog will give. The size is held between 7 and 36 points, so 72
    // becomes 36 and 3 becomes 7, while the chosen family is kept.
    Prompts().Font = QFont(QStringLiteral("DejaVu Serif"), 72);
    Run(Form->acSettings);
    EXPECT_EQ(Form->SourceFont().pointSize(), 36);
    EXPECT_EQ(Form->SourceFont().family(), QStringLiteral("DejaVu Serif"));
    // Zooming moves by one point and stops at the same bounds as the dialog.
    Run(Form->acZoomIn);
    EXPECT_EQ(Form->SourceFont().pointSize(), 36);
    Prompts().Font = QFont(QStringLiteral("DejaVu Sans Mono"), 3);
    Run(Form->acSettings);
    EXPECT_EQ(Form->SourceFont().pointSize(), 7);
    Run(Form->acZoomOut);
    EXPECT_EQ(Form->SourceFont().pointSize(), 7);
    Run(Form->acZoomIn);
    EXPECT_EQ(Form->SourceFont().pointSize(), 8);
    Run(Form->acZoomReset);
    EXPECT_EQ(Form->SourceFont().pointSize(), 10);
}

// The control zooms by itself too (Ctrl with the wheel or with + on the keypad); the reset undoes that as well.
TEST_F(EditMainOutputTest, ZoomResetReturnsTheSourceToItsSizeHoweverItWasZoomed) {
    Start();
    TVeskSourceEdit& edit = *Form->SourceEdit();
    // The drawn height of a line includes the zoom of the control itself, which the point size of
    // the font does not show.
    const auto lineHeight = [&] { return edit.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0); };
    const long normal = lineHeight();
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"wheel",
         [&] {
             QWidget* viewport = edit.viewport();
             const QPointF at(20, 20);
             for (int i = 0; i < 3; ++i) {
                 // One notch of the wheel with Ctrl held, sent to the viewport as Qt would deliver
                 // it.
                 QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                                   Qt::ControlModifier, Qt::NoScrollPhase, false);
                 QCoreApplication::sendEvent(viewport, &wheel);
             }
         }},
        {"keypad", [&] { Key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier); }},
    };
    for (const auto& [name, zoom] : ways) {
        // Both kinds of zoom are combined: this one changes the font, the next the control's own
        // zoom. A reset that undoes just one of them leaves the line too high.
        Run(Form->acZoomIn);
        zoom();
        ASSERT_GT(lineHeight(), normal) << name;
        Run(Form->acZoomReset);
        EXPECT_EQ(lineHeight(), normal) << name;
        EXPECT_EQ(Form->SourceFont().pointSize(), 10) << name;
    }
}

TEST_F(EditMainOutputTest, ARecordedMacroPlaysAsOneUndoStepAndComesBackFromItsFile) {
    Start();
    EXPECT_FALSE(Form->acMacroPlay->isEnabled());
    Run(Form->acMacroRecord);
    EXPECT_EQ(Form->StatusPanelText(1), QStringLiteral("Makroaufnahme"));
    // Brings the state of the actions up to date before it is read.
    Form->ActionUpdate();
    EXPECT_TRUE(Form->acMacroRecord->isChecked());
    EXPECT_FALSE(Form->acMacroRecord->isEnabled());
    Type(QStringLiteral("abc"));
    Run(Form->acMacroStop);
    EXPECT_NE(Form->StatusPanelText(1), QStringLiteral("Makroaufnahme"));
    Run(Form->acMacroPlay);
    EXPECT_EQ(SourceText(), QStringLiteral("abcabc"));
    // The three characters played go in one step, and the typed ones stay.
    Form->SourceEdit()->undo();
    EXPECT_EQ(SourceText(), QStringLiteral("abc"));

    const QString macro = AppData.FilePath(QStringLiteral("typing.veskmacro"));
    Prompts().SaveNames.push_back(macro);
    Run(Form->acMacroSave);
    EXPECT_EQ(Prompts().SaveDialogs.back().Filters, QStringList{QStringLiteral("SynEdit-Makro (*.veskmacro)")});
    EXPECT_EQ(Prompts().SaveDialogs.back().DefaultSuffix, QStringLiteral("veskmacro"));
    const QByteArray saved = ReadFile(macro);
    // The damaged copies below cut off the last byte and change the one at index 3, so there must
    // be something to damage.
    ASSERT_FALSE(saved.isEmpty());

    // After a restart the file plays the same.
    Form->SourceEdit()->setModified(false);
    // The window goes and a new one starts, so the macro can come only from the file.
    Form.reset();
    Start();
    Prompts().OpenNames.push_back(macro);
    Run(Form->acMacroLoad);
    Run(Form->acMacroPlay);
    EXPECT_EQ(SourceText(), QStringLiteral("abc"));
    EXPECT_TRUE(Prompts().Messages.empty()) << LastMessage().toStdString();

    // A truncated file and one that claims more events than it holds are refused; the loaded macro stays.
    QByteArray oversized = saved;
    // This byte is part of the event count, so the file now claims far more events than its few
    // bytes can hold.
    oversized[3] = char(0x7F);
    for (const QByteArray& bytes : {saved.left(saved.size() - 1), oversized}) {
        Prompts().Messages.clear();
        Prompts().OpenNames.push_back(Fixture(QStringLiteral("bad.veskmacro"), bytes));
        Run(Form->acMacroLoad);
        ASSERT_EQ(Prompts().Messages.size(), 1u);
        EXPECT_EQ(Prompts().Messages[0].Type, TMsgDlgType::mtError);
        EXPECT_FALSE(LastMessage().isEmpty());
    }
    // Adds "abc" once more, which shows that neither refused file replaced the macro in use.
    Run(Form->acMacroPlay);
    EXPECT_EQ(SourceText(), QStringLiteral("abcabc"));

    // A file that cannot be read says why.
    Prompts().Messages.clear();
    Prompts().OpenNames.push_back(AppData.FilePath(QStringLiteral("missing.veskmacro")));
    Run(Form->acMacroLoad);
    EXPECT_TRUE(LastMessage().startsWith(AppData.FilePath(QStringLiteral("missing.veskmacro")) + QStringLiteral(": ")))
        << LastMessage().toStdString();

    // A FIFO is never opened: it would wait for a writer. (Should it be opened all the same, a writer comes
    // after a while, so that the test ends.)
    const QString fifo = AppData.FilePath(QStringLiteral("fifo.veskmacro"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Takes its own copy of the path and tries for three seconds. When the FIFO is left alone, as
    // expected, the thread runs the whole time and the join below waits for it.
    std::thread writer([path = QFile::encodeName(fifo)] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            // Without blocking, opening for writing fails as long as nobody reads. It succeeds
            // once the window is stuck in its own open, and closing at once then gives the window
            // the end of the file.
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    Prompts().Messages.clear();
    Prompts().OpenNames.push_back(fifo);
    Run(Form->acMacroLoad);
    writer.join();
    EXPECT_EQ(LastMessage(), fifo + QStringLiteral(" ist keine Datei."));
}

TEST_F(EditMainOutputTest, AMacroWithAutoClosedBracketsPlaysTheSameElsewhere) {
    Start();
    SetText(QStringLiteral("xy"));
    // Just after "xy", where the closing bracket is added by the editor.
    Form->Buffer().SetCaretXY({3, 1});
    Run(Form->acMacroRecord);
    Type(QStringLiteral("(a"));
    Run(Form->acMacroStop);
    EXPECT_EQ(SourceText(), QStringLiteral("xy(a)"));
    // Played at the start, the macro must put its own closer after the "a" and leave the text
    // behind it alone.
    Form->Buffer().SetCaretXY({1, 1});
    Run(Form->acMacroPlay);
    EXPECT_EQ(SourceText(), QStringLiteral("(a)xy(a)"));

    // A pair deleted with its opener, its closer a few characters on.
    SetText(QStringLiteral("xy"));
    Form->Buffer().SetCaretXY({3, 1});
    Run(Form->acMacroRecord);
    Type(QStringLiteral("[bc"));
    // Two steps left from after the "c" put the caret right behind the opening bracket. Backspace
    // there removes the pair, although "bc" stands between the two.
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    Key(Qt::Key_Backspace);
    Run(Form->acMacroStop);
    EXPECT_EQ(SourceText(), QStringLiteral("xybc"));
    Form->Buffer().SetCaretXY({1, 1});
    // The macro inserts and removes its own pair, so only "bc" is added in front and the old text
    // keeps its characters.
    Run(Form->acMacroPlay);
    EXPECT_EQ(SourceText(), QStringLiteral("bcxybc"));
}

TEST_F(EditMainOutputTest, AMacroPlaysTheEditorsOwnCommandsAndLeavesOutWhatOpeningADocumentDid) {
    Start();
    // Enter continuing a list, then typing.
    SetText(QStringLiteral("- one"));
    Run(Form->acMacroRecord);
    // The editor itself adds the "- " of the next item, and the macro has to bring about the same
    // when it plays.
    Key(Qt::Key_Return);
    Type(QStringLiteral("two"));
    Run(Form->acMacroStop);
    EXPECT_EQ(SourceText(), QStringLiteral("- one\n- two"));
    Run(Form->acMacroPlay);
    EXPECT_EQ(SourceText(), QStringLiteral("- one\n- two\n- two"));

    // A formatting command applies to what is selected when it plays.
    SetText(QStringLiteral("alpha beta"));
    Select(0, 5);
    Run(Form->acMacroRecord);
    Run(Form->acBold);
    Run(Form->acMacroStop);
    EXPECT_EQ(SourceText(), QStringLiteral("**alpha** beta"));
    // The marks added make "**alpha**" nine characters long, so "beta" now runs from 10 to 14. The
    // macro must hold the command and not the word it was recorded on.
    Select(10, 14);
    Run(Form->acMacroPlay);
    EXPECT_EQ(SourceText(), QStringLiteral("**alpha** **beta**"));

    // The commands survive their file.
    const QString macro = AppData.FilePath(QStringLiteral("bold.veskmacro"));
    Prompts().SaveNames.push_back(macro);
    Run(Form->acMacroSave);
    // Loading the file just saved replaces the recorded macro, so what plays next has been written
    // and read once.
    Prompts().OpenNames.push_back(macro);
    Run(Form->acMacroLoad);
    SetText(QStringLiteral("gamma"));
    Select(0, 5);
    Run(Form->acMacroPlay);
    EXPECT_EQ(SourceText(), QStringLiteral("**gamma**"));

    // Opening a document is no keystroke: playing does not bring its text back.
    const QString opened = Fixture(QStringLiteral("opened.md"), "opened");
    Form->Buffer().SetCaretXY({1, 1});
    Run(Form->acMacroRecord);
    Type(QStringLiteral("z"));
    // Not saved.
    Prompts().Answers.push_back(mrNo);
    Prompts().OpenNames.push_back(opened);
    Run(Form->acOpen);
    Run(Form->acMacroStop);
    EXPECT_EQ(SourceText(), QStringLiteral("opened"));
    // Only the typed letter may be recorded; the text that came in with the opened file would
    // otherwise be a second event.
    ASSERT_EQ(Form->MacroRecorder().Events().size(), 1u);
    EXPECT_EQ(Form->MacroRecorder().Events()[0].Char, u'z');
    // Opening leaves the caret at the start of the document, so the letter lands in front of the
    // text.
    Run(Form->acMacroPlay);
    EXPECT_EQ(SourceText(), QStringLiteral("zopened"));
}

} // namespace
} // namespace Vesk::Testing
