#include "source_edit_fixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

namespace Vesk {
namespace {

class SourceEditTest : public TSourceEditFixture {};

// Assistive technology counts UTF-16 units, as QString does: a character outside the Basic Multilingual
// Plane is two of them.
TEST_F(SourceEditTest, AssistiveTechnologyReadsTheTextInUtf16Offsets) {
    const QString text = QStringLiteral("ä\U0001F600 eins\nzwei \U0001F600drei\n");
    Edit().setText(text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&Edit());
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* reader = accessible->textInterface();
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(accessible->editableTextInterface(), nullptr);
    EXPECT_EQ(reader->characterCount(), text.size());
    EXPECT_EQ(reader->text(0, int(text.size())), text);
    const int drei = int(text.indexOf(QStringLiteral("drei")));
    EXPECT_EQ(reader->text(drei - 2, drei + 4), QStringLiteral("\U0001F600drei"));

    Edit().SendScintilla(QsciScintillaBase::SCI_GOTOPOS, long(Edit().Bytes(0, 30).indexOf("drei")));
    EXPECT_EQ(reader->cursorPosition(), drei);
    int start = -1, end = -1;
    EXPECT_EQ(reader->textAtOffset(drei, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("zwei \U0001F600drei\n"));
    EXPECT_EQ(start, text.indexOf(u'z'));
    EXPECT_EQ(reader->textAtOffset(drei + 1, QAccessible::WordBoundary, &start, &end), QStringLiteral("drei"));
    EXPECT_EQ(reader->textBeforeOffset(drei, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("ä\U0001F600 eins\n"));

    reader->setSelection(0, 1, 3);
    EXPECT_EQ(Edit().selectedText(), QStringLiteral("\U0001F600"));
    reader->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);

    accessible->editableTextInterface()->insertText(drei, QStringLiteral("\U0001F601"));
    EXPECT_EQ(Edit().text(), QString(text).insert(drei, QStringLiteral("\U0001F601")));
}

// The control tells of coming changes only; the window hears of each change once it is made, whether
// typed, undone or made by a message.
TEST_F(SourceEditTest, TheWindowHearsOfEveryChange) {
    QSignalSpy changed(&Edit(), &QsciScintilla::textChanged);
    QSignalSpy lines(&Edit(), &QsciScintilla::linesChanged);
    QString seen;
    QObject::connect(&Edit(), &QsciScintilla::textChanged, [&] { seen = Edit().text(); });

    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&Edit(), &press);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(seen, QStringLiteral("a")) << "told after the change is made";
    EXPECT_EQ(lines.count(), 0);

    Edit().SendScintilla(QsciScintillaBase::SCI_REPLACESEL, uintptr_t(0), "\nb\nc");
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(seen, QStringLiteral("a\nb\nc"));
    EXPECT_EQ(lines.count(), 1);

    Edit().undo();
    Edit().FlushTextChange();
    EXPECT_EQ(seen, QStringLiteral("a"));
    EXPECT_EQ(lines.count(), 2);
    Edit().FlushTextChange();
    EXPECT_EQ(changed.count(), 3) << "nothing new to tell";
}

// Each opener typed adds its closer and each closer typed steps over the one added for it, at any depth:
// the text comes out as typed.
TEST_F(SourceEditTest, AutoClosedPairsNestAndComeOutAsTyped) {
    for (const QString& typed : {QStringLiteral("[Text](bild.png \"Titel\")"), QStringLiteral("{\"a\": 1}"),
                                 QStringLiteral("(siehe [Link](x))"), QStringLiteral("f(a, \"b\")"),
                                 QStringLiteral("[[Wiki]]"), QStringLiteral("{{x}}"), QStringLiteral("(([{'q'}]))")}) {
        Edit().clear();
        QTest::keyClicks(&Edit(), typed);
        EXPECT_EQ(Edit().text(), typed);
    }

    Edit().clear();
    QTest::keyClicks(&Edit(), QStringLiteral("(siehe [Link"));
    EXPECT_EQ(Edit().text(), QStringLiteral("(siehe [Link])")) << "the closers wait after the caret";
    Edit().SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
    QTest::keyClicks(&Edit(), QStringLiteral("ab "));
    Edit().SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    Edit().SendScintilla(QsciScintillaBase::SCI_CHARLEFT);
    Edit().SendScintilla(QsciScintillaBase::SCI_CHARLEFT);
    QTest::keyClicks(&Edit(), QStringLiteral("])"));
    EXPECT_EQ(Edit().text(), QStringLiteral("ab (siehe [Link])")) << "kept in step with text typed before them";
}

// Backspace on an opener takes the closer the editor added for it along, while the caret has stayed inside the
// pair or the two stand side by side; a closer the user typed, or one of a pair the caret has left with text
// between, stays. Keys: ⌫ Backspace, ← Left, ⇲ End; one Undo brings both back.
TEST_F(SourceEditTest, BackspaceOnAnAutoClosedOpenerTakesItsCloserAlong) {
    const struct {
        const char* Keys;
        const char* Text;
    } cases[] = {
        {"f(⌫x", "fx"},     {"\"⌫", ""},   {"a [b←⌫Z", "a Zb"}, {"{[(⌫⌫x", "{x}"},    {"f(⇲←⌫", "f"},
        {"f(x⇲←←⌫", "fx)"}, {"()←⌫", ")"}, {"(a)⌫", "(a"},      {"x(y\n⌫⌫z", "x(z)"},
    };
    for (const auto& c : cases) {
        Edit().clear();
        for (const QChar key : QString::fromUtf8(c.Keys)) {
            if (key == u'⌫')
                QTest::keyClick(&Edit(), Qt::Key_Backspace);
            else if (key == u'←')
                QTest::keyClick(&Edit(), Qt::Key_Left);
            else if (key == u'⇲')
                QTest::keyClick(&Edit(), Qt::Key_End);
            else if (key == u'\n')
                QTest::keyClick(&Edit(), Qt::Key_Return);
            else
                QTest::keyClicks(&Edit(), QString(key));
        }
        EXPECT_EQ(Edit().text(), QString::fromUtf8(c.Text)) << c.Keys;
    }

    Edit().clear();
    QTest::keyClicks(&Edit(), QStringLiteral("a [b"));
    QTest::keyClick(&Edit(), Qt::Key_Left);
    QTest::keyClick(&Edit(), Qt::Key_Backspace);
    Edit().undo();
    EXPECT_EQ(Edit().text(), QStringLiteral("a [b]"));
}

// Characters outside the Basic Multilingual Plane are two UTF-16 units; each way text arrives keeps them.
TEST_F(SourceEditTest, CharactersOutsideTheBasicPlaneArriveFromKeysInputMethodsAndTheClipboard) {
    const QString emoji = QStringLiteral("\U0001F600");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, emoji);
    QCoreApplication::sendEvent(&Edit(), &press);
    EXPECT_EQ(Edit().text(), emoji) << "typed";

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\U0001F680 \U00020BB7"));
    QCoreApplication::sendEvent(&Edit(), &commit);
    EXPECT_EQ(Edit().text(), emoji + QStringLiteral("\U0001F680 \U00020BB7")) << "from an input method";

