/*
 * Drives the editor's main window as a user would: a test starts it through the shared fixture,
 * types, presses keys or runs actions, and then compares the source text, title, status panels and
 * files on disk. Questions and file dialogs go to scripted prompts, which take queued answers and
 * record what was asked, so an answer must be queued before the step that asks. Questions asked
 * during the start need prompts that are filled first and handed to Start. Destroying the window
 * and starting again stands for a second run over the same settings and recovery folder. The
 * heading key test at the end needs no window and calls a plain function with a table of cases.
 */
#include "app/common/settings/ini_file.h"
#include "editor_window_test_support.h"
#include "lumora/viewer/control/markdown_viewer.h"
#include "source_edit_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace Vesk::Testing {
namespace {

// A title is the document's name, then " *" while it is modified, then this suffix.
const QString TitleSuffix = QStringLiteral(" – Quorvel.Vesk Editor");

// Adds nothing to the fixture and only gives the window tests a suite name of their own.
class EditMainTest : public TEditorWindowTest {};

TEST_F(EditMainTest, TypedTextIsFormattedByKeysShownInThePreviewAndSavedAsUtf8WithCrLf) {
    Start();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Unbenannt") + TitleSuffix);
    EXPECT_EQ(Form->StatusPanelText(2), QStringLiteral("UTF-8"));
    EXPECT_EQ(Form->StatusPanelText(3), QStringLiteral("CRLF"));

    // The emoji lies outside the basic plane: two UTF-16 units in the QString, but four bytes (F0
    // 9F 98 80) in the file checked below.
    Type(QStringLiteral("Intro äö\U0001F600"));
    Key(Qt::Key_Return);
    Type(QStringLiteral("word"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Unbenannt *") + TitleSuffix);
    // Lines and columns count from 1, so the caret after the four letters of "word" stands in
    // column 5.
    EXPECT_EQ(Form->StatusPanelText(0), QStringLiteral("Zeile 2, Spalte 5"));
    EXPECT_EQ(Form->StatusPanelText(1), QStringLiteral("Geändert"));

    // The control's own bindings of these keys are gone, so the window's actions get them.
    Key(Qt::Key_Home, Qt::ShiftModifier);
    Key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(SourceText(), QStringLiteral("Intro äö\U0001F600\n**word**"));
    // With Shift the digit sets the heading level, without it the same digit switches tabs. The
    // heading prefix goes to the line start, in front of the bold marks.
    Key(Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(SourceText(), QStringLiteral("Intro äö\U0001F600\n## **word**"));

    Key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(Form->PageControl()->currentIndex(), 1);
    EXPECT_EQ(Form->MarkdownViewer()->Text(), QStringLiteral("Intro äö\U0001F600\n## **word**"));
    // Switching to the preview tab has already rendered the current text, so nothing is left to
    // refresh.
    EXPECT_FALSE(Form->PreviewDirty());
    // Enabled states otherwise wait for a timer or a selection change, so the test refreshes them
    // itself before reading them.
    Form->ActionUpdate();
    EXPECT_FALSE(Form->acBold->isEnabled()) << "formatting needs the source tab";
    Key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(Form->PageControl()->currentIndex(), 0);

    const QString target = AppData.FilePath(QStringLiteral("typed.md"));
    Prompts().SaveNames.push_back(target);
    Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Prompts().SaveDialogs.size(), 1u);
    EXPECT_EQ(Prompts().SaveDialogs[0].FileName, QStringLiteral("Dokument.md"));
    // The source text holds bare line feeds; the CRLF shown in the status panel is put in only
    // when the file is written. The UTF-8 file gets no byte order mark and no line ending after
    // the last line.
    EXPECT_EQ(ReadFile(target), QByteArray("Intro \xC3\xA4\xC3\xB6\xF0\x9F\x98\x80\r\n## **word**"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("typed.md") + TitleSuffix);
    // A saved document has nothing to recover, so its snapshot must not stay behind to be offered
    // at the next start.
    EXPECT_TRUE(RecoveryFiles(AppData).isEmpty());
    Form->ActionUpdate();
    EXPECT_FALSE(Form->acSave->isEnabled());
}

TEST_F(EditMainTest, OpenKeepsTheFilesEncodingAndLineEndingsAndIsUndoneOnlyByTheUser) {
    const QString file = AppData.FilePath(QStringLiteral("le.md"));
    // The length 6 is given because the bytes contain zeros, at the first of which a plain C
    // string would end. FF FE is the UTF-16 LE byte order mark, followed by "a", a line feed and
    // "b" at two bytes each.
    ASSERT_TRUE(WriteFile(file, QByteArray("\xFF\xFE") + QByteArray("a\0\n\0b\0", 6)));
    Start({file});
    EXPECT_EQ(SourceText(), QStringLiteral("a\nb"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("le.md") + TitleSuffix);
    EXPECT_EQ(Form->StatusPanelText(2), QStringLiteral("UTF-16 LE"));
    EXPECT_EQ(Form->StatusPanelText(3), QStringLiteral("LF"));
    Form->ActionUpdate();
    EXPECT_FALSE(Form->acUndo->isEnabled()) << "loading is no edit";
    EXPECT_FALSE(Form->acSave->isEnabled());

    // An opened file has its caret at the start, so it is moved to the end for "c" to follow "b".
    Key(Qt::Key_End, Qt::ControlModifier);
    Type(QStringLiteral("c"));
    Key(Qt::Key_S, Qt::ControlModifier);
    // The mark is written once, the line feed does not become CRLF, and the new letter adds two
    // bytes: 8 instead of 6 after the mark.
    EXPECT_EQ(ReadFile(file), QByteArray("\xFF\xFE") + QByteArray("a\0\n\0b\0c\0", 8));
}

// The gutter's bands from the left: marks, line numbers, changes, a margin. Lines changed since the file
// was opened or saved are marked in the change band only.
TEST_F(EditMainTest, TheChangeBandMarksTheLinesChangedSinceOpeningOrSaving) {
    const QString file = AppData.FilePath(QStringLiteral("band.md"));
    ASSERT_TRUE(WriteFile(file, "a\nb\nc"));
    Start({file});
    TVeskSourceEdit& edit = *Form->SourceEdit();
    // The margin queries take the band's number as their first argument, counted from 0 at the
    // left.
    const auto margin = [&](int message, int band) { return edit.SendScintilla(message, band); };
    // A margin's mask has one bit for each marker number, so this bit tells whether a band draws
    // the change marker.
    const long change = long(1) << TVeskSourceEdit::ChangeMarker;
    EXPECT_EQ(margin(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0), 13);
    // The marks band may show other markers, so only the change bit has to be clear here.
    EXPECT_EQ(margin(QsciScintillaBase::SCI_GETMARGINMASKN, 0) & change, 0);
    EXPECT_EQ(margin(QsciScintillaBase::SCI_GETMARGINTYPEN, 1), QsciScintillaBase::SC_MARGIN_NUMBER);
    EXPECT_GT(margin(QsciScintillaBase::SCI_GETMARGINWIDTHN, 1), 0);
    EXPECT_GT(margin(QsciScintillaBase::SCI_GETMARGINWIDTHN, 2), 0);
    // Compared as a whole: the change band shows this marker and no other one.
    EXPECT_EQ(margin(QsciScintillaBase::SCI_GETMARGINMASKN, 2), change);
    EXPECT_EQ(margin(QsciScintillaBase::SCI_GETMARGINWIDTHN, 3), 3);
    EXPECT_EQ(margin(QsciScintillaBase::SCI_GETMARGINMASKN, 3), 0);
    EXPECT_EQ(MarkedLines(edit), std::vector<int>{}) << "opening is no change";

    Key(Qt::Key_End, Qt::ControlModifier);
    Type(QStringLiteral("d"));
    // Scintilla counts lines from 0, so 2 is the third line, now "cd".
    EXPECT_EQ(MarkedLines(edit), std::vector<int>{2});
    Key(Qt::Key_S, Qt::ControlModifier);
    // Saving makes the current text the new state to compare with, so the mark goes although the
    // line still differs from what was opened.
    EXPECT_EQ(MarkedLines(edit), std::vector<int>{});

    Run(Form->acLineNumbers);
    // Switching the line numbers off hides the whole gutter, including the marks and changes
    // bands, not just the numbers.
    for (int band = 0; band < 4; ++band)
        EXPECT_EQ(margin(QsciScintillaBase::SCI_GETMARGINWIDTHN, band), 0) << band;
}

// As drawn, in the light and the dark look: a changed line keeps its number, and the change band beside the
// numbers shows it in a colour that stands out from the gutter, where an unchanged line shows nothing.
TEST_F(EditMainTest, ChangedLinesKeepTheirNumbersAndShowInTheChangeBandInBothLooks) {
    const QString file = AppData.FilePath(QStringLiteral("band.md"));
    ASSERT_TRUE(WriteFile(file, "a\nb\nc"));
    Start({file});
    TVeskSourceEdit& edit = *Form->SourceEdit();
    const auto send = [&](int message, long argument) { return int(edit.SendScintilla(message, argument)); };
    Type(QStringLiteral("x"));
    for (const bool dark : {false, true}) {
        // The action toggles, so it is run only when the window is not yet in the wanted look; the
        // loop does not depend on the look it starts in.
        if (Form->Dark() != dark)
            Run(Form->acDark);
        const QImage image = edit.viewport()->grab().toImage();
        // Scintilla gives logical coordinates while the image has device pixels, so each
        // coordinate is multiplied by this ratio before a pixel is read.
        const double scale = image.devicePixelRatio();
        // The colours a band shows on a line.
        const auto band = [&](int number, int line) {
            // A band begins where the widths of the bands to its left end: band 2 starts at the
            // width of band 0 plus that of band 1.
            int left = 0;
            for (int i = 0; i < number; ++i)
                left += send(QsciScintillaBase::SCI_GETMARGINWIDTHN, i);
            // Scintilla gives a height for a text position, not for a line, so the line is first
            // turned into the position of its first character.
            const int top = int(edit.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0,
                                                   edit.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line)));
            const QRect rect(left, top, send(QsciScintillaBase::SCI_GETMARGINWIDTHN, number),
                             send(QsciScintillaBase::SCI_TEXTHEIGHT, line));
            QSet<QRgb> colours;
            // Both loops include their end because QRect's bottom and right are the last row and
            // column inside the rectangle.
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    colours.insert(image.pixel(int(x * scale), int(y * scale)));
            return colours;
        };
        // Sampled 2 logical pixels from the left, inside the 13 wide marks band, and near the
        // bottom, below the three lines, where no marker is drawn.
        const QRgb background = image.pixel(int(2 * scale), image.height() - 2);
        // An empty band would give one colour; digits with smoothed edges give the background, the
        // text colour and shades between them.
        EXPECT_GT(band(1, 0).size(), 2) << "the changed line's number is drawn, dark " << dark;
        EXPECT_GT(band(1, 1).size(), 2) << "dark " << dark;
        const QSet<QRgb> changed = band(2, 0);
        // Must hold before the next line, which takes the first element of the set. A single
        // colour also means that the marker fills the band over the line's full height.
        ASSERT_EQ(changed.size(), 1) << "dark " << dark;
        // qGray runs from 0 to 255; comparing brightness lets one limit serve both looks,
        // whichever of the two colours is the lighter.
        EXPECT_GT(std::abs(qGray(*changed.begin()) - qGray(background)), 60) << "dark " << dark;
        EXPECT_EQ(band(2, 1), QSet<QRgb>{background}) << "unchanged, dark " << dark;
    }
}

TEST_F(EditMainTest, CommandLineOpensTheFirstExistingFile) {
    const QString file = AppData.FilePath(QStringLiteral("second.md"));
    ASSERT_TRUE(WriteFile(file, "second"));
    // The missing file comes first, so the test fails if only the first argument is looked at.
    Start({AppData.FilePath(QStringLiteral("missing.md")), file});
    EXPECT_EQ(Form->Document().FileName(), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(SourceText(), QStringLiteral("second"));
}

// A device or a FIFO named on the command line is not opened, but said to be no file, instead of leaving an
// untitled document as if nothing had been named.
TEST_F(EditMainTest, ADeviceOrFifoOnTheCommandLineIsReported) {
    const QString fifo = AppData.FilePath(QStringLiteral("pipe.md"));
    // Opening a FIFO for reading blocks until someone writes to it, and /dev/zero never ends, so
    // an attempt to load either would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo}) {
        Start({path});
        // Exactly one message in both rounds: the second window starts with new prompts and does
        // not see the first one's message.
        EXPECT_EQ(Prompts().MessageTexts(), QStringList{path + QStringLiteral(" ist keine Datei.")});
        EXPECT_TRUE(Form->Document().FileName().isEmpty());
        // Ends this window before the next round starts another.
        Form.reset();
    }
}

TEST_F(EditMainTest, DiskChangedIsAskedOnlyWhenSavingOverTheOwnFile) {
    const QString file = AppData.FilePath(QStringLiteral("own.md"));
    ASSERT_TRUE(WriteFile(file, "old"));
    Start({file});
    Type(QStringLiteral("mine "));
    // Written behind the editor's back after loading, so the file no longer matches what the
    // document was read from.
    ASSERT_TRUE(WriteFile(file, "changed outside"));

    // No: nothing is written.
    Prompts().Answers.push_back(mrNo);
    // False saves under the document's own name, true asks for a name; the result tells whether
    // the document was saved.
    EXPECT_FALSE(Form->SaveDocument(false));
    ASSERT_EQ(Prompts().Messages.size(), 1u);
    EXPECT_TRUE(Prompts().Messages[0].Text.startsWith(QStringLiteral("Die Datei wurde außerhalb")));
    EXPECT_EQ(ReadFile(file), QByteArray("changed outside"));

    // Another name: no question.
    const QString other = AppData.FilePath(QStringLiteral("other.md"));
    Prompts().SaveNames.push_back(other);
    EXPECT_TRUE(Form->SaveDocument(true));
    EXPECT_EQ(Prompts().Messages.size(), 1u);
    // "mine " was typed at the start of "old". The text is intact although the first attempt to
    // save was refused.
    EXPECT_EQ(ReadFile(other), QByteArray("mine old"));

    // Now the own file is other.md, unchanged: saving asks nothing.
    Type(QStringLiteral("x"));
    EXPECT_TRUE(Form->SaveDocument(false));
    EXPECT_EQ(Prompts().Messages.size(), 1u);
}

TEST_F(EditMainTest, CloseAsksToSaveAndCancelKeepsWindowAndRecoveryFile) {
    Start();
    Type(QStringLiteral("unsaved"));
    // The snapshot is written some time after typing, so the test lets events run for up to 6
    // seconds until the file appears.
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFileInfo::exists(Form->RecoveryFile()); }, 6000));

