#include "app/editor/commands/editor_commands.h"
#include "app/editor/window/markdown_lexer.h"
#include "app/editor/window/scintilla_edit_buffer.h"
#include "source_edit_fixture.h"

#include <QTest>

namespace Vesk {
namespace {

// The lexer, counting the ranges the control asks it to style.
class TCountingLexer : public TVeskMarkdownLexer {
public:
    using TVeskMarkdownLexer::TVeskMarkdownLexer;
    void styleText(int start, int end) override {
        ++Requests;
        TVeskMarkdownLexer::styleText(start, end);
    }
    int Requests = 0;
};

class MarkdownLexerTest : public TSourceEditFixture {
protected:
    void SetUp() override {
        TSourceEditFixture::SetUp();
        FLexer = new TCountingLexer(FEdit.get());
        Edit().setLexer(FLexer);
    }
    // The style at a byte position once the text is coloured, from where the control's styling ended.
    int StyleAt(long position) {
        Edit().SendScintilla(QsciScintillaBase::SCI_COLOURISE,
                             Edit().SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED), -1);
        return int(Edit().SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position));
    }
    long LineStart(int line) const { return Edit().SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line); }

    TCountingLexer* FLexer = nullptr;
};

TEST_F(MarkdownLexerTest, TokensGetTheirStylesByUtf8Position) {
    Edit().setText(QStringLiteral("# Überschrift\nä **fett** text"));
    const int heading = TVeskMarkdownLexer::StyleOfTokenKind(TtkTokenKind::tkHeader);
    const int emphasis = TVeskMarkdownLexer::StyleOfTokenKind(TtkTokenKind::tkEmphasis);
    EXPECT_NE(heading, 0);
    EXPECT_EQ(StyleAt(0), heading);
    EXPECT_EQ(StyleAt(LineStart(1)), 0) << "plain text";
    // "ä " is three bytes: the emphasis starts at the fourth.
    EXPECT_EQ(StyleAt(LineStart(1) + 3), emphasis);
    EXPECT_EQ(StyleAt(LineStart(1) + 12), 0);
}

// Every styling call makes the control lay out its lines again (with word wrap, all of them): a range is
// styled in one call however many tokens it holds.
TEST_F(MarkdownLexerTest, ARangeIsStyledInOneCall) {
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Zeile \U0001F600 **fett** und `code`, *kursiv* ~~weg~~ &amp; <b>tag</b>\r\n");
    Edit().setEolMode(QsciScintilla::EolWindows);
    Edit().setText(text);
    const int calls = FLexer->StylingCallCount();
    const int requests = FLexer->Requests;
    StyleAt(0);
    ASSERT_GT(FLexer->Requests, requests);
    EXPECT_EQ(FLexer->StylingCallCount() - calls, FLexer->Requests - requests);

    // The styles land on the right bytes after a character of four bytes and two UTF-16 units.
    const long line = LineStart(150);
    EXPECT_EQ(StyleAt(line + 10), 0) << "the blank after the emoji";
    EXPECT_EQ(StyleAt(line + 11), TVeskMarkdownLexer::StyleOfTokenKind(TtkTokenKind::tkEmphasis));
    EXPECT_EQ(StyleAt(line + 19), 0);
    const long code = line + QByteArray("Zeile \xF0\x9F\x98\x80 **fett** und ").size();
    EXPECT_EQ(StyleAt(code), TVeskMarkdownLexer::StyleOfTokenKind(TtkTokenKind::tkCode));
    EXPECT_EQ(StyleAt(LineStart(151) - 1), 0) << "the line break";
}

TEST_F(MarkdownLexerTest, AFenceOpenedAboveRecoloursTheLinesBelow) {
    Edit().setText(QStringLiteral("intro\n# not a heading\n```\nafter"));
    const int code = TVeskMarkdownLexer::StyleOfTokenKind(TtkTokenKind::tkCode);
    const int heading = TVeskMarkdownLexer::StyleOfTokenKind(TtkTokenKind::tkHeader);
    EXPECT_EQ(StyleAt(LineStart(1)), heading);

    Edit().insertAt(QStringLiteral("```\n"), 0, 0);
    EXPECT_EQ(StyleAt(LineStart(2)), code) << "inside the fence now";
    EXPECT_NE(StyleAt(LineStart(4)), code) << "after the closing fence";

    // Styling restarts at the changed line from the state kept at the line above.
    Edit().setSelection(3, 0, 3, 3);
    Edit().replaceSelectedText(QStringLiteral("still code"));
    EXPECT_EQ(StyleAt(LineStart(4)), code);
}

