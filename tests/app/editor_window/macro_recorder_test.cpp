/*
 * Drives a real QsciScintilla control with key presses and raw messages while a recorder listens,
 * then checks either the list of recorded events or the text and caret that a replay produces. A
 * recorder is bound to one control when it is built, so replaying elsewhere means handing its
 * events to a second recorder. The usual order is start, input, stop, compare, then play. Expected
 * events are built by small helpers that give a kind, a command or character, and a repeat count.
 */
#include "app/editor/window/macro_recorder.h"
#include "tests/app/editor/macro_test_events.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"

#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <memory>

namespace Vesk {
namespace {

using namespace Vesk::Testing;
using Base = QsciScintillaBase;

// A control as the editor runs it, holding text with the caret at its end.
std::unique_ptr<QsciScintilla> Control(const QString& text = QString()) {
    // Qt needs an application object before the first widget is built, so this call has to come
    // first.
    Lumora::Testing::EnsureApplication();
    auto edit = std::make_unique<QsciScintilla>();
    edit->setUtf8(true);
    // Fixes what Return and SCI_NEWLINE insert to a single LF, which the tests expect back as the
    // character '\n'.
    edit->setEolMode(QsciScintilla::EolUnix);
    edit->setText(text);
    edit->SendScintilla(Base::SCI_DOCUMENTEND);
    return edit;
}

// Puts everything the replay sends into one undo action, so a single undo() removes it. The begin
// and end calls must stay paired, or later edits would join the same group.
void PlayAsOneStep(QsciScintilla& edit, TVeskMacroRecorder& recorder) {
    edit.SendScintilla(Base::SCI_BEGINUNDOACTION);
    recorder.Play();
    edit.SendScintilla(Base::SCI_ENDUNDOACTION);
}

// The caret as a byte offset, not a character count: "ä" advances it by two. Two controls can be
// compared by it when their texts are equal.
long CaretOf(const QsciScintilla& edit) {
    return edit.SendScintilla(Base::SCI_GETCURRENTPOS);
}

TEST(MacroRecorderTest, TypedTextPlaysAgainAndUndoesInOneStep) {
    auto edit = Control();
    TVeskMacroRecorder recorder(*edit);
    int stateChanges = 0;
    recorder.OnStateChange = [&] { ++stateChanges; };
    recorder.StartRecording();
    EXPECT_TRUE(recorder.Recording());
    QTest::keyClicks(edit.get(), QStringLiteral("abc"));
    recorder.StopRecording();
    EXPECT_FALSE(recorder.Recording());
    // One call for the start and one for the stop; the keys typed in between raise none.
    EXPECT_EQ(stateChanges, 2);
    EXPECT_EQ(recorder.Events(), (std::vector<TVeskMacroEvent>{CharEvent(u'a'), CharEvent(u'b'), CharEvent(u'c')}));

    PlayAsOneStep(*edit, recorder);
    EXPECT_EQ(edit->text(), QStringLiteral("abcabc"));
    // Only the replay is taken back; the "abc" typed by hand was outside the group.
    edit->undo();
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
}

// Keys that move the caret, break lines and delete, recorded on one control, saved and read into a fresh
// recorder on a fresh control with the same text, play to the same text and caret.
TEST(MacroRecorderTest, SavedRecordingPlaysTheSameOnAFreshControl) {
    const QString start = QStringLiteral("eins\nzwei");
    auto edit = Control(start);
    TVeskMacroRecorder recorder(*edit);
    recorder.StartRecording();
    QTest::keyClicks(edit.get(), QStringLiteral("xyy"));
    QTest::keyClick(edit.get(), Qt::Key_Left);
    QTest::keyClick(edit.get(), Qt::Key_Left);
    // The caret stands after the x here, so Return splits "zweixyy" into "zweix" and "yy". The
    // first Backspace joins them again and the second removes the x, leaving "zweiyy".
    QTest::keyClick(edit.get(), Qt::Key_Return);
    QTest::keyClick(edit.get(), Qt::Key_Backspace);
    QTest::keyClick(edit.get(), Qt::Key_Backspace);
    QTest::keyClick(edit.get(), Qt::Key_Home);
    edit->SendScintilla(Base::SCI_NEWLINE);
    edit->SendScintilla(Base::SCI_REPLACESEL, uintptr_t(0), QStringLiteral("ä\U0001F600").toUtf8().constData());
    edit->SendScintilla(Base::SCI_GOTOPOS, 2);
    recorder.StopRecording();
    // Equal neighbours merge into one event with a count, as with the two y's, while a replacement
    // of several characters stays one text event.
    EXPECT_EQ(recorder.Events(),
              (std::vector<TVeskMacroEvent>{
                  CharEvent(u'x'), CharEvent(u'y', 2), PlainEvent(Base::SCI_CHARLEFT, 2), CharEvent(u'\n'),
                  PlainEvent(Base::SCI_DELETEBACK, 2), PlainEvent(Base::SCI_VCHOME), CharEvent(u'\n'),
                  TextEvent(Base::SCI_REPLACESEL, QStringLiteral("ä\U0001F600")), CaretEvent(Base::SCI_GOTOPOS, 2)}));
    const QString recordedText = edit->text();
    const long recordedCaret = CaretOf(*edit);
    // Without a real change to the text, the comparisons below could pass although nothing was
    // played.
    ASSERT_NE(recordedText, start);

    auto fresh = Control(start);
    TVeskMacroRecorder player(*fresh);
    player.SetEvents(ReadMacroFile(WriteMacroFile(recorder.Events())));
    PlayAsOneStep(*fresh, player);
    EXPECT_EQ(fresh->text(), recordedText);
    EXPECT_EQ(CaretOf(*fresh), recordedCaret);
}

// Every command of the table, sent to a real control while recording, comes back as its own event, so that
// the table's numbers are the control's.
TEST(MacroRecorderTest, EachCommandOfTheTableIsRecordedAsItself) {
    auto edit = Control(QStringLiteral("one\ntwo\nthree"));
    TVeskMacroRecorder recorder(*edit);
    for (const TVeskMacroCommand& entry : MacroCommands) {
        SCOPED_TRACE(entry.Name);
        // Each start must drop the previous entry's events, since the check below expects exactly
        // one.
        recorder.StartRecording();
        TVeskMacroEvent expected;
        switch (entry.Kind) {
        case TVeskMacroEventKind::Command:
            // The editor's own commands come from the window, the others from the control.
            if (IsEditorMacroCommand(entry.Command))
                recorder.RecordEditorCommand(entry.Command);
            else
                edit->SendScintilla(entry.Command);
            expected = PlainEvent(entry.Command);
            break;
        case TVeskMacroEventKind::Caret:
            edit->SendScintilla(entry.Command, 1UL, 0L);
            expected = CaretEvent(entry.Command, 1);
            break;
        case TVeskMacroEventKind::Text: {
            const QByteArray bytes = QStringLiteral("ü\U0001F600").toUtf8();
            // SCI_INSERTTEXT takes a position, where -1 means the caret; SCI_REPLACESEL ignores
            // this argument; the others take the length in bytes, here 2 + 4 = 6.
            const uintptr_t wParam = entry.Command == Base::SCI_INSERTTEXT   ? uintptr_t(-1)
                                     : entry.Command == Base::SCI_REPLACESEL ? uintptr_t(0)
                                                                             : uintptr_t(bytes.size());
            edit->SendScintilla(entry.Command, wParam, bytes.constData());
            expected = TextEvent(entry.Command, QStringLiteral("ü\U0001F600"));
            break;
        }
        case TVeskMacroEventKind::Char:
            // A replacement by a single character is expected as a character event, not a text
            // event.
            edit->SendScintilla(Base::SCI_REPLACESEL, uintptr_t(0), "q");
            expected = CharEvent(u'q');
            break;
        }
        recorder.StopRecording();
        EXPECT_EQ(recorder.Events(), std::vector<TVeskMacroEvent>{expected});
        // A command may have changed the selection mode or the text, so both are reset for the
        // next entry, after recording has stopped.
        edit->SendScintilla(Base::SCI_SETSELECTIONMODE, Base::SC_SEL_STREAM);
        edit->setText(QStringLiteral("one\ntwo\nthree"));
    }
}

TEST(MacroRecorderTest, LeavesOutWhatAnEventCannotHoldAndMergesRunsUpTo255) {
    auto edit = Control(QStringLiteral("text"));
    TVeskMacroRecorder recorder(*edit);
    recorder.StartRecording();
    // Absent from the expected list: an insertion at a fixed position rather than at the caret, as
    // are the search below and the bytes C3 28, which are not valid UTF-8.
    edit->SendScintilla(Base::SCI_INSERTTEXT, uintptr_t(0), "at the start");
    edit->SendScintilla(Base::SCI_SEARCHANCHOR);
    edit->SendScintilla(Base::SCI_SEARCHNEXT, uintptr_t(0), "text");
    edit->SendScintilla(Base::SCI_ADDTEXT, uintptr_t(2), "\xC3\x28");
    // The explicit length of 3 carries the zero byte through, and the recorded text must keep it.
    edit->SendScintilla(Base::SCI_ADDTEXT, uintptr_t(3), "a\0b");
    // A count stops at 255 and a further event takes the rest: 300 becomes 255 + 45, and the 256
    // caret moves below become 255 + 1.
    for (int i = 0; i < 300; ++i)
        edit->SendScintilla(Base::SCI_REPLACESEL, uintptr_t(0), "a");
    for (int i = 0; i < 256; ++i)
        edit->SendScintilla(Base::SCI_CHARLEFT);
    recorder.StopRecording();
    EXPECT_EQ(recorder.Events(),
              (std::vector<TVeskMacroEvent>{PlainEvent(Base::SCI_SEARCHANCHOR),
                                            TextEvent(Base::SCI_ADDTEXT, QStringLiteral("a") + QChar(0) + u'b'),
                                            CharEvent(u'a', 255), CharEvent(u'a', 45),
                                            PlainEvent(Base::SCI_CHARLEFT, 255), PlainEvent(Base::SCI_CHARLEFT)}));
}

// Events set from outside send only what a macro may hold: here the control would turn read-only.
TEST(MacroRecorderTest, PlaysOnlyStorableEventsAndNothingWhileRecording) {
    auto edit = Control(QStringLiteral("a"));
    TVeskMacroRecorder recorder(*edit);
    // Only the last event has an effect: the first is refused, a count of 0 types nothing, and a
    // count of 2 turns "a" into "acc".
    recorder.SetEvents({PlainEvent(Base::SCI_SETREADONLY), CharEvent(u'b', 0), CharEvent(u'c', 2)});
    recorder.Play();
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(edit->text(), QStringLiteral("acc"));

    recorder.StartRecording();
    // Events can still be set during a recording, but Play must then send nothing, so no "d"
    // appears in the text.
    recorder.SetEvents({CharEvent(u'd')});
    recorder.Play();
    EXPECT_EQ(edit->text(), QStringLiteral("acc"));
    EXPECT_EQ(recorder.Events().size(), 1U);
}

} // namespace
} // namespace Vesk