    Prompts().Answers.push_back(mrCancel);
    // close() returns false when the window refuses, which is how Cancel reaches the caller.
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(QFileInfo::exists(Form->RecoveryFile()));
    EXPECT_EQ(Prompts().MessageTexts(), QStringList{QStringLiteral("Änderungen vor dem Schließen speichern?")});

    Prompts().Answers.push_back(mrNo);
    EXPECT_TRUE(Form->close());
    // No gives the text up, so its snapshot goes too; otherwise the next start would offer to
    // restore what the user chose to drop. The closed window object still exists and can be asked
    // for the path.
    EXPECT_FALSE(QFileInfo::exists(Form->RecoveryFile()));
}

// The text is copied on the user-interface thread; encoding and writing it, seconds for a large file, happen
// on another.
TEST_F(EditMainTest, ARecoverySnapshotIsWrittenOffTheUserInterfaceThread) {
    // Static so that the hook can reach it without a capture, atomic because one thread writes it
    // and another reads it.
    static std::atomic<QThread*> writingThread;
    // A static keeps its value when the test is repeated in one process, so it is cleared before
    // each run.
    writingThread = nullptr;
    Start();
    Type(QStringLiteral("ungesichert"));
    WriteAtomicBeforeRenameHook = [] { writingThread = QThread::currentThread(); };
    // Calls the timer's handler directly instead of waiting for the timer.
    Form->RecoveryTimerTimer();
    // Must come before the hook is removed and the file is read, because until then the other
    // thread may still be writing.
    Form->WaitForRecovery();
    WriteAtomicBeforeRenameHook = nullptr;
    // Checked on its own because a hook that never ran would leave null, which also differs from
    // the current thread.
    EXPECT_NE(writingThread.load(), nullptr);
    EXPECT_NE(writingThread.load(), QThread::currentThread());
    TVeskEditDocument document;
    QString text;
    int line = 0, column = 0;
    ASSERT_TRUE(document.LoadRecovery(Form->RecoveryFile(), text, line, column));
    EXPECT_EQ(text, QStringLiteral("ungesichert"));
    // "ungesichert" has 11 letters, so the caret behind the last one is in column 12.
    EXPECT_EQ(column, 12);
}

