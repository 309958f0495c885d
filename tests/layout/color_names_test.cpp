/*
 * Tests the colour parser against one table of accepted texts and one of rejected texts. Names and
 * hexadecimal forms must give an opaque colour with alpha in the top byte, and anything else must
 * return false and set the result to zero.
 */
#include "lumora/layout/theme/color_names.h"

#include <gtest/gtest.h>

namespace Lumora {
namespace {

struct TColorCase {
    const char* Text;
    uint32_t Color;
};

// Three digits are doubled one by one, so "#abc" becomes AABBCC, and the hash is optional.
TEST(ColorNamesTest, ParsesNamesAndHexColours) {
    const TColorCase cases[] = {
        {"red", 0xFFFF0000},
        {"Red", 0xFFFF0000},
        {" RED ", 0xFFFF0000},
        {"\t\nred\r", 0xFFFF0000},
        {"rebeccapurple", 0xFF663399},
        {"grey", 0xFF808080},
        {"gray", 0xFF808080},
        {"darkslategrey", 0xFF2F4F4F},
        {"aqua", 0xFF00FFFF},
        {"magenta", 0xFFFF00FF},
        {"black", 0xFF000000},
        {"#1e90ff", 0xFF1E90FF},
        {"1E90FF", 0xFF1E90FF},
        {"#abc", 0xFFAABBCC},
        {"#000", 0xFF000000},
        // Hex-looking words that are not colour names read as hexadecimal.
        {"bad", 0xFFBBAADD},
        {"facade", 0xFFFACADE},
    };
    for (const TColorCase& c : cases) {
        // Starts at 1, which no case expects, so a parser that leaves the result untouched fails.
        uint32_t color = 1;
        EXPECT_TRUE(TMarkdownColorNames::TryParse(QString::fromUtf8(c.Text), color)) << c.Text;
        EXPECT_EQ(color, c.Color) << c.Text;
    }
}

// Only three or six digits count as hexadecimal, so four, five and eight are refused, as are
// signs, prefixes and inner spaces.
TEST(ColorNamesTest, RejectsOtherTextWithColourZero) {
    const char* const cases[] = {
        "#12345", "#1234", "#11223344", "rgb(1,2,3)", "transparent", "",    "   ",   "#",
        "##abc",  "#abg",  "0x1234",    "+12345",     "12 345",      "-12", "# abc",
    };
    for (const char* text : cases) {
        uint32_t color = 1;
        EXPECT_FALSE(TMarkdownColorNames::TryParse(QString::fromUtf8(text), color)) << text;
        EXPECT_EQ(color, 0u) << text;
    }
    // Non-ASCII digits and letters are not hexadecimal, and non-breaking spaces are not trimmed.
    uint32_t color = 1;
    EXPECT_FALSE(TMarkdownColorNames::TryParse(QStringLiteral("\u0661\u0662\u0663"), color));
    EXPECT_FALSE(TMarkdownColorNames::TryParse(QStringLiteral("\u00A0red"), color));
    EXPECT_EQ(color, 0u);
}

} // namespace
} // namespace Lumora
