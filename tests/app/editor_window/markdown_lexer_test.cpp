#include "app/editor/window/markdown_lexer.h"
#include "source_edit_fixture.h"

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

} // namespace
} // namespace Vesk
