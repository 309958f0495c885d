/*
 * Checks how Markdown source is split into coloured tokens, and the state each line hands to the
 * next. Colouring feeds lines through one TSynMarkdownSyn and writes the tokens as short strings,
 * which the table compares. Other tests set the tokenizer against a second source of truth on
 * random lines: the regular expressions from MarkdownSourcePattern, or RangeAfterLine, which works
 * out the state from the bytes. The rest covers the growth of work with line length, the packing
 * of the state and odd input.
 */
#include "app/editor/commands/edit_buffer.h"
#include "app/editor/source/markdown_source_colouring.h"
#include "tests/support/qt_printers.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <random>

using namespace Vesk;

namespace {

// The numeric value of the kind picks the letter, so the string must keep the order of the enum.
// Its fourteen letters cover the values 0 to 13; a kind added in the middle shifts the letters
// after it.
char KindLetter(TtkTokenKind kind) {
    return "?QCDERHNVMTLIS"[int(kind)];
}

// The tokens of each line other than plain text, as kind letter and text ("H[# Titel]"), then "/state:length"
// when the line ends in a state other than normal text.
QStringList Colouring(const QStringList& lines) {
    TSynMarkdownSyn syntax;
    syntax.ResetRange();
    // The range goes into each call as the state before the line and comes back as the state after
    // it. It must therefore live outside the loop, or a fence or comment would end with its first
    // line.
    uint32_t range = syntax.GetRange();
    QStringList out;
    for (const QString& line : lines) {
        QStringList parts;
        for (const TMarkdownSourceToken& token : TokenizeMarkdownLine(syntax, line, range))
            if (token.Kind != TtkTokenKind::tkUnknown)
                parts << QString(QLatin1Char(KindLetter(token.Kind))) + u'[' + line.mid(token.Start, token.Length) +
                             u']';
        const TRangeInfo end = TRangeInfo::FromValue(range);
        if (end.State != 0)
            parts << QStringLiteral("/%1:%2").arg(end.State).arg(end.Length);
        // Added also when the line has no parts, so the result keeps one entry for each line and
        // the indexes match those of the input.
        out << parts.join(u' ');
    }
    return out;
}

struct TColouringCase {
    const char* Name;
    QStringList Lines;
    // One string for each entry of Lines, in the form Colouring writes; an empty one stands for a
    // line of plain text that ends in the normal state.
    QStringList Expected;
};

void PrintTo(const TColouringCase& c, std::ostream* os) {
    *os << c.Name;
}

class ColouringTest : public testing::TestWithParam<TColouringCase> {};

TEST_P(ColouringTest, ColoursLineByLine) {
    EXPECT_EQ(Colouring(GetParam().Lines), GetParam().Expected);
}

QStringList L(std::initializer_list<const char*> lines) {
    QStringList list;
    for (const char* line : lines)
        list << QString::fromUtf8(line);
    return list;
}

// In the states written after the slash, 1 is a fence of backticks and 8 one of tildes, both with
// the length of the opening run; 2 is an open double-quoted value, 3 an open tag and 6 an open
// comment, all with length 0. In TildeFence, "~~~~" opens with /8:4, "```" has the wrong
// character, "~~~" is too short, and "~~~~~" closes, so the "x" after it is plain text.
INSTANTIATE_TEST_SUITE_P(
    Lines, ColouringTest,
    testing::Values(
        TColouringCase{"AtxHeadings", L({"# Wort", "#Wort", "####### x", "###### ü"}),
                       L({"H[# Wort]", "", "", "H[###### ü]"})},
        TColouringCase{"Quotes", L({">", "  > Zitat", ">x"}), L({"", "Q[  > Zitat]", "Q[>x]"})},
        TColouringCase{"ListMarkersThenInline", L({"1. eins *a*", "1) eins", "    - Punkt", "    Code", "\tCode"}),
                       L({"I[1.] E[*a*]", "", "I[    -]", "C[    Code]", "C[\tCode]"})},
        TColouringCase{"SetextUnderlines", L({"---", "===", "- - -", "-", "  ==  "}),
                       L({"H[---]", "H[===]", "I[-]", "H[-]", "H[  ==  ]"})},
        TColouringCase{"BacktickFence", L({"```delphi x", "~~~", "``", "``` ", "````", "*a*"}),
                       L({"C[```delphi x] /1:3", "C[~~~] /1:3", "C[``] /1:3", "C[``` ] /1:3", "C[````]", "E[*a*]"})},
        TColouringCase{"TildeFence", L({"~~~~", "```", "~~~", "~~~~~", "x"}),
                       L({"C[~~~~] /8:4", "C[```] /8:4", "C[~~~] /8:4", "C[~~~~~]", ""})},
        TColouringCase{"CharacterReferences", L({"&amp; &#169; &foo; &AMP; &#x1F600; &#12345678;"}),
                       L({"R[&amp;] R[&#169;] R[&AMP;] R[&#x1F600;]"})},
        TColouringCase{"Links",
                       L({"[a](b) [[Wiki Seite]] [[]]", "(https://x.org/a_(b)) http://y.de/p)) http://z.de/q)."}),
                       L({"L[[[Wiki Seite]]]", "L[https://x.org/a_(b)] L[http://y.de/p] L[http://z.de/q).]"})},
        TColouringCase{"EmphasisCodeAndStrikethrough",
                       L({"*a* **b** ***c*** _d_ __e__ `f` ~~g~~ ~h~", "snake_case_name **x* a_b_"}),
                       L({"E[*a*] E[**b**] E[***c***] E[_d_] E[__e__] C[`f`] D[~~g~~] D[~h~]", "E[*x*]"})},
        TColouringCase{"UnderscoreEmphasisEndsBeforeANonWordCharacter", L({"_a_b_ _c__ x", "(__d__)"}),
                       L({"E[_a_b_] E[_c__]", "E[__d__]"})},
        TColouringCase{"TagWithAttribute", L({"<div class=\"note\" id='x'>Text</div>"}),
                       L({"T[div] N[class] V[\"] V[note\"] N[id] V['] V[x'] T[/div]"})},
        TColouringCase{"TagOpenAtTheLineEnd", L({"<img src=\"a.png\"", "alt=b>", "*c*"}),
                       L({"T[img] N[src] V[\"] V[a.png\"] /3:0", "N[alt] V[b]", "E[*c*]"})},
        TColouringCase{"ValueAfterAnEqualsSignAtTheLineEnd", L({"<a href=", "x>"}), L({"T[a] N[href] /3:0", "N[x]"})},
        TColouringCase{"QuotedValueOverLines", L({"<a title=\"eins", "zwei\" b>"}),
                       L({"T[a] N[title] V[\"] V[eins] /2:0", "V[zwei\"] N[b]"})},
        TColouringCase{"Comment", L({"x <!-- a", "b", "c --> *d*"}),
                       L({"M[<!--] M[ a] /6:0", "M[b] /6:0", "M[c -->] E[*d*]"})},
        TColouringCase{"StrayLessThanOpensATag", L({"a < b", "c > *d*"}), L({"N[b] /3:0", "N[c] E[*d*]"})},
        TColouringCase{"LessThanAtTheLineEnd", L({"a <", "b"}), L({"/3:0", "N[b] /3:0"})},
        TColouringCase{"LineRulesOnlyInNormalState", L({"<p", "# x"}), L({"T[p] /3:0", "N[#] N[x] /3:0"})}),
    [](const auto& info) { return std::string(info.param.Name); });

// The hand-made matchers of underscore emphasis and wiki links give what their patterns give, matched at
// the same place.
TEST(ColouringMatchersTest, AgreeWithTheirPatterns) {
    const QRegularExpression& underscore = MarkdownSourcePattern(6);
    const QRegularExpression& wiki = MarkdownSourcePattern(13);
    // The closing bracket stands in it twice, so it is drawn two times in eight and more links get
    // closed.
    const QString alphabet = QStringLiteral("_a.[] ]ä");
    // A fixed seed gives the same lines on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        QString tail;
        const int length = 1 + int(random() % 12);
        for (int i = 0; i < length; ++i)
            tail += alphabet[int(random() % alphabet.size())];
        // Odd rounds test underscore emphasis and even rounds wiki links; the first character is
        // set so that the matcher in question is tried at all.
        tail[0] = round % 2 ? u'_' : u'[';
        // The same tail is tried after a letter and after a blank, since an underscore inside a
        // word is treated differently from one at its start.
        for (const QString& lead : {QStringLiteral("x"), QStringLiteral("x ")}) {
            const QString line = lead + tail;
            // The pattern runs on the whole line from an offset, not on the tail alone, so it can
            // look back at the lead. Anchoring there stops it from finding a match further on.
            const QRegularExpressionMatch match = (round % 2 ? underscore : wiki)
                                                      .match(line, lead.size(), QRegularExpression::NormalMatch,
                                                             QRegularExpression::AnchorAtOffsetMatchOption);
            TSynMarkdownSyn syntax;
            syntax.SetLine(line);
            // Steps to the token that ends where the lead ends; one more Next then reaches the
            // tail. The check of the position catches a token that runs across that border.
            while (syntax.GetTokenPos() + syntax.GetTokenLength() < lead.size())
                syntax.Next();
            syntax.Next();
            ASSERT_EQ(syntax.GetTokenPos(), lead.size()) << line.toStdString();
            // Where the pattern does not match, the opening character must come out as a token of
            // its own, one character long.
            const int expected = match.hasMatch() ? int(match.capturedLength()) : 1;
            ASSERT_EQ(syntax.GetTokenLength(), expected) << line.toStdString();
        }
    }
}

