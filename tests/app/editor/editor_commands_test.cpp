/*
 * Runs the editor's Markdown commands on small texts and compares text, caret and selection
 * afterwards. Small factory functions bind a command's arguments, so that a table row needs only a
 * name, a command and the notation before and after. One parameterized test runs the rows of the
 * five suites and also undoes the change. The plain tests at the end cover commands that must
 * refuse, and the helpers for coordinates, code fences and line ranges on their own.
 */
#include "app/editor/commands/editor_commands.h"
#include "app/editor/commands/insertions.h"
#include "app/editor/commands/snippets.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Vesk;
using namespace Vesk::Testing;

namespace {

// One command on a text in the notation of editor_test_support.h, and what it leaves.
struct TCommandCase {
    const char* Name;
    std::function<void(IEditBuffer&)> Command;
    QString Before;
    QString After;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TCommandCase. A failing case is then reported by its name.
void PrintTo(const TCommandCase& c, std::ostream* os) {
    *os << c.Name;
}

// The lambda copies the pointers, not the characters, and runs long after this call. The arguments
// must therefore outlive it, as string literals do; the same goes for the other factories that
// take text.
std::function<void(IEditBuffer&)> Markup(const char* prefix, const char* suffix) {
    return [=](IEditBuffer& buffer) {
        ToggleInlineMarkup(buffer, QString::fromLatin1(prefix), QString::fromLatin1(suffix));
    };
}
// Level 0 stands for an ordinary paragraph and takes a heading's marker away.
std::function<void(IEditBuffer&)> Heading(int level) {
    return [=](IEditBuffer& buffer) { SetHeadingLevel(buffer, level); };
}
std::function<void(IEditBuffer&)> Prefix(const char* prefix) {
    return [=](IEditBuffer& buffer) { ToggleLinePrefix(buffer, QString::fromLatin1(prefix)); };
}
// Also expects the command to report that it handled the line break. The cases where it must
// answer false have a test of their own below.
std::function<void(IEditBuffer&)> Continue() {
    return [](IEditBuffer& buffer) { EXPECT_TRUE(ContinueList(buffer)); };
}
std::function<void(IEditBuffer&)> CodeBlock(const char* language) {
    return [=](IEditBuffer& buffer) { InsertCodeBlock(buffer, QString::fromLatin1(language)); };
}
std::function<void(IEditBuffer&)> Snippet(const char* text) {
    return [=](IEditBuffer& buffer) { InsertSnippet(buffer, QString::fromUtf8(text)); };
}
std::function<void(IEditBuffer&)> Link(const char* answer) {
    return [=](IEditBuffer& buffer) { EXPECT_TRUE(InsertLink(buffer, QString::fromUtf8(answer))); };
}
std::function<void(IEditBuffer&)> Table(const char* answer) {
    return [=](IEditBuffer& buffer) { InsertTable(buffer, QString::fromLatin1(answer)); };
}
// Uses the snippets that LoadSnippets gives, so the expected texts of the Snippet cases depend on
// that list.
std::function<void(IEditBuffer&)> Expand() {
    return [](IEditBuffer& buffer) { EXPECT_TRUE(ExpandSnippet(buffer, ParseSnippets(LoadSnippets()))); };
}

// The caret and selection marks lie outside Latin-1 or take two bytes in UTF-8, so the notation
// has to be decoded as UTF-8.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

class CommandTest : public testing::TestWithParam<TCommandCase> {};

// Every command changes the text in one undo step, and that step restores text and selection.
TEST_P(CommandTest, GivesTheTextAndUndoesInOneStep) {
    const TCommandCase& c = GetParam();
    TMemoryEditBuffer buffer = BufferOf(c.Before);
    c.Command(buffer);
    EXPECT_EQ(NotationOf(buffer), c.After);
    // Holds even where the text comes out the same, as in ParagraphOnAnEmptyLine. A command that
    // makes several edits has to group them, or the single undo below would stop halfway.
    EXPECT_EQ(buffer.UndoCount(), 1);
    buffer.Undo();
    EXPECT_EQ(NotationOf(buffer), c.Before);
}

// Markup is removed when it stands on both sides, either just outside the selection or just inside
// it; in «x**» only the end has it, so it is wrapped once more. Code spans take a delimiter one
// backtick longer than the longest run inside, so a run of 3 gets 4. A blank is added on both
// sides when the text begins or ends with a backtick, which would otherwise merge with the
// delimiter, and unwrapping removes those blanks again.
INSTANTIATE_TEST_SUITE_P(
    InlineMarkup, CommandTest,
    testing::Values(
        TCommandCase{"BoldWithoutSelection", Markup("**", "**"), U("Größe ‸"), U("Größe **‸**")},
        TCommandCase{"BoldAgainRemovesTheFourAsterisks", Markup("**", "**"), U("Größe **‸**"), U("Größe ‸")},
        TCommandCase{"BoldWrapsTheSelection", Markup("**", "**"), U("😀 «Wort» x"), U("😀 **«Wort»** x")},
        TCommandCase{"BoldUnwrapsAround", Markup("**", "**"), U("😀 **«Wort»** x"), U("😀 «Wort» x")},
        TCommandCase{"BoldUnwrapsInside", Markup("**", "**"), U("😀 «**Wort**» x"), U("😀 «Wort» x")},
        TCommandCase{"ItalicBetweenDoubleAsterisksTakesOneEachSide", Markup("*", "*"), U("ä **«Wort»**"),
                     U("ä *«Wort»*")},
        TCommandCase{"StrikeThroughOverLines", Markup("~~", "~~"), U("ö «a\nb» c"), U("ö ~~«a\nb»~~ c")},
        TCommandCase{"MarkupAtLineStartIsNoUnwrap", Markup("**", "**"), U("«x**»"), U("**«x**»**")},
        TCommandCase{"InlineCode", ToggleInlineCode, U("ä «x»"), U("ä `«x»`")},
        TCommandCase{"InlineCodeAroundOneBacktick", ToggleInlineCode, U("ä «a`b»"), U("ä ``«a`b»``")},
        TCommandCase{"InlineCodeAroundThreeBackticks", ToggleInlineCode, U("ä «a```b»"), U("ä ````«a```b»````")},
        TCommandCase{"InlineCodePadsALeadingBacktick", ToggleInlineCode, U("ä «`»"), U("ä `` «`» ``")},
        TCommandCase{"InlineCodePadsATrailingBacktick", ToggleInlineCode, U("ä «a`»"), U("ä `` «a`» ``")},
        TCommandCase{"InlineCodeUnwrapsPaddedCode", ToggleInlineCode, U("ä `` «`» ``"), U("ä «`»")}),
    [](const auto& info) { return std::string(info.param.Name); });

// A marker is one to six hashes followed by a blank; "#Titel" and seven hashes are plain text and
// get a new marker in front. An existing marker is replaced together with its indentation. The
// caret goes to the start of the first line changed, but for a single line without text, where it
// goes behind the marker.
INSTANTIATE_TEST_SUITE_P(
    Headings, CommandTest,
    testing::Values(TCommandCase{"Level2OnLevel3", Heading(2), U("### Ti‸tel ü"), U("‸## Titel ü")},
                    TCommandCase{"ParagraphOnIndentedHeading", Heading(0), U("  ## Ti‸tel"), U("‸Titel")},
                    TCommandCase{"HashWithoutBlankIsNoHeading", Heading(1), U("#Ti‸tel"), U("‸# #Titel")},
                    TCommandCase{"SevenHashesAreNoHeading", Heading(1), U("####### ‸x"), U("‸# ####### x")},
                    TCommandCase{"SelectionEndingAtLineStartSkipsThatLine", Heading(1),
                                 U("L1\nL2\nLi«ne3\nLine4\n»Line5"), U("L1\nL2\n‸# Line3\n# Line4\nLine5")},
                    // On a line without text the caret goes where the heading's text is typed.
                    TCommandCase{"EmptyText", Heading(3), U("‸"), U("### ‸")},
                    TCommandCase{"EmptyLineAfterText", Heading(3), U("a\n‸\nb"), U("a\n### ‸\nb")},
                    TCommandCase{"MarkerWithoutText", Heading(2), U("#### ‸"), U("## ‸")},
                    TCommandCase{"SeveralEmptyLinesKeepTheRule", Heading(1), U("«\n\n»x"), U("‸# \n# \nx")},
                    TCommandCase{"ParagraphOnAnEmptyLine", Heading(0), U("a\n‸"), U("a\n‸")}),
    [](const auto& info) { return std::string(info.param.Name); });

// A prefix is removed only when the selected lines all carry that kind of marker; otherwise each
// line gets it. List markers replace one another, with "2)" counting as a number like "2.",
// whereas a quote mark is put in front of what is there. So "> a" beside an unquoted line becomes
// "> > a", and undoing the quote by the same command gives the old lines back.
INSTANTIATE_TEST_SUITE_P(
    LinePrefixes, CommandTest,
    testing::Values(TCommandCase{"BulletReplacesNumbers", Prefix("- "), U("«1. eins\nzwei»"), U("‸- eins\n- zwei")},
                    TCommandCase{"NumberedCountsTheLines", Prefix("1. "), U("«- a\n- b\n- c»"), U("‸1. a\n2. b\n3. c")},
                    TCommandCase{"NumberedAgainRemovesTheNumbers", Prefix("1. "), U("«1. a\n2) b\n3. c»"),
                                 U("‸a\nb\nc")},
                    TCommandCase{"BulletAgainRemovesTheMarkers", Prefix("- "), U("«- a\n  - b»"), U("‸a\n  b")},
                    TCommandCase{"TaskOnTickedTask", Prefix("- [ ] "), U("- [x] erle‸digt"), U("‸- [ ] erledigt")},
                    TCommandCase{"TaskOnNumberedLine", Prefix("- [ ] "), U("2) ‸zwei"), U("‸- [ ] zwei")},
                    TCommandCase{"QuoteWrapsABullet", Prefix("> "), U("- Pu‸nkt"), U("‸> - Punkt")},
                    TCommandCase{"QuoteAgainUnwraps", Prefix("> "), U("> - Pu‸nkt"), U("‸- Punkt")},
                    TCommandCase{"BulletKeepsTheTaskBox", Prefix("- "), U("«* [x] fertig\n1. [ ] offen»"),
                                 U("‸- [x] fertig\n- [ ] offen")},
                    TCommandCase{"IndentationStays", Prefix("- "), U("ä\n\t  * ‸a"), U("ä\n‸\t  - a")},
                    TCommandCase{"BlankLinesCountLikeOthers", Prefix("- "), U("«a\n\nb»"), U("‸- a\n- \n- b")},
                    TCommandCase{"PartlyMarkedLinesAllGetIt", Prefix("> "), U("«> a\nb»"), U("‸> > a\n> b")}),
    [](const auto& info) { return std::string(info.param.Name); });

// The new line repeats indentation and marker style, with the number raised by one: "9." is
// followed by "10.". A number too large for an integer cannot be raised, and the count starts
// again at 1. On an item without text the marker is removed and only the indentation stays, which
// is how a list is left.
INSTANTIATE_TEST_SUITE_P(
    ListContinuation, CommandTest,
    testing::Values(TCommandCase{"NumberWithParenthesis", Continue(), U("ä\n  3) drei‸"), U("ä\n  3) drei\n  4) ‸")},
                    TCommandCase{"NumberWithFullStop", Continue(), U("9. neun‸"), U("9. neun\n10. ‸")},
                    TCommandCase{"TickedTaskGetsAnOpenBox", Continue(), U("- [x] fertig‸"), U("- [x] fertig\n- [ ] ‸")},
                    TCommandCase{"Bullet", Continue(), U("  * 😀‸"), U("  * 😀\n  * ‸")},
                    TCommandCase{"NumberPastTheIntegerRange", Continue(), U("99999999999. x‸"),
                                 U("99999999999. x\n1. ‸")},
                    TCommandCase{"EmptyItemEndsTheList", Continue(), U("- a\n  - ‸"), U("- a\n  ‸")},
                    TCommandCase{"EmptyTaskItemEndsTheList", Continue(), U("- [ ] ‸"), U("‸")}),
    [](const auto& info) { return std::string(info.param.Name); });

// Blocks inserted behind text get a blank line first. For the rule this matters most: "---"
// directly under a paragraph line would turn that line into a heading. A fence is made longer than
// one in the selection, four backticks around three, so that the inner one cannot close it. In
// link text backslashes and square brackets are escaped; in the target, blanks and round brackets
// are percent-encoded. Only the first caret marker of a snippet is used, and a second one stays as
// text.
INSTANTIATE_TEST_SUITE_P(
    Insertions, CommandTest,
    testing::Values(
        TCommandCase{"SnippetCaretAtFirstMarker", Snippet("[$CURSOR$](x) $CURSOR$"), U("ä ‸"), U("ä [‸](x) $CURSOR$")},
        TCommandCase{"SnippetWithoutMarker", Snippet("a\r\nb"), U("ä «x» y"), U("ä a\nb‸ y")},
        TCommandCase{"CodeBlockAroundAWordAtLineStart", CodeBlock(" js "), U("«Wort»"), U("```js\nWort\n```\n‸")},
        TCommandCase{"CodeBlockInMidLine", CodeBlock("delphi"), U("ä Text‸"), U("ä Text\n\n```delphi\n‸\n```\n")},
        TCommandCase{"CodeBlockAroundAFence", CodeBlock(""), U("«```\nx\n```»"), U("````\n```\nx\n```\n````\n‸")},
        TCommandCase{"RuleAfterAParagraphLineGetsABlankLine", InsertHorizontalRule, U("Absatz‸"),
                     U("Absatz\n\n---\n‸")},
        TCommandCase{"RuleOnAnEmptyLine", InsertHorizontalRule, U("Absatz\n‸"), U("Absatz\n\n---\n‸")},
        TCommandCase{"LinkEscapesItsText", Link("https://a b/(c)"), U("ü «ein]Text»"),
                     U("ü [ein\\]Text](https://a%20b/%28c%29)‸")},
        TCommandCase{"LinkEscapesBackslashesAndBrackets", Link("x"), U("«a\\b[c]»"), U("[a\\\\b\\[c\\]](x)‸")},
        TCommandCase{"LinkWithoutSelection", Link("x.md"), U("ä ‸"), U("ä [Text](x.md)‸")},
        TCommandCase{"Table", Table("2X3"), U("‸"),
                     U("| Spalte 1 | Spalte 2 |\n| --- | --- |\n| ‸ |  |\n|  |  |\n|  |  |\n")},
        TCommandCase{"TableInMidLine", Table("1x1"), U("ä‸"), U("ä\n\n| Spalte 1 |\n| --- |\n| ‸ |\n")},
        TCommandCase{"SnippetHeading", Expand(), U("ä h2‸"), U("ä ## ‸")},
        TCommandCase{"SnippetIndentsItsLines", Expand(), U("- x\n  code‸"), U("- x\n  ```\n  ‸\n  ```")},
        TCommandCase{"SnippetWithoutCaretMark", Expand(), U("mermaid‸"),
                     U("```mermaid\nflowchart TD\n  A --> B\n```‸")},
        TCommandCase{"SnippetByUniquePrefix", Expand(), U("ä li‸"), U("ä [‸](https://)")}),
    [](const auto& info) { return std::string(info.param.Name); });

// Commands that must leave the text alone, with no undo step.
TEST(CommandTest, ListContinuationLeavesOrdinaryLineBreaks) {
    // In order: a caret before the end of the line, a selection, an item inside a code fence,
    // three rules that merely look like list items, plain text and an empty line. For these the
    // caller is left to make its usual line break.
    for (const char* before : {"- a‸b", "- «ab»", "```\n- a‸", "- - -‸", "* * *‸", "  -  -  -‸", "Text‸", "‸"}) {
        TMemoryEditBuffer buffer = BufferOf(U(before));
        EXPECT_FALSE(ContinueList(buffer)) << before;
        EXPECT_EQ(NotationOf(buffer), U(before));
        EXPECT_EQ(buffer.UndoCount(), 0) << before;
    }
}

TEST(CommandTest, BlankLinkAnswersAndUnknownSnippetsInsertNothing) {
    TMemoryEditBuffer buffer = BufferOf(U("«ä»"));
    EXPECT_FALSE(InsertLink(buffer, U("   ")));
    TMemoryEditBuffer snippet = BufferOf(U("xyz‸"));
    EXPECT_FALSE(ExpandSnippet(snippet, ParseSnippets(LoadSnippets())));
    // "h" starts h1, h2 and h3: no unique choice.
    TMemoryEditBuffer ambiguous = BufferOf(U("h‸"));
    EXPECT_FALSE(ExpandSnippet(ambiguous, ParseSnippets(LoadSnippets())));
    // Counts cannot be negative, so a sum of zero means that none of the three buffers recorded a
    // step.
    EXPECT_EQ(buffer.UndoCount() + snippet.UndoCount() + ambiguous.UndoCount(), 0);
}

TEST(CommandTest, AdvanceCoordCountsUtf16UnitsAndEachLineBreakOnce) {
    // A coordinate is column first, then line. The umlaut is one unit and the emoji two, which
    // moves column 3 to 6.
    EXPECT_EQ(AdvanceCoord({3, 2}, U("ä😀")), (TBufferCoord{6, 2}));
    EXPECT_EQ(AdvanceCoord({3, 2}, U("a\r\nb\rc\nde")), (TBufferCoord{3, 5}));
    EXPECT_EQ(AdvanceCoord({3, 2}, U("\n\r")), (TBufferCoord{1, 4}));
}

TEST(CommandTest, CaretInCodeFenceFollowsOpeningAndClosingRules) {
    struct TCase {
        const char* Text;
        bool Inside;
    } cases[] = {
        {"```js\n‸", true},         {"~~~\n```\n‸", true},  // backticks do not close a tilde fence
        {"~~~\n~~~ \t\n‸", false},                          // blanks after the closing run are fine
        {"~~~\n~~~x\n‸", true},     {"````\n```\n‸", true}, // shorter than the opening run
        {"```\n````\n‸", false},    {"``` a`b\n‸", false},  // a backtick in the info string: no fence
        {"    ```\n‸", false},                              // four spaces: indented code, not a fence
        {"```\n‸```", true},                                // only the lines above the caret count
        {"```\n```\n~~~\n‸", true},
    };
    // The check needs only the buffer, since the caret mark in the text sets the position.
    for (const TCase& c : cases)
        EXPECT_EQ(CaretInCodeFence(BufferOf(U(c.Text))), c.Inside) << c.Text;
}

TEST(CommandTest, SelectedLineRangeClampsAndSkipsAnEndAtLineStart) {
    struct TCase {
        const char* Text;
        int First, Last;
    } cases[] = {{"a\n«b\n»c", 2, 2}, {"a\n«b\nc»", 2, 3}, {"«a»", 1, 1}, {"a\nb‸", 2, 2}, {"«\n»", 1, 1}};
    for (const TCase& c : cases) {
        int first = 0, last = 0;
        GetSelectedLineRange(BufferOf(U(c.Text)), first, last);
        EXPECT_EQ(first, c.First) << c.Text;
        EXPECT_EQ(last, c.Last) << c.Text;
    }
}

} // namespace
