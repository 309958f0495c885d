// Attribute values, transforms and the inherited style of SVG elements.
#include "lumora/graphics/svg/image_svg_style.h"
#include "lumora/graphics/svg/image_svg_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Lumora {
namespace {

// Checks how SVG attribute text becomes numbers, colours, references, matrices and finally a
// computed style. The value and transform tests run tables of input text against the parsers and
// print the text of a failing row. The style test parses start tags with the helper below and
// hands each to TSvgStyle::Read along with a parent style. Its steps depend on their order,
// because every style read there becomes the parent of a later one.
TSvgXmlElement Element(const QString& tag) {
    TSvgXmlScanner scanner(tag);
    TSvgXmlElement element;
    // ASSERT_TRUE needs a function returning void, so a failed scan is only recorded here and the
    // element is still returned to the caller.
    EXPECT_TRUE(scanner.ReadElement(element)) << tag.toStdString();
    return element;
}

// The unit must be a known one, but it doesn't scale the number: "10mm" gives 10 and "50%" gives
// 50, while "12pxx" is rejected. A unit without a number fails too.
TEST(SvgValuesTest, LengthsKeepTheirNumberWhateverTheUnit) {
    const struct {
        const char* Text;
        bool Ok;
        float Value;
    } cases[] = {{"10mm", true, 10},   {"50%", true, 50},     {" 3px ", true, 3}, {"2 PX", true, 2},
                 {"1e2in", true, 100}, {"-4.5", true, -4.5f}, {"abc", false, 0},  {"", false, 0},
                 {"12pxx", false, 0},  {"px", false, 0}};
    for (const auto& c : cases) {
        float value = -1;
        EXPECT_EQ(TSvgValues::ParseLength(QString::fromUtf8(c.Text), value), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
    // Here a percentage does become a fraction: "50%" gives 0.5, where ParseLength gives 50.
    float value = 0;
    ASSERT_TRUE(TSvgValues::ParseNumberOrPercent(u"50%", value));
    EXPECT_EQ(value, 0.5f);
    ASSERT_TRUE(TSvgValues::ParseNumberOrPercent(u" 0.1 ", value));
    EXPECT_EQ(value, 0.1f);
    EXPECT_FALSE(TSvgValues::ParseNumberOrPercent(u"%", value));
}

// Colours are packed as 0xAARRGGBB with full alpha. Out-of-range components are clamped and
// fractions rounded: rgb(300, -5, 127.5) becomes 255, 0, 128, hence 0xFFFF0080. Three-digit hex
// doubles each digit.
TEST(SvgValuesTest, ColoursAreHexRgbOrBasicNames) {
    const struct {
        const char* Text;
        bool Ok;
        uint32_t Color;
    } cases[] = {
        {"#fff", true, 0xFFFFFFFF},
        {" #1A2b3C ", true, 0xFF1A2B3C},
        {"rgb(300, -5, 127.5)", true, 0xFFFF0080},
        {"rgb(1 2 3)", true, 0xFF010203},
        {"RED", true, 0xFFFF0000},
        {"olive", true, 0xFF808000},
        {"purple", true, 0xFF800080},
        {"teal", true, 0xFF008080},
        {"grey", true, 0xFF808080},
        {"fuchsia", true, 0xFFFF00FF},
        {"transparent", false, 0},
        {"rgba(0,0,0,1)", false, 0},
        {"rgb(10%,0,0)", false, 0},
        {"rgb(1,2)", false, 0},
        {"#ffff", false, 0},
        {"#ggg", false, 0},
        {"hsl(0,0%,0%)", false, 0},
        {"orange", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t color = 0;
        EXPECT_EQ(TSvgValues::ParseColor(QString::fromUtf8(c.Text), color), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(color, c.Color) << c.Text;
        }
    }
}

TEST(SvgValuesTest, ReferencesOpacitiesAndFonts) {
    const struct {
        const char* Text;
        const char* Id; // null: no reference
    } references[] = {{"url(#a)", "a"},   {" URL( #b ) ", "b"}, {"url('#c')", "c"}, {"url(\"d\")", "d"},
                      {"url()", nullptr}, {"url(#)", nullptr},  {"#a", nullptr},    {"url(#a", nullptr}};
    // A null Id marks text that must be refused; the id is compared only when a reference is
    // expected.
    for (const auto& c : references) {
        QString id;
        EXPECT_EQ(TSvgValues::ParseUrlReference(QString::fromUtf8(c.Text), id), c.Id != nullptr) << c.Text;
        if (c.Id) {
            EXPECT_EQ(id, QString::fromUtf8(c.Id)) << c.Text;
        }
    }
    // Opacity scales only the alpha byte: 0xC8 is 200, half of it is 100, or 0x64. Factors outside
    // 0 to 1 are clamped, so 7 leaves the alpha as it was and -1 clears it.
    EXPECT_EQ(TSvgValues::ApplyOpacity(0xC8112233, 0.5f), 0x64112233u);
    EXPECT_EQ(TSvgValues::ApplyOpacity(0xFF112233, 7), 0xFF112233u);
    EXPECT_EQ(TSvgValues::ApplyOpacity(0xFF112233, -1), 0x00112233u);
    // The empty first entry is skipped and the quoted generic name matches in any case, so Arial
    // is never reached. An empty list gives the same default family.
    EXPECT_EQ(TSvgValues::ResolveFontFamily(u" , 'Sans-Serif', Arial"), "Segoe UI");
    EXPECT_EQ(TSvgValues::ResolveFontFamily(u"\"DejaVu Serif\", serif"), "DejaVu Serif");
    EXPECT_EQ(TSvgValues::ResolveFontFamily(u"monospace"), "Consolas");
    EXPECT_EQ(TSvgValues::ResolveFontFamily(u""), "Segoe UI");
}

// With "translate(10,20) scale(2)", the point (1,1) is first scaled to (2,2), then moved to
// (12,22); the reverse order gives (11,21), then (22,42). A transform that is unknown or has the
// wrong number of arguments acts as identity without stopping those after it.
TEST(SvgTransformTest, ListsApplyTheirRightmostTransformFirst) {
    const struct {
        const char* Text;
        TLayoutPointF From;
        TLayoutPointF To;
    } cases[] = {
        {"translate(10,20) scale(2)", {1, 1}, {12, 22}},
        {"translate(10, 20), scale(2)", {1, 1}, {12, 22}},
        {"scale(2) translate(10 20)", {1, 1}, {22, 42}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(90 10 10)", {10, 0}, {20, 10}},
        {"scale(2, 3)", {1, 1}, {2, 3}},
        {"translate(5)", {0, 0}, {5, 0}},
        {"skewX(45)", {0, 1}, {1, 1}},
        {"skewY(45)", {1, 0}, {1, 1}},
        {"matrix(1 0 0 1 7 8)", {0, 0}, {7, 8}},
        {"matrix(1 2 3)", {1, 1}, {1, 1}},
        {"bogus(1) translate(5)", {0, 0}, {5, 0}},
        {"translate()", {3, 4}, {3, 4}},
        {"", {3, 4}, {3, 4}},
    };
    for (const auto& c : cases) {
        const TLayoutPointF to = TSvgMatrix::Parse(QString::fromUtf8(c.Text)).Apply(c.From);
        // Rotations and skews go through trigonometry, so the results are compared with a
        // tolerance.
        EXPECT_NEAR(to.X, c.To.X, 1e-5) << c.Text;
        EXPECT_NEAR(to.Y, c.To.Y, 1e-5) << c.Text;
    }
    // Rotation doesn't change lengths, so only the factor of scale(3) remains.
    EXPECT_FLOAT_EQ(TSvgMatrix::Parse(u"rotate(30) scale(3)").AverageScale(), 3);
}

TEST(SvgStyleTest, StylePropertiesWinAndEverythingButLineCapsInherits) {
    TSvgStyle parent = TSvgStyle::Initial();
    EXPECT_TRUE(parent.HasFill);
    EXPECT_FALSE(parent.HasStroke);
    EXPECT_EQ(parent.FontSize, 16);

    // The upper-case name and the spaces around the colon in "FILL : green" check that style
    // properties are matched leniently. The initial style serves as the parent, then is replaced
    // by the result.
    parent = TSvgStyle::Read(Element("<g fill=\"red\" style=\"stroke:blue; FILL : green\" opacity=\"0.5\" "
                                     "stroke-linecap=\"round\" stroke-linejoin=\"round\" fill-rule=\"evenodd\" "
                                     "font-weight=\"bolder\" font-style=\"oblique\" text-anchor=\"middle\">"),
                             parent);
    EXPECT_EQ(parent.FillColor, 0xFF008000u) << "the style attribute wins over the presentation attribute";
    EXPECT_TRUE(parent.HasStroke);
    EXPECT_EQ(parent.StrokeColor, 0xFF0000FFu);
    EXPECT_TRUE(parent.RoundCaps);
    EXPECT_TRUE(parent.Bold);
    EXPECT_TRUE(parent.Italic);
    EXPECT_EQ(parent.Anchor, "middle");

    // Mixes values that override the parent with unusable ones that must fall back to it. The
    // opacity multiplies with the parent's, 0.5 * 0.5 = 0.25, whereas fill-opacity 2 is limited to
    // 1.
    const TSvgStyle child = TSvgStyle::Read(
        Element(
            "<rect opacity=\"0.5\" fill=\"currentColor\" fill-opacity=\"2\" fill-rule=\"bogus\" font-weight=\"600\" "
            "stroke=\"url(#g)\" stroke-width=\"3mm\" font-size=\"bad\">"),
        parent);
    EXPECT_EQ(child.FillColor, 0xFF008000u) << "currentColor keeps the inherited fill";
    EXPECT_FLOAT_EQ(child.Opacity, 0.25f) << "group opacity accumulates";
    EXPECT_EQ(child.FillOpacity, 1.0f) << "clamped";
    EXPECT_EQ(child.FillRule, TMarkdownFillRule::EvenOdd) << "an unknown rule keeps the inherited one";
    EXPECT_FALSE(child.RoundCaps) << "line caps are not inherited";
    EXPECT_TRUE(child.RoundJoins);
    EXPECT_FALSE(child.Bold) << "600 is not bold";
    EXPECT_TRUE(child.Italic);
    EXPECT_EQ(child.StrokePaintId, "g");
    EXPECT_EQ(child.StrokeColor, 0xFF0000FFu) << "the colour stays as the fallback of a paint reference";
    EXPECT_EQ(child.StrokeWidth, 3.0f);
    EXPECT_EQ(child.FontSize, 16.0f) << "an unreadable size keeps the inherited one";

    // An explicit none, in any case, switches off paint that would otherwise be inherited from
    // child.
    const TSvgStyle none = TSvgStyle::Read(Element("<path fill=\"NONE\" stroke=\"none\">"), child);
    EXPECT_FALSE(none.HasFill);
    EXPECT_FALSE(none.HasStroke);
    // The inner Read puts a paint reference on top of a style without fill; the outer one must
    // then both enable the fill and clear that reference.
    const TSvgStyle painted =
        TSvgStyle::Read(Element("<path fill=\"#00f\">"), TSvgStyle::Read(Element("<g fill=\"url(#p)\">"), none));
    EXPECT_TRUE(painted.HasFill);
    EXPECT_TRUE(painted.FillPaintId.isEmpty()) << "a colour replaces an inherited paint reference";

    // The exception is caught by hand because its message, naming the attribute and the value, is
    // checked as well as its type.
    try {
        TSvgStyle::Read(Element("<rect fill=\"transparent\">"), none);
        FAIL() << "transparent is not a supported colour";
    } catch (const ESvgUnsupported& error) {
        EXPECT_EQ(error.Message(), "fill \"transparent\"");
    }
    // An unsupported colour in the style attribute must throw just as one in a presentation
    // attribute does.
    EXPECT_THROW(TSvgStyle::Read(Element("<rect style=\"stroke: hsl(0, 0%, 0%)\">"), none), ESvgUnsupported);
}

} // namespace
} // namespace Lumora