// A recovery file left by an editor that has ended: the text and caret as the editor writes them (of an
// untitled document, or of the document opened from documentFile), or these bytes.
QString WriteOrphanedRecovery(const TAppDataScope& appData, const QString& text, int line, int column,
                              const QByteArray& bytes = {}, const QString& documentFile = {}) {
    const QString folder = appData.SettingsFolder() + QStringLiteral("/Recovery");
    QDir().mkpath(folder);
    // The fixed id gives the same path on each call, so a test writes at most one such file in its
    // folder.
    const QString file = folder + QStringLiteral("/Editor-{00000000-0000-0000-0000-000000000001}.json");
    TVeskEditDocument document;
    // Loading is done only for the name: SaveRecovery stores the document's file name beside the
    // text, and without a load the snapshot belongs to an untitled document.
    if (!documentFile.isEmpty())
        document.Load(documentFile);
    // Empty bytes select the editor's own writer, so this helper cannot make an empty recovery
    // file.
    if (bytes.isEmpty())
        document.SaveRecovery(file, text, line, column);
    else
        WriteFile(file, bytes);
    return file;
}

TEST_F(EditMainTest, RecoveryQuestionKeepsTheFileUnlessAnsweredNo) {
    const QString orphan = WriteOrphanedRecovery(AppData, QStringLiteral("lost text"), 1, 3);
    // A snapshot of an editor killed while writing it.
    const QString stale =
        QFileInfo(orphan).absolutePath() + QStringLiteral("/.quorvel-{00000000-0000-0000-0000-00000000000A}.tmp");
    ASSERT_TRUE(WriteFile(stale, "{\"version\":1"));
    // Escape (the question closed): kept, and offered again next time.
    Start();
    // No answer was queued, which the scripted prompts treat like a question closed with Escape.
    EXPECT_EQ(Prompts().Messages.size(), 1u);
    EXPECT_TRUE(SourceText().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(orphan));
    EXPECT_FALSE(QFileInfo::exists(stale)) << "the start removes what killed snapshots left";
    Form.reset();

    // The question comes up inside Start, so the answer has to be in the prompts before they are
    // handed over.
    auto prompts = std::make_unique<TScriptedPrompts>();
    prompts->Answers.push_back(mrNo);
    Start({}, std::move(prompts));
    EXPECT_EQ(Prompts().Messages.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(orphan));
    // The one lock left is that of the running editor; neither the first window nor the deleted
    // orphan leaves another.
    EXPECT_TRUE(LockFiles(AppData).size() == 1) << LockFiles(AppData).join(u' ').toStdString();
}

