/*
 * Checks text decoding at two levels against tables of input and expected output. THtmlEntities
 * turns entity names and numeric references into characters and back, while TMarkdownUnescape
 * finds references in running text, undoes backslash escapes, classifies characters and
 * percent-encodes addresses. The first test walks the whole entity table; the later ones probe the
 * edges of one function at a time. Tests that expect refusals fill the output parameters with
 * stale values first, so a refusal must also clear them.
 */
#include "lumora/core/text/html_entities.h"
#include "lumora/core/text/html_entities_table.h"
#include "lumora/core/text/text_unescape.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string_view>

// Readable failure messages for QString comparisons.

namespace Lumora {
namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Each entry is checked for shape and order, then looked up by name through TryDecode, so an entry
// that the lookup can't reach fails even when the table itself is in order.
TEST(HtmlEntityTable, IsStrictlySortedAndEveryNameIsFound) {
    const auto table = HtmlEntityTable();
    ASSERT_EQ(table.size(), 2125u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const THtmlEntityEntry& entry = table[i];
        SCOPED_TRACE(entry.Name);
        // Length counts UTF-16 units, not code points: a surrogate pair such as U+1D504 takes two,
        // and so does a character with a combining mark.
        ASSERT_GE(entry.Length, 1);
        ASSERT_LE(entry.Length, 2);
        EXPECT_EQ(entry.Text[entry.Length], u'\0');
        // std::strcmp compares as unsigned char, which is ordinal for ASCII names.
        if (i > 0) {
            // Strictly less, so a name listed twice fails as well as one out of place.
            EXPECT_LT(std::strcmp(table[i - 1].Name, entry.Name), 0);
        }
        QString text;
        EXPECT_TRUE(THtmlEntities::TryDecode(QString::fromLatin1(entry.Name), text));
        EXPECT_EQ(text, QString(reinterpret_cast<const QChar*>(entry.Text), entry.Length));
    }
}

TEST(HtmlEntities, TryDecodeNamed) {
    struct Case {
        const char* Name;
        bool Ok;
        const char* Text;
    };
    const Case cases[] = {
        {"amp", true, "&"},
        {"AMP", true, "&"},
        {"Amp", false, ""},  // case-sensitive
        {"amp;", false, ""}, // the name comes without its semicolon
        {"am", false, ""},   // prefix of an entry
        {"ampx", false, ""}, // entry as a prefix
        {"", false, ""},
        {"\xC3\xA4mp", false, ""},     // non-ASCII must not match anything
        {"AElig", true, "\u00C6"},     // first entry
        {"zwnj", true, "\u200C"},      // last entry
        {"ngE", true, "\u2267\u0338"}, // two code points
        {"Afr", true, "\U0001D504"},   // surrogate pair
        {"nvlt", true, "<\u20D2"},
        {"NewLine", true, "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QString text = QStringLiteral("stale");
        EXPECT_EQ(THtmlEntities::TryDecode(U(c.Name), text), c.Ok);
        EXPECT_EQ(text, U(c.Text));
    }
}

// The reverse: a name that the end of a bare link drops, letters only, the shortest.
TEST(HtmlEntities, TryEncodeGivesTheShortestLetterName) {
    const std::pair<const char*, const char*> cases[] = {
        {"&", "amp"},            // of "amp" and "AMP", the lower case
        {"\u00A0", "nbsp"},      // also "NonBreakingSpace"
        {"\u00BD", "half"},      // "frac12" holds digits
        {"\U0001D504", "Afr"},   // surrogate pair
        {"\u2267\u0338", "ngE"}, // two code points
        {"x", ""},
        {"", ""},
    };
    for (const auto& [text, name] : cases) {
        SCOPED_TRACE(text);
        QString found = QStringLiteral("stale");
        // The expected name also gives the expected result: an empty one, as for "x", means false
        // and a cleared output.
        EXPECT_EQ(THtmlEntities::TryEncode(U(text), found), *name != '\0');
        EXPECT_EQ(found, U(name));
    }
}

TEST(HtmlEntities, TryDecodeNumericLimitsAndReplacements) {
    struct Case {
        const char* Reference;
        bool Ok;
        const char* Text;
    };
    // Malformed input and bad values end differently. Zero, surrogates and values above 0x10FFFF
    // are well formed, so they succeed with U+FFFD. Wrong characters, no digits or too many digits
    // fail. The limit is seven decimal or six hex digits and counts leading zeros: "#0000065" has
    // seven and gives "A", but "#00000065" has eight and fails although its value is also 65.
    const Case cases[] = {
        {"#65", true, "A"},
        {"#x41", true, "A"},
        {"#X41", true, "A"},
        {"65", true, "A"}, // "#" may be missing
        {"x41", true, "A"},
        {"#0", true, "\uFFFD"},
        {"#x0", true, "\uFFFD"},
        {"#xD7FF", true, "\uD7FF"}, // just below the surrogates
        {"#xD800", true, "\uFFFD"},
        {"#55296", true, "\uFFFD"}, // 0xD800 in decimal
        {"#xDFFF", true, "\uFFFD"},
        {"#xE000", true, "\uE000"},
        {"#x1F600", true, "\U0001F600"},
        {"#x10FFFF", true, "\U0010FFFF"},
        {"#x110000", true, "\uFFFD"},
        {"#9999999", true, "\uFFFD"}, // seven decimal digits, above the range
        {"#0000065", true, "A"},
        {"#00000065", false, ""},     // eight decimal digits
        {"#xFFFFFF", true, "\uFFFD"}, // six hex digits, above the range
        {"#x000041", true, "A"},
        {"#x0000041", false, ""}, // seven hex digits, small value
        {"#", false, ""},
        {"#x", false, ""},
        {"", false, ""},
        {"#12a", false, ""},
        {"#xag", false, ""},
        {"#-1", false, ""},
        {"# 65", false, ""},
        {"#65 ", false, ""},
        {"##65", false, ""},
        {"#\xEF\xBC\x96\xEF\xBC\x95", false, ""}, // fullwidth digits are not ASCII digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reference);
        QString text = QStringLiteral("stale");
        EXPECT_EQ(THtmlEntities::TryDecodeNumeric(U(c.Reference), text), c.Ok);
        EXPECT_EQ(text, U(c.Text));
    }
}

TEST(MarkdownUnescape, TryDecodeEntityAt) {
    struct Case {
        const char* Value;
        int Start;
        bool Ok;
        int Consumed;
        const char* Decoded;
    };
    // Start counts from 1 and points at the "&" itself, so it is 2 in "a&amp;b" and 0 is out of
    // range. Consumed covers the reference from "&" through ";", which makes 5 for "&amp;" whether
    // one or two characters come out. On failure it is 0.
    const Case cases[] = {
        {"&amp;", 1, true, 5, "&"},
        {"a&amp;b", 2, true, 5, "&"},
        {"&ngE;", 1, true, 5, "\u2267\u0338"},
        {"&#65;", 1, true, 5, "A"},
        {"&#x41;", 1, true, 6, "A"},
        {"&#X41;x", 1, true, 6, "A"},
        {"&#1234567;", 1, true, 10, "\uFFFD"},
        {"&#x1F600;", 1, true, 9, "\U0001F600"},
        {"&#12345678;", 1, false, 0, ""}, // too many digits for the numeric decoder
        {"&#x0000041;", 1, false, 0, ""},
        {"&amp", 1, false, 0, ""}, // no semicolon before the end
        {"&amp x;", 1, false, 0, ""},
        {"&Amp;", 1, false, 0, ""},
        {"&;", 1, false, 0, ""},
        {"&#;", 1, false, 0, ""},
        {"&#x;", 1, false, 0, ""},
        {"&#65", 1, false, 0, ""},
        {"&#6a;", 1, false, 0, ""},
        {"&#xg;", 1, false, 0, ""},
        {"&", 1, false, 0, ""},
        {"a&amp;", 1, false, 0, ""}, // start is not on the "&"
        {"&amp;", 0, false, 0, ""},
        {"&amp;", -3, false, 0, ""},
        {"&amp;", 6, false, 0, ""}, // one past the end
        {"", 1, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Value << " at " << c.Start);
        int consumed = 99;
        QString decoded = QStringLiteral("stale");
        EXPECT_EQ(TMarkdownUnescape::TryDecodeEntityAt(U(c.Value), c.Start, consumed, decoded), c.Ok);
        EXPECT_EQ(consumed, c.Consumed);
        EXPECT_EQ(decoded, U(c.Decoded));
    }
}

TEST(MarkdownUnescape, Unescape) {
    struct Case {
        const char* Value;
        const char* Expected;
    };
    // Escapes and references are resolved in one pass from left to right, and what has been
    // produced is not read again. A backslash goes only before ASCII punctuation; in "\a" it
    // stays. An incomplete or unknown reference stays as written.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\\*", "*"},
        {"\\a", "\\a"},
        {"\\\xC3\xA4", "\\\xC3\xA4"},
        {"a\\", "a\\"},   // trailing backslash
        {"\\\\*", "\\*"}, // the escaped backslash does not escape the asterisk
        {"\\\\\\*", "\\*"},
        {"&amp;", "&"},
        {"a&lt;b&gt;c", "a<b>c"},
        {"&amp", "&amp"},
        {"&Amp;", "&Amp;"},
        {"&&amp;", "&&"},
        {"&#x41;&#66;", "AB"},
        {"&#x1F600;!", "\U0001F600!"},
        {"\\&amp;", "&amp;"},   // an escaped "&" starts no reference
        {"&amp;amp;", "&amp;"}, // decoded text is not decoded again
        {"&#92;*", "\\*"},      // nor does a decoded backslash escape anything
        {"\\!\\\"\\#\\$\\%\\&\\'\\(\\)\\*\\+\\,\\-\\.\\/\\:\\;\\<\\=\\>\\?\\@\\[\\\\\\]\\^\\_\\`\\{\\|\\}\\~",
         "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(TMarkdownUnescape::Unescape(U(c.Value)), U(c.Expected));
    }
}

TEST(MarkdownUnescape, CharacterClasses) {
    const std::string_view punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    const std::string_view whitespace = "\t\n\v\f\r ";
    // Going past 0xFF catches a test that looks only at the low byte: 0x121 cut to eight bits is
    // 0x21, the "!". The expected values need the ascii check for the same reason, since their
    // cast to char cuts the value too.
    for (char16_t c = 0; c < 0x180; ++c) {
        SCOPED_TRACE(static_cast<int>(c));
        const bool ascii = c < 128;
        EXPECT_EQ(TMarkdownUnescape::IsAsciiPunctuation(QChar(c)),
                  ascii && punctuation.find(static_cast<char>(c)) != std::string_view::npos);
        EXPECT_EQ(TMarkdownUnescape::IsMarkdownWhitespace(QChar(c)),
                  ascii && c != 0 && whitespace.find(static_cast<char>(c)) != std::string_view::npos);
    }
    EXPECT_FALSE(TMarkdownUnescape::IsAsciiPunctuation(QChar(u'\uFF01'))); // fullwidth "!"
    EXPECT_FALSE(TMarkdownUnescape::IsMarkdownWhitespace(QChar(u'\u3000')));
    // U+3000 and U+2028 count as spaces for QChar::isSpace, so Unicode's wider notion of
    // whitespace can't stand in for Markdown's.
    EXPECT_FALSE(TMarkdownUnescape::IsMarkdownWhitespace(QChar(u'\u2028')));
}

TEST(MarkdownUnescape, NormalizeUri) {
    struct Case {
        const char* Value;
        const char* Expected;
    };
    // Characters outside ASCII are encoded byte by byte from their UTF-8 form, so the euro sign
    // becomes three escapes. "%" passes through even without hex digits after it; encoding it
    // would turn an existing "%20" into "%2520".
    const Case cases[] = {
        {"", ""},
        {"a b", "a%20b"},
        {"ab/\xC3\xA4 c", "ab/%C3%A4%20c"},
        {"\xC3\xA4", "%C3%A4"},
        {"a%20b", "a%20b"},
        {"%zz", "%zz"},
        {"\xE2\x82\xAC", "%E2%82%AC"},
        {"\U0001F600", "%F0%9F%98%80"},
        {"\t\x7F", "%09%7F"},
        {"\"<>[\\]^`{|}", "%22%3C%3E%5B%5C%5D%5E%60%7B%7C%7D"},
        {"https://example.com/a?b=c&d=e#f", "https://example.com/a?b=c&d=e#f"},
        {"AZaz09!#$%&'()*+,-./:;=?@_~", "AZaz09!#$%&'()*+,-./:;=?@_~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(TMarkdownUnescape::NormalizeUri(U(c.Value)), U(c.Expected));
    }
}

TEST(MarkdownUnescape, NormalizeUriEncodesExactlyTheUnsafeAsciiCharacters) {
    const std::string_view safeSymbols = "!#$%&'()*+,-./:;=?@_~";
    for (char16_t c = 0; c < 128; ++c) {
        SCOPED_TRACE(static_cast<int>(c));
        const bool safe = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                          (c != 0 && safeSymbols.find(static_cast<char>(c)) != std::string_view::npos);
        // In "%%1" the first "%" is literal and "%1" is the place that arg fills, with two hex
        // digits padded by zero. For 127 this gives "%7f", which toUpper makes "%7F"; for 9 it
        // gives "%09".
        const QString expected =
            safe ? QString(QChar(c)) : QStringLiteral("%%1").arg(int(c), 2, 16, QChar(u'0')).toUpper();
        EXPECT_EQ(TMarkdownUnescape::NormalizeUri(QString(QChar(c))), expected);
    }
}

} // namespace
} // namespace Lumora