// Fences and setext underlines, matched by hand, open and close as their patterns say, where no earlier
// line rule takes the line.
TEST(ColouringMatchersTest, LineRulesAgreeWithTheirPatterns) {
    const QString alphabet = QStringLiteral("`~=- x");
    std::mt19937 random(11);
    // Tells whether one of the numbered patterns matches the line. Such a line belongs to a rule
    // tried before the one under test, so comparing it would prove nothing.
    const auto earlier = [](const QString& line, std::initializer_list<int> numbers) {
        for (const int number : numbers)
            if (MarkdownSourcePattern(number).match(line).hasMatch())
                return true;
        return false;
    };
    for (int round = 0; round < 20000; ++round) {
        QString line;
        const int length = 1 + int(random() % 9);
        for (int i = 0; i < length; ++i)
            line += alphabet[int(random() % alphabet.size())];
        TSynMarkdownSyn syntax;
        uint32_t range = 0;
        const std::vector<TMarkdownSourceToken> tokens = TokenizeMarkdownLine(syntax, line, range);
        if (!earlier(line, {1, 2, 11})) {
            const bool underline = MarkdownSourcePattern(14).match(line).hasMatch();
            // The alphabet has no "#", so a heading token can come only from an underline, and an
            // underline must take the whole line as one token.
            ASSERT_EQ(underline, tokens.size() == 1 && tokens[0].Kind == TtkTokenKind::tkHeader) << line.toStdString();
            if (!underline && !earlier(line, {10})) {
                const QRegularExpressionMatch opening = MarkdownSourcePattern(8).match(line);
                const TRangeInfo end = TRangeInfo::FromValue(range);
                // The alphabet has no "<" either, so no tag or comment can stay open, and a state
                // other than 0 means an open fence.
                ASSERT_EQ(opening.hasMatch(), end.State != 0) << line.toStdString();
                if (opening.hasMatch()) {
                    ASSERT_EQ(end.Length, opening.capturedLength(1)) << line.toStdString();
                    // The next line closes the fence exactly when the closing pattern matches it with the
                    // same character and at least the same run.
                    const QString next = QString(int(random() % 3), u' ') +
                                         QString(2 + int(random() % 4), line.trimmed()[0]) +
                                         (random() % 4 == 0 ? QStringLiteral(" ") : QString());
                    // The line tried here has up to two blanks, then two to five of the fence's
                    // own character, and one time in four a blank at the end. After an opening run
                    // of four, a run of three must leave the fence open.
                    const QRegularExpressionMatch closing = MarkdownSourcePattern(9).match(next);
                    // The state is passed in as a copy that the call overwrites; 0 coming back
                    // means the fence was closed.
                    uint32_t after = range;
                    TokenizeMarkdownLine(syntax, next, after);
                    ASSERT_EQ(after == 0, closing.hasMatch() && closing.capturedLength(1) >= end.Length)
                        << line.toStdString() << " / " << next.toStdString();
                }
            }
        }
    }
}