// The orphan holds just the restored text and becomes the editor's own recovery file as it is: writing a large
// text anew took seconds before the text was shown.
TEST_F(EditMainTest, AcceptedRecoveryRestoresTextAndCaretAsModified) {
    const QString orphan = WriteOrphanedRecovery(AppData, QStringLiteral("ab\ncdef"), 2, 3);
    const auto inode = [](const QString& file) {
        struct stat status {};
        return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    // Read before the start, since accepting the recovery takes the file away from this path.
    const ino_t orphanInode = inode(orphan);
    auto prompts = std::make_unique<TScriptedPrompts>();
    prompts->Answers.push_back(mrYes);
    Start({}, std::move(prompts));
    EXPECT_EQ(SourceText(), QStringLiteral("ab\ncdef"));
    EXPECT_EQ(Form->Buffer().CaretXY().Line, 2);
    EXPECT_EQ(Form->Buffer().CaretXY().Char, 3);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Unbenannt *") + TitleSuffix);
    EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_EQ(RecoveryFiles(AppData), QStringList{QFileInfo(Form->RecoveryFile()).fileName()});
    // A rename keeps the inode while a newly written file gets its own, so equal numbers show that
    // the orphan was moved, not copied.
    EXPECT_EQ(inode(Form->RecoveryFile()), orphanInode);
    Form->ActionUpdate();
    EXPECT_FALSE(Form->acUndo->isEnabled()) << "the restored text is no edit to undo";

    // The restored text stays modified until saved: New asks first, and Cancel keeps it.
    Form->NewDocument();
    // The restore question and now the save question. The only queued answer is used up, so the
    // second counts as cancelled and the text stays.
    EXPECT_EQ(Prompts().Messages.size(), 2u);
    EXPECT_EQ(SourceText(), QStringLiteral("ab\ncdef"));
}

// The editor was killed while notes.md was open and is started again with notes.md: the restored text is
// that file's, so opening it again would add nothing, and no question may take the restored text away.
TEST_F(EditMainTest, ARestoredDocumentStaysWhenTheCommandLineNamesItsFile) {
    const QString file = AppData.FilePath(QStringLiteral("notes.md"));
    ASSERT_TRUE(WriteFile(file, "on disk"));
    // The snapshot names notes.md, and its text goes on beyond what is on disk. Its 17 characters
    // put the caret behind the last one, in column 18.
    const QString orphan = WriteOrphanedRecovery(AppData, QStringLiteral("on disk, typed on"), 1, 18, {}, file);
    auto prompts = std::make_unique<TScriptedPrompts>();
    // Only the first answer should be used. If a save question came up after all, the No would
    // drop the restored text and the checks below would fail.
    prompts->Answers = {mrYes, mrNo};
    Start({file}, std::move(prompts));
    EXPECT_EQ(Prompts().MessageTexts(),
              QStringList{QStringLiteral("Ungespeicherte Arbeit wurde gefunden. Wiederherstellen?")});
    EXPECT_EQ(SourceText(), QStringLiteral("on disk, typed on"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("notes.md *") + TitleSuffix);
    EXPECT_FALSE(QFileInfo::exists(orphan));
    TVeskEditDocument own;
    QString kept;
    int line = 0, column = 0;
    ASSERT_TRUE(own.LoadRecovery(Form->RecoveryFile(), kept, line, column));
    EXPECT_EQ(kept, QStringLiteral("on disk, typed on"));
    // The new editor's own snapshot must still name the file, or a second crash would bring the
    // text back as an untitled document.
    EXPECT_EQ(own.FileName(), QFileInfo(file).absoluteFilePath());
}

// Opening a file over unsaved text asks about that, not about closing. Right after a restore the question
// offers no answer that drops the restored text; later the user may.
TEST_F(EditMainTest, TheQuestionBeforeOpeningSaysSoAndAfterARestoreKeepsTheRestoredText) {
    const QString other = AppData.FilePath(QStringLiteral("other.md"));
    ASSERT_TRUE(WriteFile(other, "other text"));
    WriteOrphanedRecovery(AppData, QStringLiteral("restored"), 1, 1);
    auto prompts = std::make_unique<TScriptedPrompts>();
    // Yes restores the snapshot, then Cancel answers the question about other.md from the command
    // line.
    prompts->Answers = {mrYes, mrCancel};
    Start({other}, std::move(prompts));
    const QString opening = QStringLiteral("Änderungen speichern, bevor \"other.md\" geöffnet wird?");
    ASSERT_EQ(Prompts().Messages.size(), 2u);
    EXPECT_EQ(Prompts().Messages[1].Text, opening);
    EXPECT_TRUE(Prompts().Messages[1].Buttons.Contains(TMsgDlgBtn::mbYes));
    EXPECT_TRUE(Prompts().Messages[1].Buttons.Contains(TMsgDlgBtn::mbCancel));
    // The user has only just asked for the restored text, so only saving it or staying with it is
    // offered here.
    EXPECT_FALSE(Prompts().Messages[1].Buttons.Contains(TMsgDlgBtn::mbNo));
    EXPECT_EQ(SourceText(), QStringLiteral("restored"));
    EXPECT_TRUE(Form->Document().FileName().isEmpty());
    // Cancel leaves the restored text unsaved, so its snapshot has to remain as well.
    EXPECT_TRUE(QFileInfo::exists(Form->RecoveryFile()));

    // Ctrl+O over the same text: the same words, and now No opens the file.
    Prompts().OpenNames.push_back(other);
    Prompts().Answers.push_back(mrNo);
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Prompts().Messages.size(), 3u);
    EXPECT_EQ(Prompts().Messages[2].Text, opening);
    EXPECT_TRUE(Prompts().Messages[2].Buttons.Contains(TMsgDlgBtn::mbNo));
    EXPECT_EQ(SourceText(), QStringLiteral("other text"));
}

TEST_F(EditMainTest, UnreadableRecoveryFileIsReportedKeptAndTheCommandLineFileStillOpens) {
    const QString orphan = WriteOrphanedRecovery(AppData, {}, 0, 0, "{ not json");
    const QString file = AppData.FilePath(QStringLiteral("arg.md"));
    ASSERT_TRUE(WriteFile(file, "from the command line"));
    auto prompts = std::make_unique<TScriptedPrompts>();
    // Yes asks for the restore, which then fails because the file is not JSON; that failure is the
    // second message.
    prompts->Answers.push_back(mrYes);
    Start({file}, std::move(prompts));
    ASSERT_EQ(Prompts().Messages.size(), 2u);
    EXPECT_EQ(Prompts().Messages[1].Text, QStringLiteral("Die Wiederherstellungsdatei konnte nicht gelesen werden."));
    // Kept although unreadable, since its bytes may be all that is left of the user's work.
    EXPECT_TRUE(QFileInfo::exists(orphan));
    EXPECT_EQ(SourceText(), QStringLiteral("from the command line"));
}

TEST_F(EditMainTest, SettingsAreClampedAndTheViewersSectionsSurviveTheEditorsSave) {
    const QString ini = AppData.SettingsFolder() + QStringLiteral("/Quorvel.Vesk.ini");
    // One size beyond each end of the range: 50 is cut to 36 and 3 is raised to 7.
    for (const auto& [stored, expected] : {std::pair{50, 36}, std::pair{3, 7}}) {
        QDir().mkpath(AppData.SettingsFolder());
        ASSERT_TRUE(WriteFile(
            ini,
            QStringLiteral("[Viewer]\nZoom=125\n[Editor]\nFontSize=%1\nDark=1\nWordWrap=0\n").arg(stored).toUtf8()));
        Start();
        EXPECT_EQ(Form->SourceFont().pointSize(), expected) << stored;
        EXPECT_TRUE(Form->Dark());
        Form->ActionUpdate();
        EXPECT_FALSE(Form->acWordWrap->isChecked());
        // Destroying the window writes the settings, so the file may only be read after this.
        Form.reset();
        const TIniFile saved(ini);
        // The editor has no use for this section but shares the file, so saving must change its
        // own entries and not replace the whole file.
        EXPECT_EQ(saved.ReadInteger(QStringLiteral("Viewer"), QStringLiteral("Zoom"), 0), 125);
        // The limited size is written back, so the out-of-range value does not last beyond one
        // run.
        EXPECT_EQ(saved.ReadInteger(QStringLiteral("Editor"), QStringLiteral("FontSize"), 0), expected);
        EXPECT_TRUE(saved.SectionExists(QStringLiteral("Window.Editor")));
    }

    // Without the file the window falls back to its defaults, among them that the preview loads no
    // remote images.
    QFile::remove(ini);
    Start();
    EXPECT_EQ(Form->SourceFont().family(), QStringLiteral("Consolas"));
    EXPECT_EQ(Form->SourceFont().pointSize(), 10);
    EXPECT_FALSE(Form->Dark());
    EXPECT_FALSE(Form->MarkdownViewer()->Images().AllowRemote());
}

TEST_F(EditMainTest, ActionsFollowTheSelectionTabAndMacroState) {
    Start();
    Form->ActionUpdate();
    EXPECT_FALSE(Form->acCut->isEnabled());
    EXPECT_FALSE(Form->acFindNext->isEnabled());
    EXPECT_FALSE(Form->acMacroStop->isEnabled());
    EXPECT_FALSE(Form->acMacroPlay->isEnabled());
    EXPECT_TRUE(Form->acSave->isEnabled()) << "an untitled document can always be saved";

    Type(QStringLiteral("ab"));
    // Selects the "b", which the "x" typed below replaces.
    Key(Qt::Key_Left, Qt::ShiftModifier);
    // Selection changes refresh the actions at once, without waiting for the timer.
    EXPECT_TRUE(Form->acCut->isEnabled());
    EXPECT_TRUE(Form->acCopy->isEnabled());

    Run(Form->acMacroRecord);
    EXPECT_TRUE(Form->acMacroRecord->isChecked());
    EXPECT_FALSE(Form->acMacroRecord->isEnabled());
    EXPECT_TRUE(Form->acMacroStop->isEnabled());
    // While a macro is recorded, this panel shows the recording in place of the modified state,
    // which returns after the stop.
    EXPECT_EQ(Form->StatusPanelText(1), QStringLiteral("Makroaufnahme"));
    Type(QStringLiteral("x"));
    Run(Form->acMacroStop);
    EXPECT_EQ(Form->StatusPanelText(1), QStringLiteral("Geändert"));
    Run(Form->acMacroPlay);
    // Recording turned "ab" into "ax"; playing the macro types its one "x" again behind it.
    EXPECT_EQ(SourceText(), QStringLiteral("axx"));
}

TEST_F(EditMainTest, PasteFollowsTheClipboardFromTheFirstMoment) {
    // Set before the window exists, so no change signal can reach it; the action is right only if
    // the window reads the clipboard when it is created.
    QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard before the window"));
    Start();
    EXPECT_TRUE(Form->acPaste->isEnabled());
    QGuiApplication::clipboard()->clear();
    // The clipboard's change may arrive through the event loop, so the test waits for the action
    // instead of checking at once.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Form->acPaste->isEnabled(); }));
    QGuiApplication::clipboard()->setText(QStringLiteral("again"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->acPaste->isEnabled(); }));
}