// Lines that carry every state across line ends: fences of both kinds and lengths, comments, tags open over
// lines with quoted values, and "<" in code spans, headings and quotes.
const char* const StatesBlock = "# Heading with <b>tag</b>\n"
                                "Text *em* and `code <x>` and <span class=\"a\n"
                                "b\" title='c\n"
                                "d' data=e>in</span> &amp; &nope; https://example.org/(x)).\n"
                                "<!-- a comment\n"
                                "still --> after <i\n"
                                ">closed\n"
                                "```js\n"
                                "code <not a tag>\n"
                                "~~~\n"
                                "`` not closing\n"
                                "```\n"
                                "~~~~\n"
                                "tilde ```\n"
                                "~~~ not closing\n"
                                "~~~~~\n"
                                "    indented <code\n"
                                "- item <a href=x\n"
                                "  >text</a>\n"
                                "> quote <q\n"
                                "===\n"
                                "<!-- one line --> and `tick` ~~del~~ [[wiki]]\n"
                                "\xC3\x9Cml\xC3\xA4ut <b a=\"\xC3\xBC\n"
                                "\">x</b>\n"
                                "```` \n"
                                "plain\n"
                                "````\n";

// The text of the block repeated, with the control's line breaks.
QString StatesText(int repeats, const QString& lineBreak) {
    return QString::fromUtf8(StatesBlock).repeated(repeats).replace(u'\n', lineBreak) + QStringLiteral("end");
}

// Every byte's style, coloured a thousand lines at a time: ranges too short to defer any line.
QByteArray StylesInSteps(QsciScintilla& edit) {
    const long lines = edit.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    for (long line = 0; line < lines; line += 1000)
        edit.SendScintilla(QsciScintillaBase::SCI_COLOURISE, edit.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED),
                           edit.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, std::min(line + 1000, lines)));
    edit.SendScintilla(QsciScintillaBase::SCI_COLOURISE, edit.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED), -1);
    QByteArray styles;
    for (long position = 0, length = edit.SendScintilla(QsciScintillaBase::SCI_GETLENGTH); position < length;
         ++position)
        styles += char(edit.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position));
    return styles;
}

QByteArray StylesOfLines(QsciScintilla& edit, long first, long last) {
    QByteArray styles;
    for (long position = edit.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, first),
              end = edit.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, last + 1);
         position < end; ++position)
        styles += char(edit.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position));
    return styles;
}

// Ctrl+End with word wrap right after a large text is set colours the lines on screen only; the lines above
// take the colours they would have had before they are painted and while the window is idle, also after
// an edit among them; Enter's fence state holds for them all along. With LF and with CR LF line breaks.
TEST_F(MarkdownLexerTest, AJumpToTheEndColoursTheLinesAboveLater) {
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        const QString text = StatesText(500, crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        TVeskSourceEdit reference;
        reference.setUtf8(true);
        auto* referenceLexer = new TVeskMarkdownLexer(&reference);
        reference.setLexer(referenceLexer);
        reference.setText(text);
        const QByteArray expected = StylesInSteps(reference);

        Edit().setEolMode(crlf ? QsciScintilla::EolWindows : QsciScintilla::EolUnix);
        Edit().resize(300, 200);
        Edit().setWrapMode(QsciScintilla::WrapWord);
        Edit().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit()));
        Edit().setText(text);
        Edit().viewport()->repaint();
        const qint64 coloured = FLexer->ColouredLineCount();
        QTest::keyClick(&Edit(), Qt::Key_End, Qt::ControlModifier);
        const long lines = Edit().lines();
        EXPECT_LT(FLexer->ColouredLineCount() - coloured, 200) << "of " << lines << " lines";
        EXPECT_GT(FLexer->DeferredLineCount(), lines - 200);
        const long top = Edit().SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE,
                                              Edit().SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
        EXPECT_GT(top, lines - 20);
        EXPECT_EQ(StylesOfLines(Edit(), top, lines - 1), StylesOfLines(reference, top, lines - 1));

        // The middle shown before the window was idle.
        const long middle = lines / 2;
        Edit().SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE,
                             Edit().SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, middle));
        Edit().viewport()->repaint();
        EXPECT_EQ(StylesOfLines(Edit(), middle, middle + 5), StylesOfLines(reference, middle, middle + 5));
        TQsciEditBuffer buffer(Edit()), referenceBuffer(reference);
        for (const int line : {1, 9, 10, 12, 14, 17, 8000, 8009, 8011, 8017})
            EXPECT_EQ(buffer.InCodeFence(line), referenceBuffer.InCodeFence(line)) << line;

        while (FLexer->DeferredLineCount() > 0)
            QCoreApplication::processEvents();
        EXPECT_EQ(StylesInSteps(Edit()), expected);

        // Half the lines still to be coloured replaced by a fence opening.
        Edit().setText(text);
        Edit().viewport()->repaint();
        QTest::keyClick(&Edit(), Qt::Key_End, Qt::ControlModifier);
        for (QsciScintilla* edit : {static_cast<QsciScintilla*>(&Edit()), static_cast<QsciScintilla*>(&reference)}) {
            edit->setSelection(int(middle), 0, int(lines - 100), 0);
            edit->replaceSelectedText(QStringLiteral("~~~\n"));
        }
        while (FLexer->DeferredLineCount() > 0)
            QCoreApplication::processEvents();
        EXPECT_EQ(StylesInSteps(Edit()), StylesInSteps(reference));
        reference.setLexer(nullptr);
    }
}

