/*
 * Runs tables of characters and short strings through the character predicates, the trimming
 * helpers, the surrogate search and the ASCII lower-casing, comparing each result with a
 * hand-written expectation. The tables put Unicode-wide and ASCII-only classes next to each other,
 * because they disagree on many of the same characters. Trimming is then tested with these classes
 * and with lambdas, as a string, a view and a pair of indexes. The tests share no state and can
 * run in any order.
 */
#include "tests/support/qt_printers.h"

#include "lumora/core/base/char_classes.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

TEST(CharClassesTest, EachClassAcceptsExactlyItsCharacters) {
    struct TCase {
        char32_t Code;
        bool SpaceOrTab;
        bool UnicodeWhitespace;
        bool Word;
        bool BlankOrControl;
    };
    // The last column is true exactly for the rows up to U+0020, so it is independent of white
    // space: U+001F is blank or control but not white space, U+00A0 the reverse.
    const TCase cases[] = {
        {U' ', true, true, false, true},
        {U'\t', true, true, false, true},
        {U'\n', false, true, false, true},
        {U'\v', false, true, false, true},
        {U'\r', false, true, false, true},
        {0x00, false, false, false, true},
        {0x1F, false, false, false, true},
        // DEL and the C1 controls are not among the blanks trimming drops; NEL is white space.
        {0x7F, false, false, false, false},
        {0x85, false, true, false, false},
        {0xA0, false, true, false, false},
        {0x1680, false, true, false, false},
        {0x2000, false, true, false, false},
        {0x200A, false, true, false, false},
        {0x2028, false, true, false, false},
        {0x2029, false, true, false, false},
        {0x202F, false, true, false, false},
        {0x3000, false, true, false, false},
        // Zero-width characters are formats, not spaces.
        {0x200B, false, false, false, false},
        {0x180E, false, false, false, false},
        {0xFEFF, false, false, false, false},
        {U'a', false, false, true, false},
        {U'Z', false, false, true, false},
        {U'_', false, false, true, false},
        {U'7', false, false, true, false},
        {0x00E9, false, false, true, false},  // é
        {0x4E2D, false, false, true, false},  // a CJK ideograph
        {0x0663, false, false, true, false},  // Arabic-Indic digit three
        {0x00B2, false, false, false, false}, // superscript two is no decimal digit
        {U'-', false, false, false, false},
        {U'.', false, false, false, false},
    };
    for (const TCase& c : cases) {
        // A QChar holds one UTF-16 unit, so codes in the table must stay at or below 0xFFFF;
        // larger ones go straight to the char32_t overload, as after the loop.
        const QChar ch(c.Code);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << uint32_t(c.Code));
        EXPECT_EQ(IsSpaceOrTab(ch), c.SpaceOrTab);
        EXPECT_EQ(IsUnicodeWhitespace(c.Code), c.UnicodeWhitespace);
        EXPECT_EQ(IsUnicodeWhitespace(ch), c.UnicodeWhitespace);
        EXPECT_EQ(IsWordCharacter(ch), c.Word);
        EXPECT_EQ(IsBlankOrControl(ch), c.BlankOrControl);
    }
    // Beyond the basic plane, by code point.
    EXPECT_FALSE(IsUnicodeWhitespace(char32_t(0x1F600)));
}

TEST(CharClassesTest, AsciiLettersDigitsAndHexDigitsOnly) {
    const struct {
        char16_t Code;
        bool Letter;
        bool Digit;
        // -1 marks a character that is no hex digit. Zero is a real value, that of '0', so the
        // check below is >= 0.
        int HexValue;
    } cases[] = {
        {u'a', true, false, 10},    {u'f', true, false, 15},    {u'g', true, false, -1},    {u'z', true, false, -1},
        {u'A', true, false, 10},    {u'F', true, false, 15},    {u'G', true, false, -1},    {u'Z', true, false, -1},
        {u'0', false, true, 0},     {u'9', false, true, 9},     {u'@', false, false, -1},   {u'[', false, false, -1},
        {u'`', false, false, -1},   {u'{', false, false, -1},   {u'/', false, false, -1},   {u':', false, false, -1},
        {u'-', false, false, -1},   {u'_', false, false, -1},   {0x00E9, false, false, -1}, {0x212A, false, false, -1},
        {0x0663, false, false, -1}, {0xFF21, false, false, -1}, // fullwidth A is no hex digit
    };
    // The punctuation rows are mostly the direct neighbours of the ranges: '@' and '[' enclose A
    // to Z, '`' and '{' enclose a to z, '/' and ':' enclose 0 to 9. An off-by-one bound fails on
    // one of them.
    for (const auto& c : cases) {
        const QChar ch(c.Code);
        EXPECT_EQ(IsAsciiLetter(ch), c.Letter) << int(c.Code);
        EXPECT_EQ(IsAsciiDigit(ch), c.Digit) << int(c.Code);
        EXPECT_EQ(IsAsciiAlphanumeric(ch), c.Letter || c.Digit) << int(c.Code);
        EXPECT_EQ(IsAsciiWordCharacter(ch), c.Letter || c.Digit || c.Code == u'_') << int(c.Code);
        EXPECT_EQ(IsAsciiHexDigit(ch), c.HexValue >= 0) << int(c.Code);
        EXPECT_EQ(AsciiHexDigitValue(ch), c.HexValue) << int(c.Code);
    }
}