TEST_F(EditMainTest, TablePromptAnswers) {
    Start();
    Prompts().Inputs.push_back(QStringLiteral("2X1"));
    Run(Form->acTable);
    EXPECT_EQ(SourceText(), QStringLiteral("| Spalte 1 | Spalte 2 |\n| --- | --- |\n|  |  |\n"));
    EXPECT_EQ(Form->Buffer().CaretXY().Line, 3);

    Prompts().Answers.push_back(mrNo);
    Form->NewDocument();
    // One number is too few and three are too many; both get the same message.
    for (const QString& answer : {QStringLiteral("3"), QStringLiteral("1x2x3")}) {
        Prompts().Inputs.push_back(answer);
        Run(Form->acTable);
        EXPECT_EQ(Prompts().MessageTexts().constLast(), QStringLiteral("Bitte Spalten x Zeilen angeben."))
            << answer.toStdString();
    }
    // No value stands for a cancelled input. The empty text checked at the end shows that neither
    // this nor the two rejected answers inserted anything.
    Prompts().Inputs.push_back(std::nullopt);
    Run(Form->acTable);
    EXPECT_TRUE(SourceText().isEmpty());
}

TEST_F(EditMainTest, DroppedImageBecomesALinkAndAMarkdownFileIsOpened) {
    const QString folder = AppData.FilePath(QStringLiteral("docs"));
    QDir().mkpath(folder + QStringLiteral("/my pics"));
    const QString document = folder + QStringLiteral("/doc.md");
    const QString other = folder + QStringLiteral("/other.md");
    // The document is empty but has a file, which gives the folder that the image link is made
    // relative to.
    ASSERT_TRUE(WriteFile(document, ""));
    ASSERT_TRUE(WriteFile(other, "other text"));
    Start({document});

    // In a mixed drop the image wins and other.md is not opened. The upper-case extension still
    // counts as an image, and the space in the folder name becomes %20 in the link.
    Drop({folder + QStringLiteral("/my pics/Shot.PNG"), other});
    EXPECT_EQ(SourceText(), QStringLiteral("![](my%20pics/Shot.PNG)"));

    // The image made the text modified: the save question comes first, and No opens the file.
    Prompts().Answers.push_back(mrNo);
    Drop({other});
    // One message in all, so the earlier drop with the image asked nothing.
    EXPECT_EQ(Prompts().MessageTexts(),
              QStringList{QStringLiteral("Änderungen speichern, bevor \"other.md\" geöffnet wird?")});
    EXPECT_EQ(SourceText(), QStringLiteral("other text"));
    EXPECT_EQ(Form->Document().FileName(), QFileInfo(other).absoluteFilePath());
}