// An edit buffer that counts the lines read through it.
class TCountingBuffer : public IEditBuffer {
public:
    explicit TCountingBuffer(IEditBuffer& inner) : FInner(inner) {}
    int LineCount() const override { return FInner.LineCount(); }
    QString Line(int line) const override {
        ++LinesRead;
        return FInner.Line(line);
    }
    QString Text() const override { return FInner.Text(); }
    TBufferCoord CaretXY() const override { return FInner.CaretXY(); }
    void SetCaretXY(const TBufferCoord& caret) override { FInner.SetCaretXY(caret); }
    TBufferCoord BlockBegin() const override { return FInner.BlockBegin(); }
    TBufferCoord BlockEnd() const override { return FInner.BlockEnd(); }
    void SetSelection(const TBufferCoord& anchor, const TBufferCoord& caret) override {
        FInner.SetSelection(anchor, caret);
    }
    QString SelText() const override { return FInner.SelText(); }
    void SetSelText(const QString& text) override { FInner.SetSelText(text); }
    void BeginUndoBlock() override { FInner.BeginUndoBlock(); }
    void EndUndoBlock() override { FInner.EndUndoBlock(); }
    bool InCodeFence(int line) const override { return FInner.InCodeFence(line); }

    mutable int LinesRead = 0;

private:
    IEditBuffer& FInner;
};

// The control keeps the fence state of every coloured line: it agrees with the walk over the lines above,
// also after an edit above, and Enter reads no line but the caret's.
TEST_F(MarkdownLexerTest, TheFenceStateOfEachLineIsKeptForEnter) {
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("- a\n```js\n- b\n~~~\n``` \t\n- c\n``` x`y\n- d\n~~~\n````\n~~~\n- e\n");
    text += QStringLiteral("- last");
    Edit().setText(text);
    TQsciEditBuffer buffer(Edit());
    const auto agree = [&] {
        const TMemoryEditBuffer walked(buffer.Text());
        for (int line = 1; line <= buffer.LineCount(); line += 7)
            if (buffer.InCodeFence(line) != walked.InCodeFence(line))
                return line;
        return 0;
    };
    EXPECT_EQ(agree(), 0);

    buffer.SetCaretXY({1, 1});
    buffer.SetSelText(QStringLiteral("~~~\n"));
    EXPECT_EQ(agree(), 0) << "a fence opened at the top";
    EXPECT_TRUE(buffer.InCodeFence(buffer.LineCount()));
    buffer.SetSelection({1, 1}, {1, 2});
    buffer.SetSelText(QString());
    EXPECT_FALSE(buffer.InCodeFence(buffer.LineCount()));

    TCountingBuffer counting(buffer);
    counting.SetCaretXY({7, buffer.LineCount()});
    EXPECT_TRUE(ContinueList(counting));
    EXPECT_EQ(counting.LinesRead, 1);
    EXPECT_EQ(buffer.Line(buffer.LineCount()), QStringLiteral("- "));
}

} // namespace
} // namespace Vesk