TEST(CharClassesTest, TrimmingDropsOnlyItsClassAtTheEnds) {
    const struct {
        const char16_t* Text;
        const char16_t* SpacesAndTabs;
        const char16_t* BlanksAndControls;
    } cases[] = {
        {u"", u"", u""},
        {u" \t ", u"", u""},
        {u"a", u"a", u"a"},
        {u" \ta b\t ", u"a b", u"a b"},
        {u"\n a \n", u"\n a \n", u"a"},
        {u"\u0001x\u007F", u"\u0001x\u007F", u"x\u007F"},
        {u"\u00A0x\u00A0", u"\u00A0x\u00A0", u"\u00A0x\u00A0"},
    };
    for (const auto& c : cases) {
        // Without a length, fromUtf16 reads up to the terminating zero, so no row can contain
        // U+0000.
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(TrimSpacesAndTabs(text), QString::fromUtf16(c.SpacesAndTabs)) << text.toStdString();
        EXPECT_EQ(TrimBlanksAndControls(text), QString::fromUtf16(c.BlanksAndControls)) << text.toStdString();
    }
    EXPECT_EQ(TrimmedBy(QStringLiteral("--a-b--"), [](QChar c) { return c == u'-'; }), "a-b");
    // Must be a named string that outlives the view, since the view points into its buffer.
    const QString padded = QStringLiteral("\x01 a b\n");
    const QStringView view = TrimmedViewBy(padded, IsBlankOrControl);
    EXPECT_EQ(view, u"a b");
    // Two units are dropped in front, U+0001 and the space. Equal pointers show that the text was
    // not copied.
    EXPECT_EQ(view.data(), padded.constData() + 2);
    EXPECT_TRUE(TrimmedViewBy(u" \t", IsBlankOrControl).isEmpty());
    // Starting at -1 makes the checks fail if the outputs are never written.
    qsizetype start = -1;
    qsizetype end = -1;
    TrimmedRange(
        u"  ab ", [](QChar c) { return c == u' '; }, start, end);
    EXPECT_EQ(start, 2);
    // The end is exclusive: "ab" occupies indexes 2 and 3.
    EXPECT_EQ(end, 4);
    TrimmedRange(
        u"   ", [](QChar c) { return c == u' '; }, start, end);
    // When everything is trimmed, only emptiness is required, not where the empty range lies.
    EXPECT_EQ(start, end);
}

// Four units are tested at a time: a surrogate is found in every lane of every word and in the tail, the
// units around the surrogate range are not surrogates, and the first of several is the one reported.
TEST(CharClassesTest, FirstSurrogateIsFoundAtEveryPosition) {
    // The first and last high surrogate, then the first and last low one.
    for (const char16_t unit : {u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF'}) {
        // Thirteen is three groups of four and one left over, so every tail length from 0 to 3
        // occurs.
        for (qsizetype size = 1; size <= 13; ++size) {
            for (qsizetype at = 0; at < size; ++at) {
                QString text(size, QChar(u'\xD7FF'));
                text[at] = QChar(unit);
                // A second surrogate two places on must not win. With at 1 it lies at 3, in the
                // same group of four; with at 2 it lies at 4, in the next.
                if (at + 2 < size)
                    text[at + 2] = QChar(u'\xDC00');
                ASSERT_EQ(FirstSurrogate(text), at) << "size " << size << " unit " << int(unit);
            }
        }
    }
    // Finding nothing yields the size, not -1, so an empty string gives 0. U+E000 is the first
    // unit above the surrogates.
    for (const QString& none : {QString(), QStringLiteral("plain text here"), QString(9, QChar(u'\xE000'))})
        EXPECT_EQ(FirstSurrogate(none), none.size());
}

TEST(CharClassesTest, AsciiLowerCaseFoldsOnlyAsciiLetters) {
    // In the third row only the B changes: U+00C0 has a lower case in Unicode but is not ASCII.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"HREF", u"href"},
        {u"Data-X1", u"data-x1"},
        {u"\u00C0B", u"\u00C0b"},
        // Kelvin sign and long s fold to ASCII letters in Unicode, never here.
        {u"\u212A\u017F", u"\u212A\u017F"},
        {u"", u""},
    };
    for (const auto& [text, lowered] : cases)
        EXPECT_EQ(AsciiLowerCase(QString::fromUtf16(text)), QString::fromUtf16(lowered));
}

} // namespace
