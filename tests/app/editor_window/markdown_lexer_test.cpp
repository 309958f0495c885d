#include "app/editor/window/markdown_lexer.h"
#include "app/editor/window/source_edit.h"
#include "tests/support/test_application.h"

#include <gtest/gtest.h>
#include <memory>

namespace Vesk {
namespace {

class MarkdownLexerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Lumora::Testing::EnsureApplication();
        FEdit = std::make_unique<TVeskSourceEdit>();
        Edit().setUtf8(true);
        Edit().setEolMode(QsciScintilla::EolUnix);
        Edit().setLexer(new TVeskMarkdownLexer(FEdit.get()));
    }
    // The style at a byte position once the text is coloured, from where the control's styling ended.
    int StyleAt(long position) {
        Edit().SendScintilla(QsciScintillaBase::SCI_COLOURISE,
                             Edit().SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED), -1);
        return int(Edit().SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position));
    }
    TVeskSourceEdit& Edit() const { return *FEdit; }
    long LineStart(int line) const { return Edit().SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line); }

    std::unique_ptr<TVeskSourceEdit> FEdit;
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