// The end state read from a line's bytes is the one the rules leave, from every state: for fence openings
// and closings (runs too short, too long, indented, followed by blanks or text), comment ends with and
// without a tag after them, and lines holding "<" anywhere.
TEST(ColouringTest, TheStateAfterALineFromItsBytesIsTheRulesState) {
    const QStringList lines = {
        QString(),
        QStringLiteral("text *a* `b`"),
        QStringLiteral("```"),
        QStringLiteral("```js x`y"),
        QStringLiteral("   ~~~~"),
        QStringLiteral("    ```"),
        QStringLiteral("``"),
        QStringLiteral("```` "),
        QStringLiteral("~~~~~"),
        QStringLiteral("`code` <b>"),
        QStringLiteral("# ```"),
        QStringLiteral("> ~~~"),
        QStringLiteral("a --> b"),
        QStringLiteral("a --> <b"),
        QStringLiteral("<!-- a"),
        QStringLiteral("x\" y' >"),
        QStringLiteral("\u00fc <a href=\"\u00e4"),
        QStringLiteral("-->"),
        QStringLiteral("- item"),
    };
    // The values 2 to 7 carry no length, so the packed value equals the state. The fences need
    // TRangeInfo, because the length of their run decides which line closes them.
    const std::vector<uint32_t> states = {0,
                                          TRangeInfo{1, 3}.Value(),
                                          TRangeInfo{1, 4}.Value(),
                                          TRangeInfo{8, 3}.Value(),
                                          TRangeInfo{8, 5}.Value(),
                                          2,
                                          3,
                                          4,
                                          5,
                                          6,
                                          7};
    TSynMarkdownSyn syntax;
    // Runs the full tokenizer and the shortcut on the bytes from the same state and compares the
    // packed results, so a wrong fence length fails as well as a wrong state.
    const auto agree = [&](const QString& line, uint32_t state) {
        uint32_t expected = state;
        TokenizeMarkdownLine(syntax, line, expected);
        return RangeAfterLine(syntax, line.toUtf8(), state) == expected;
    };
    // Nineteen lines from eleven states, also in pairs that ordinary text would seldom produce,
    // such as a fence line inside an open quoted value.
    for (const QString& line : lines)
        for (const uint32_t state : states)
            EXPECT_TRUE(agree(line, state)) << line.toStdString() << " from " << state;
    const QString alphabet = QStringLiteral("`~<->!= x\"'");
    std::mt19937 random(5);
    for (int round = 0; round < 20000; ++round) {
        QString line;
        // Lengths run from 0 to 9, so the empty line is tried too.
        const int length = int(random() % 10);
        for (int i = 0; i < length; ++i)
            line += alphabet[int(random() % alphabet.size())];
        const uint32_t state = states[random() % states.size()];
        ASSERT_TRUE(agree(line, state)) << line.toStdString() << " from " << state;
    }
}

