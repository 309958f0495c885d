/*
 * Checks a printf-like formatter in its lenient and strict forms, and the placeholder reader on
 * its own. FormatText returns text even when placeholders and arguments don't match, whereas
 * TryFormatText refuses such a mismatch and leaves the output as it was. The reader's test checks
 * the fields of single placeholders, including broken ones.
 */
#include "lumora/core/base/format.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Lumora;

namespace {

TEST(FormatTextTest, PlaceholdersIndexesWidthsAndMissingArguments) {
    struct Case {
        const char* Format;
        std::initializer_list<TFormatArg> Args;
        // Null where only the length of the result is checked.
        const char* Expected;
    };
    // An explicit index also moves the position for the placeholders after it: in "%1:s %0:s %s",
    // "%0" takes "x" and the plain "%s" goes on with argument 1, "y". Placeholders with no
    // argument or an unknown letter stay in the text as written.
    const Case cases[] = {
        {"Unhandled node kind: %d", {int64_t(24)}, "Unhandled node kind: 24"},
        {"\"%s\" and %s", {QString("a"), QString("b")}, "\"a\" and b"},
        {"%1:s %0:s %s", {QString("x"), QString("y")}, "y x y"},
        {"[%5d|%-4s|%.3d|%x]", {int64_t(-42), QString("ab"), int64_t(7), int64_t(255)}, "[  -42|ab  |007|FF]"},
        {"100%% %s", {QString("done")}, "100% done"},
        {"%s %s", {QString("only")}, "only %s"},
        {"%q %", {}, "%q %"},
        {"%99999999s|", {QString("a")}, nullptr},
    };
    for (const Case& c : cases) {
        const QString result = FormatText(c.Format, c.Args);
        if (c.Expected)
            EXPECT_EQ(result, QString(c.Expected)) << c.Format;
        else
            EXPECT_LE(result.size(), 260) << "widths are capped";
    }
}

TEST(FormatTextTest, FloatingPointConversions) {
    struct Case {
        const char* Format;
        std::initializer_list<TFormatArg> Args;
        const char* Expected;
    };
    // Without a precision, "%f" and "%n" give two decimals and "%e" gives 15 significant digits.
    // The tie 0.25 rounds away from zero to 0.3, not to the even 0.2. For strings the precision is
    // a maximum length.
    const Case cases[] = {
        {"%f|%.1f|%.0f", {2.5, 0.25, int64_t(3)}, "2.50|0.3|3"},
        {"%n", {-1234567.891}, "-1,234,567.89"},
        {"%n|%n", {999.0, 1000.0}, "999.00|1,000.00"},
        {"%e", {1234.5}, "1.23450000000000E+03"},
        {"%g|%g", {0.5, 1e20}, "0.5|1E+20"},
        {"%.3s|%8.2f", {QString("abcdef"), 3.14159}, "abc|    3.14"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(c.Format, c.Args), QString(c.Expected)) << c.Format;
}

TEST(FormatTextTest, StrictFormattingRefusesWhatLenientFormattingGuesses) {
    struct Case {
        const char* Format;
        std::vector<TFormatArg> Args;
        bool Fits;
    };
    // An integer may fill "%f", since it converts without guessing, but text that looks like a
    // number fills no numeric placeholder, nor a number "%s".
    const Case cases[] = {
        {"%s has %d", {QString("a"), int64_t(1)}, true},
        {"%.1f of %d", {int64_t(2), int64_t(3)}, true},
        {"%d", {QString("12")}, false},
        {"%s", {int64_t(12)}, false},
        {"%f", {QString("1.5")}, false},
        {"%s %s", {QString("one")}, false},
        {"%q", {QString("x")}, false},
        {"100%", {}, false},
        {"100%%", {}, true},
    };
    for (const Case& c : cases) {
        QString result = "untouched";
        EXPECT_EQ(TryFormatText(c.Format, c.Args, result), c.Fits) << c.Format;
        if (!c.Fits) {
            EXPECT_EQ(result, "untouched") << c.Format;
        }
    }
}

TEST(FormatPlaceholderTest, ReadsEachPartOfOnePlaceholder) {
    struct Case {
        const char* Text;
        qsizetype End;
        int Index;
        bool LeftAlign;
        int Width;
        int Precision;
        bool PrecisionDigits;
        char Conversion; // 0: the text ended first
    };
    // End is the position just past the conversion character. An Index or Precision of -1 means
    // none was given, and "%5.s" has precision 0 with PrecisionDigits false because only the dot
    // is there. After "-" an index is no longer possible, so in "%-1:s" the 1 is a width and ":"
    // becomes the conversion. An overlong index stops at 999999999 instead of overflowing, yet its
    // digits are still consumed.
    const Case cases[] = {
        {"%s", 2, -1, false, 0, -1, false, 's'},
        {"%%s", 2, -1, false, 0, -1, false, '%'},
        {"%1:d", 4, 1, false, 0, -1, false, 'd'},
        {"%0:-12.3fx", 9, 0, true, 12, 3, true, 'f'},
        {"%5.s", 4, -1, false, 5, 0, false, 's'},
        {"%12S", 4, -1, false, 12, -1, false, 'S'},
        // A number without ":" is the width; an index needs digits.
        {"%3", 2, -1, false, 3, -1, false, 0},
        {"%:s", 2, -1, false, 0, -1, false, ':'},
        {"%-1:s", 4, -1, true, 1, -1, false, ':'},
        {"%5%", 3, -1, false, 5, -1, false, '%'},
        {"%", 1, -1, false, 0, -1, false, 0},
        {"%99999999999:s", 14, 999999999, false, 0, -1, false, 's'},
    };
    for (const Case& c : cases) {
        const TFormatPlaceholder placeholder = ReadFormatPlaceholder(QString::fromLatin1(c.Text), 0);
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(placeholder.Start, 0);
        EXPECT_EQ(placeholder.End, c.End);
        EXPECT_EQ(placeholder.Index, c.Index);
        EXPECT_EQ(placeholder.LeftAlign, c.LeftAlign);
        EXPECT_EQ(placeholder.Width, c.Width);
        EXPECT_EQ(placeholder.Precision, c.Precision);
        EXPECT_EQ(placeholder.PrecisionDigits, c.PrecisionDigits);
        EXPECT_EQ(placeholder.Conversion, c.Conversion ? QChar(c.Conversion) : QChar());
    }
    // Read where it stands, not from the text's start.
    const TFormatPlaceholder later = ReadFormatPlaceholder(QStringLiteral("ab %2:x"), 3);
    EXPECT_EQ(later.Index, 2);
    // End is a position in the whole text, not a length: the placeholder starts at 3 and takes
    // four characters.
    EXPECT_EQ(later.End, 7);
    EXPECT_TRUE(ReadFormatPlaceholder(QStringLiteral("%%"), 0).IsEscapedPercent());
    // A "%" conversion alone is not enough: with a width between the signs it is no escape.
    EXPECT_FALSE(ReadFormatPlaceholder(QStringLiteral("%5%"), 0).IsEscapedPercent());
}

} // namespace