TEST_F(EditMainTest, CompletionNarrowsFenceLanguagesAndReplacesTheTypedPart) {
    Start();
    Type(QStringLiteral("```j"));
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(Form->SourceEdit()->isListActive());
    // "javascript" is not the first entry for "j", so it is selected by its text before Enter
    // accepts it.
    Form->SourceEdit()->SendScintilla(QsciScintillaBase::SCI_AUTOCSELECT, uintptr_t(0), "javascript");
    Key(Qt::Key_Return);
    EXPECT_FALSE(Form->SourceEdit()->isListActive());
    // The typed "j" is replaced, not kept in front of the chosen word.
    EXPECT_EQ(SourceText(), QStringLiteral("```javascript"));

    // No list opens for a document without headings.
    Prompts().Answers.push_back(mrNo);
    Form->NewDocument();
    // Behind "(#" the entries would be the document's headings, and this text has none.
    Type(QStringLiteral("see [x](#"));
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(Form->SourceEdit()->isListActive());
}

// Typing while the list is open narrows it to the entries that begin with what was typed since the completion
// start, Backspace widens it again and Enter takes the first; a character no entry goes on with closes it, and
// so do Escape and moving the caret away, after which typing leaves it closed.
TEST_F(EditMainTest, TypingWhileTheListIsOpenNarrowsIt) {
    Start();
    // The entries the user sees, or none while the list is closed. Invisible list widgets are
    // skipped, so one left over from an earlier completion does not count.
    const auto shown = [&] {
        QStringList entries;
        if (!Form->SourceEdit()->isListActive())
            return entries;
        for (const QListWidget* list : Form->SourceEdit()->findChildren<QListWidget*>())
            if (list->isVisible())
                for (int i = 0; i < list->count(); ++i)
                    entries << list->item(i)->text();
        return entries;
    };
    Type(QStringLiteral("```"));
    Key(Qt::Key_Space, Qt::ControlModifier);
    // Nothing has been typed behind the fence yet, so all languages are offered.
    EXPECT_EQ(shown().size(), 12);
    Type(QStringLiteral("js"));
    // Entries have to begin with the typed part: "javascript" contains a "j" and an "s" but does
    // not start with "js".
    EXPECT_EQ(shown(), QStringList{QStringLiteral("json")});
    Key(Qt::Key_Backspace);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("json"), QStringLiteral("javascript")}));
    Key(Qt::Key_Return);
    EXPECT_EQ(SourceText(), QStringLiteral("```json"));
    EXPECT_FALSE(Form->SourceEdit()->isListActive());

    const struct {
        const char* Name;
        std::function<void()> Close;
    } closings[] = {
        {"no entry goes on", [&] { Type(QStringLiteral("q")); }},
        {"Escape", [&] { Key(Qt::Key_Escape); }},
        {"caret moved", [&] { Key(Qt::Key_Left); }},
    };
    for (const auto& closing : closings) {
        // The typing below replaces the selection, so each way of closing starts from the same
        // text.
        Form->SourceEdit()->selectAll();
        Type(QStringLiteral("```p"));
        Key(Qt::Key_Space, Qt::ControlModifier);
        ASSERT_EQ(shown(), (QStringList{QStringLiteral("pascal"), QStringLiteral("python")})) << closing.Name;
        closing.Close();
        EXPECT_FALSE(Form->SourceEdit()->isListActive()) << closing.Name;
        // Brings the caret back to the line end, which matters after the Left key. After Escape
        // and Left the "y" then gives "```py", which "python" would match, so a list that typing
        // reopened would show up here.
        Key(Qt::Key_End);
        Type(QStringLiteral("y"));
        EXPECT_FALSE(Form->SourceEdit()->isListActive()) << closing.Name;
    }
}