// Colouring a line costs work in proportion to its length, also for lines made to defeat the matchers.
TEST(ColouringWorkTest, GrowsLinearlyWithTheLine) {
    const QStringList units = {
        QStringLiteral("_a "),        QStringLiteral("[["), QStringLiteral("*a"),  QStringLiteral("`a"),
        QStringLiteral("~a"),         QStringLiteral("&a"), QStringLiteral("<"),   QStringLiteral("<!--"),
        QStringLiteral("http://x/)"), QStringLiteral("_"),  QStringLiteral("__a"), QStringLiteral("]]["),
    };
    for (const QString& unit : units) {
        // Returns the work the tokenizer counted itself, not a time, so the result does not depend
        // on the load of the machine.
        const auto work = [&](int repeats) {
            TSynMarkdownSyn syntax;
            uint32_t range = 0;
            TokenizeMarkdownLine(syntax, QStringLiteral("x") + unit.repeated(repeats), range);
            return double(syntax.WorkCount());
        };
        const double small = work(2000), large = work(8000);
        // Four times the text may cost four times the work, with a tenth to spare for fixed costs.
        // A matcher that scans to the end of the line from each opener would come out near sixteen
        // times.
        EXPECT_LT(large, 4.4 * small) << unit.toStdString();
    }
}