    QGuiApplication::clipboard()->setText(QStringLiteral("\U0001F44D"));
    Edit().paste();
    EXPECT_EQ(Edit().text(), emoji + QStringLiteral("\U0001F680 \U00020BB7\U0001F44D")) << "pasted";

    Edit().setText(QStringLiteral("ab"));
    Edit().setOverwriteMode(true);
    QCoreApplication::sendEvent(&Edit(), &press);
    EXPECT_EQ(Edit().text(), emoji + QStringLiteral("b")) << "typed over the next character";

    Edit().setReadOnly(true);
    QCoreApplication::sendEvent(&Edit(), &press);
    EXPECT_EQ(Edit().text(), emoji + QStringLiteral("b")) << "nothing typed into a read-only source";
}

// Lines changed since the save point are marked; reaching the save point again, by saving or by undoing,
// leaves none marked.
TEST_F(SourceEditTest, ChangedLinesAreMarkedUntilTheSavePoint) {
    Edit().setText(QStringLiteral("a\nb\nc\nd\n"));
    Edit().setModified(false);
    EXPECT_EQ(MarkedLines(Edit()), std::vector<int>{});

    Edit().SendScintilla(QsciScintillaBase::SCI_GOTOLINE, 1);
    QTest::keyClicks(&Edit(), QStringLiteral("bb"));
    EXPECT_EQ(MarkedLines(Edit()), std::vector<int>{1});
    Edit().SendScintilla(QsciScintillaBase::SCI_GOTOLINE, 3);
    Edit().SendScintilla(QsciScintillaBase::SCI_REPLACESEL, uintptr_t(0), "x\ny\n");
    Edit().FlushTextChange();
    EXPECT_EQ(MarkedLines(Edit()), (std::vector<int>{1, 3, 4})) << "the line after the inserted ones is as it was";

    Edit().setModified(false);
    EXPECT_EQ(MarkedLines(Edit()), std::vector<int>{}) << "saved";
    QTest::keyClicks(&Edit(), QStringLiteral("z"));
    Edit().SendScintilla(QsciScintillaBase::SCI_GOTOLINE, 0);
    QTest::keyClick(&Edit(), Qt::Key_Delete);
    EXPECT_EQ(MarkedLines(Edit()), (std::vector<int>{0, 5}));
    Edit().undo();
    Edit().undo();
    EXPECT_EQ(MarkedLines(Edit()), std::vector<int>{}) << "undone to the save point";
    Edit().redo();
    Edit().FlushTextChange();
    EXPECT_EQ(MarkedLines(Edit()), std::vector<int>{5});
}

// With word wrap, Ctrl+End right after a text is loaded lands at the end and shows it without first wrapping
// every line above (which the control otherwise does at once, seconds in a large file); a recorded macro
// still gets the command.
TEST_F(SourceEditTest, CtrlEndWithWordWrapShowsTheEndWithoutWrappingTheLinesAbove) {
    Edit().resize(300, 200);
    Edit().setWrapMode(QsciScintilla::WrapWord);
    Edit().show();
    QString text;
    for (int line = 0; line < 2000; ++line)
        text += QStringLiteral("word ").repeated(40) + u'\n';
    Edit().setText(text + QStringLiteral("end"));
    QList<unsigned> recorded;
    QObject::connect(&Edit(), &QsciScintillaBase::SCN_MACRORECORD, &Edit(),
                     [&](unsigned message, unsigned long, void*) { recorded << message; });
    Edit().SendScintilla(QsciScintillaBase::SCI_STARTRECORD);
    const long length = Edit().SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long last = Edit().lines() - 1;
    const auto display = [&](long line) {
        return Edit().SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, line);
    };
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        Edit().SendScintilla(QsciScintillaBase::SCI_SETSEL, 5, 5);
        QTest::keyClick(&Edit(), Qt::Key_End, modifiers);
        EXPECT_EQ(Edit().SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), length);
        EXPECT_EQ(Edit().SendScintilla(QsciScintillaBase::SCI_GETANCHOR), modifiers & Qt::ShiftModifier ? 5 : length);
        const long top = Edit().SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        EXPECT_LE(top, display(last));
        EXPECT_LT(display(last), top + Edit().SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN))
            << "the end is shown";
        EXPECT_LT(display(last - 100), 2 * (last - 100)) << "the lines above are wrapped later";
    }
    Edit().SendScintilla(QsciScintillaBase::SCI_STOPRECORD);
    EXPECT_EQ(recorded,
              (QList<unsigned>{QsciScintillaBase::SCI_DOCUMENTEND, QsciScintillaBase::SCI_DOCUMENTENDEXTEND}));
}

} // namespace
} // namespace Vesk