TEST_F(EditMainTest, AChosenFormattingItemKeepsTheTextBeforeTheWord) {
    Start();
    // The trailing space leaves no word before the caret, so there is nothing to replace and the
    // first item is simply inserted.
    Type(QStringLiteral("Hello world, this is my sentence "));
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(Form->SourceEdit()->isListActive());
    Key(Qt::Key_Return);
    EXPECT_EQ(SourceText(), QStringLiteral("Hello world, this is my sentence **Text**"));

    Type(QStringLiteral(" Kurs"));
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(Form->SourceEdit()->isListActive());
    Key(Qt::Key_Return);
    // Only " Kurs" lost its word: it picked the italic item and was replaced, while the bold text
    // before it stays.
    EXPECT_EQ(SourceText(), QStringLiteral("Hello world, this is my sentence **Text** *Text*"));
}

TEST_F(EditMainTest, SnippetExpandsAndListContinuesOnEnter) {
    Start();
    Type(QStringLiteral("  3) item"));
    Key(Qt::Key_Return);
    // The new item takes over the indent and the parenthesis and counts on from 3 to 4.
    EXPECT_EQ(SourceText(), QStringLiteral("  3) item\n  4) "));
    Key(Qt::Key_Return);
    // Enter on an item without text ends the list: the marker goes, the indent stays and no line
    // is added.
    EXPECT_EQ(SourceText(), QStringLiteral("  3) item\n  "));

    Form->SourceEdit()->selectAll();
    Key(Qt::Key_Delete);
    Type(QStringLiteral("code"));
    // Ctrl+J replaces the word before the caret with its snippet, here a fence with the caret on
    // the empty line inside.
    Key(Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(SourceText(), QStringLiteral("```\n\n```"));
    EXPECT_EQ(Form->Buffer().CaretXY().Line, 2);
}

TEST(HeadingKeyTest, DigitsByKeyOrByX11HardwareCode) {
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // One key press as the window system reports it, with the heading level expected for it; level
    // 0 means that the key sets no heading.
    struct TCase {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        quint32 ScanCode;
        bool X11;
        int Level;
    };
    // On X11 the digit keys 1 to 6 have the hardware codes 10 to 15, so the level is the code
    // minus 9: 11 gives 2, 15 gives 6, and 16 is past the last level. The modifiers must be
    // exactly Ctrl+Shift, since Ctrl+2 alone switches tabs.
    const TCase cases[] = {
        {Qt::Key_2, ctrlShift, 0, false, 2},
        {Qt::Key_Exclam, ctrlShift, 10, true, 1},   // X11 reports the shifted symbol
        {Qt::Key_QuoteDbl, ctrlShift, 11, true, 2}, // a German keyboard's Shift+2
        {Qt::Key_Ampersand, ctrlShift, 15, true, 6},
        {Qt::Key_ParenLeft, ctrlShift, 16, true, 0}, // the 7 key
        {Qt::Key_Exclam, ctrlShift, 10, false, 0},   // hardware codes mean nothing elsewhere
        {Qt::Key_2, Qt::ControlModifier, 11, true, 0},
        {Qt::Key_2, ctrlShift | Qt::AltModifier, 11, true, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HeadingLevelOfKey(c.Key, c.Modifiers, c.ScanCode, c.X11), c.Level) << c.Key << " " << c.ScanCode;
}

} // namespace
} // namespace Vesk::Testing