TEST(ColouringTest, AttributesAndRangeValue) {
    EXPECT_STREQ(TSynMarkdownSyn::Attribute(TSynMarkdownSyn::AttributeIndexOf(TtkTokenKind::tkHeader)).StorageName,
                 "Heading");
    EXPECT_STREQ(TSynMarkdownSyn::Attribute(TSynMarkdownSyn::AttributeIndexOf(TtkTokenKind::tkUnknown)).StorageName,
                 "Text");
    EXPECT_STREQ(TSynMarkdownSyn::Attribute(TSynMarkdownSyn::AttributeIndexOf(TtkTokenKind::tkList)).DisplayName,
                 "List");
    EXPECT_EQ(
        TSynMarkdownSyn::Attribute(TSynMarkdownSyn::AttributeIndexOf(TtkTokenKind::tkHtmlAttrValue)).DefaultForeground,
        0xFFDC143Cu);
    // The state fills the low 16 bits and the length the high 16, so {1, 5} becomes 5 * 65536 + 1.
    EXPECT_EQ((TRangeInfo{1, 5}).Value(), 0x00050001u);
    EXPECT_EQ(TRangeInfo::FromValue(0x00050008u), (TRangeInfo{8, 5}));
}

TEST(ColouringTest, LongFenceRunsKeepTheLargestLength) {
    // A run of 70000 does not fit into the 16 bits of the length and must be held at 65535. Cut to
    // its low bits it would be 4464, and the next line, with 5000 backticks, would wrongly close
    // the fence.
    const QString fence = QString(70000, u'`');
    const QStringList colouring = Colouring({fence, QString(5000, u'`'), QString(65535, u'`'), QStringLiteral("*a*")});
    EXPECT_TRUE(colouring[1].endsWith(QStringLiteral("/1:65535"))) << colouring[1].right(20).toStdString();
    EXPECT_FALSE(colouring[2].contains(u'/')) << colouring[2].right(20).toStdString();
    EXPECT_EQ(colouring[3], QStringLiteral("E[*a*]"));
}

TEST(ColouringTest, LoneSurrogatesAreColouredWithoutHarm) {
    QString line = QStringLiteral("*a");
    // Half of a surrogate pair, followed by an ordinary character, so it forms no valid code
    // point.
    line += QChar(0xD800);
    line += QStringLiteral("* `b`");
    QString replaced = line;
    replaced[2] = QChar(QChar::ReplacementCharacter);
    TSynMarkdownSyn syntax;
    uint32_t range = 0;
    const std::vector<TMarkdownSourceToken> tokens = TokenizeMarkdownLine(syntax, line, range);
    // Tokens hold offsets and kinds, so they can be compared although the two texts differ. The
    // replacement character is also one UTF-16 unit, which keeps the offsets equal.
    EXPECT_EQ(tokens, TokenizeMarkdownLine(syntax, replaced, range));
    // The emphasis, the blank and the code.
    EXPECT_EQ(tokens.size(), 3u);
}

} // namespace
