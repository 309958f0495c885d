// The SVG scanner, the number reader and the path parser.
#include "lumora/graphics/svg/image_svg_path.h"
#include "lumora/graphics/svg/image_svg_xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Lumora {
namespace {

struct TTag {
    QString Name;
    bool Closing;
    bool SelfClosing;
    bool operator==(const TTag&) const = default;
};

std::vector<TTag> Tags(const QString& text) {
    std::vector<TTag> tags;
    TSvgXmlScanner scanner(text);
    TSvgXmlElement element;
    while (scanner.ReadElement(element))
        tags.push_back({element.Name, element.IsClosing, element.IsSelfClosing});
    return tags;
}

TEST(SvgScannerTest, CommentsCDataAndDeclarationsAreSkipped) {
    EXPECT_EQ(Tags("<svg><!-- <rect/> --><rect/></svg>"),
              (std::vector<TTag>{{"svg", false, false}, {"rect", false, true}, {"svg", true, false}}));
    EXPECT_EQ(Tags("<?xml version='1.0'?><!DOCTYPE svg><svg><![CDATA[<rect/>]]><g/>< ><>text</svg"),
              (std::vector<TTag>{{"svg", false, false}, {"g", false, true}, {"svg", true, false}}));
    EXPECT_EQ(Tags("<svg><!-- never closed <rect/>"), (std::vector<TTag>{{"svg", false, false}}));
    EXPECT_TRUE(Tags("plain text <").empty());
}

TEST(SvgScannerTest, AttributesTextAndPositions) {
    const QString text = QStringLiteral("<svg><a x=10 y = \"2\" z='3' w g=\"1\" G=\"2\">a &lt; b<b/></a></svg>");
    TSvgXmlScanner scanner(text);
    TSvgXmlElement element;
    ASSERT_TRUE(scanner.ReadElement(element));
    EXPECT_EQ(element.Text, QString());
    ASSERT_TRUE(scanner.ReadElement(element));
    ASSERT_EQ(element.Attributes.size(), 6u);
    const std::vector<std::pair<QString, QString>> expected = {{"x", "10"}, {"y", "2"}, {"z", "3"},
                                                               {"w", ""},   {"g", "1"}, {"G", "2"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(element.Attributes[i].Name, expected[i].first);
        EXPECT_EQ(element.Attributes[i].Value, expected[i].second);
    }
    EXPECT_EQ(element.Attribute(QLatin1String("G")), "1") << "the first of two attributes of the same name";
    EXPECT_EQ(element.Attribute(QLatin1String("missing"), "none"), "none");
    EXPECT_EQ(element.Text, "a < b");
    EXPECT_EQ(element.Start, 5);
    EXPECT_EQ(text.mid(element.Stop, 5), "a &lt");
    ASSERT_TRUE(scanner.ReadElement(element));
    EXPECT_TRUE(element.IsSelfClosing);
    EXPECT_EQ(element.Text, QString()) << "a self-closing tag has no text";

    // An unquoted value ends at "/", which makes the tag self-closing.
    TSvgXmlScanner unquoted(QStringLiteral("<path d=M0/>"));
    ASSERT_TRUE(unquoted.ReadElement(element));
    EXPECT_EQ(element.Attribute(QLatin1String("d")), "M0");
    EXPECT_TRUE(element.IsSelfClosing);
}

TEST(SvgScannerTest, EntitiesDecodeInOnePass) {
    const struct {
        const char* Text;
        QString Decoded;
    } cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&AMP;&Quot;&apos;&gt;", "&\"'>"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#x000000041;", "A"},             // nine hexadecimal digits: the longest name
        {"&#xFFFFFFFFF;", "&#xFFFFFFFFF;"}, // far beyond Unicode, and no overflow on the way
        {"&#9999999999;", "&#9999999999;"},
        {"&#x0000000041;", "&#x0000000041;"}, // the ";" is one character too far
        {"&#0;&foo;& amp;&amp", "&#0;&foo;& amp;&amp"},
        {"&#x1F600;", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"a & b &amp; c", "a & b & c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeSvgEntities(QString::fromUtf8(c.Text)), c.Decoded) << c.Text;
    EXPECT_EQ(DecodeSvgEntities(u"&#x1F600;").size(), 2) << "a surrogate pair";
    EXPECT_THROW(DecodeSvgEntities(u"&#xD800;"), ESvgUnsupported);
    EXPECT_THROW(DecodeSvgEntities(u"&#57343;"), ESvgUnsupported);
    TSvgXmlScanner scanner(QStringLiteral("<text a=\"&#xDC00;\">"));
    TSvgXmlElement element;
    EXPECT_THROW(scanner.ReadElement(element), ESvgUnsupported) << "in an attribute too";
}

TEST(SvgNumberReaderTest, CompactNumbersAndFlags) {
    TSvgNumberReader reader(u"1.5.5-1e3,+.5 1e 7");
    std::vector<float> numbers;
    float value = 0;
    while (reader.TryReadNumber(value))
        numbers.push_back(value);
    EXPECT_EQ(numbers, (std::vector<float>{1.5f, 0.5f, -1000.0f, 0.5f, 1.0f}));
    QChar command;
    ASSERT_TRUE(reader.PeekCommand(command)) << "an exponent without digits ends the number before the e";
    EXPECT_EQ(command, u'e');

    TSvgNumberReader flags(u" 110,1");
    bool a = false, b = false;
    ASSERT_TRUE(flags.TryReadFlag(a));
    ASSERT_TRUE(flags.TryReadFlag(b));
    EXPECT_TRUE(a && b);
    EXPECT_EQ(flags.ReadNumber(), 0.0f);
    EXPECT_EQ(flags.ReadNumber(), 1.0f);
    EXPECT_EQ(flags.ReadNumber(), 0.0f) << "nothing left";
    EXPECT_TRUE(flags.AtEnd());

    const struct {
        const char* Text;
        bool Ok;
        float Value;
    } whole[] = {{"12", true, 12},   {" 3.5 ", true, 3.5f}, {"-.25e1", true, -2.5f}, {"1e", false, 0},
                 {"inf", false, 0},  {"nan", false, 0},     {"1,2", false, 0},       {",5", false, 0},
                 {"0x10", false, 0}, {"1e39", false, 0},    {"", false, 0},          {"5.", true, 5}};
    for (const auto& c : whole) {
        float number = -1;
        EXPECT_EQ(TryParseSvgNumber(QString::fromUtf8(c.Text), number), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(number, c.Value) << c.Text;
        }
    }
}

std::vector<TSvgSubPath> Parse(const char* data) {
    return TSvgPathParser::Parse(QString::fromUtf8(data));
}

TEST(SvgPathParserTest, CommandsRepeatsAndClosing) {
    const struct {
        const char* Data;
        std::vector<std::vector<TLayoutPointF>> Paths;
        std::vector<bool> Closed;
    } cases[] = {
        {"M0 0 10 0 10 10", {{{0, 0}, {10, 0}, {10, 10}}}, {false}},
        {"m10 10 l5 0 h5 v5", {{{10, 10}, {15, 10}, {20, 10}, {20, 15}}}, {false}},
        {"m0 0 1 1 1 1", {{{0, 0}, {1, 1}, {2, 2}}}, {false}},
        {"M0 0 L10 0 L10 10 Z", {{{0, 0}, {10, 0}, {10, 10}}}, {true}},
        {"M5 5", {}, {}},
        {"L5 5 M1 1 L2 2", {{{1, 1}, {2, 2}}}, {false}},
        {"M0 0 L10 0 X 5 5 L 3 3", {{{0, 0}, {10, 0}}}, {false}},
        {"M5 5 L10 5 L10 10 Z L0 0", {{{5, 5}, {10, 5}, {10, 10}}, {{5, 5}, {0, 0}}}, {true, false}},
        // Numbers after a closepath end the parse.
        {"M0 0 L10 0 L10 10 Z 5 5 L 0 10", {{{0, 0}, {10, 0}, {10, 10}}}, {true}},
        {"M0 0 H 4 M 1 1 L", {{{0, 0}, {4, 0}}}, {false}},
        {"  ", {}, {}},
        {"10 10", {}, {}},
    };
    for (const auto& c : cases) {
        const std::vector<TSvgSubPath> paths = Parse(c.Data);
        ASSERT_EQ(paths.size(), c.Paths.size()) << c.Data;
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(paths[i].Points, c.Paths[i]) << c.Data;
            EXPECT_EQ(paths[i].IsClosed, c.Closed[i]) << c.Data;
        }
    }
}

TEST(SvgPathParserTest, CurvesFlattenWithinTheirCaps) {
    // Control legs adding up to 600 give 200 pieces, capped at 96; legs of 3 give the minimum of 2.
    EXPECT_EQ(Parse("M0 0 C300 0 300 0 300 300")[0].Points.size(), 1u + 96u);
    EXPECT_EQ(Parse("M0 0 C1 0 2 0 3 0")[0].Points.size(), 1u + 2u);
    EXPECT_EQ(Parse("M0 0 Q0 30 30 30")[0].Points.size(), 1u + 20u);
    const std::vector<TSvgSubPath> cubic = Parse("M0 0 C300 0 300 0 300 300");
    EXPECT_EQ(cubic[0].Points.back(), (TLayoutPointF{300, 300})) << "the curve ends exactly at its end point";
}

TEST(SvgPathParserTest, SmoothCurvesReflectTheLastControlPoint) {
    const auto near = [](const TLayoutPointF& p, float x, float y) {
        return std::fabs(p.X - x) < 1e-4 && std::fabs(p.Y - y) < 1e-4;
    };
    // Each curve has legs of 30, so 10 pieces; point 15 is the middle of the second curve.
    const std::vector<TSvgSubPath> cubic = Parse("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
    ASSERT_EQ(cubic[0].Points.size(), 21u);
    EXPECT_TRUE(near(cubic[0].Points[15], 15, -7.5f)) << cubic[0].Points[15].X << ", " << cubic[0].Points[15].Y;
    const std::vector<TSvgSubPath> quadratic = Parse("M0 0 Q5 10 10 0 T20 0");
    ASSERT_EQ(quadratic[0].Points.size(), 21u);
    EXPECT_TRUE(near(quadratic[0].Points[15], 15, -5));
    // Without a curve before it, the first control point is the current point: a straight line here.
    const std::vector<TSvgSubPath> plain = Parse("M0 0 L10 0 S20 0 20 0");
    for (const TLayoutPointF& p : plain[0].Points)
        EXPECT_EQ(p.Y, 0.0f);
    // A line between two smooth curves forgets the control point.
    const std::vector<TSvgSubPath> broken = Parse("M0 0 Q5 10 10 0 L10 0 T20 0");
    for (size_t i = 12; i < broken[0].Points.size(); ++i)
        EXPECT_EQ(broken[0].Points[i].Y, 0.0f);
}

// Points are taken from a budget as they are made, a curve's before it is flattened: a path whose points do
// not fit is not built, and what a parse holds is what it took.
TEST(SvgPathParserTest, PointsComeOutOfABudget) {
    // 1 + 4 x 10 points: the T curve has legs of 30 only with the reflected control point, which the count
    // of the points, made before them, must reflect too.
    const char* const smooth = "M0 0 C0 10 10 10 10 0 S20 -10 20 0 Q25 10 30 0 T40 0";
    const std::vector<TSvgSubPath> unlimited = Parse(smooth);
    ASSERT_EQ(unlimited.size(), 1u);
    ASSERT_EQ(unlimited[0].Points.size(), 41u);
    const struct {
        const char* Data;
        int64_t Budget;
        size_t Points; // held after the parse
        bool Exceeded;
    } cases[] = {
        {smooth, 41, 41, false},
        {smooth, 40, 0, true},
        {"M0 0 L1 1 L2 2", 10, 3, false},
        // A lone move-to keeps nothing and gives its point back.
        {"M0 0 M5 5 L6 6", 2, 2, false},
        {"M0 0 C300 0 300 0 300 300", 96, 0, true},
        // After a closepath the subpath reopens at its start, which costs a point too.
        {"M0 0 L1 0 Z L0 1", 4, 4, false},
        {"M0 0 L1 0 Z L0 1", 3, 0, true},
    };
    for (const auto& c : cases) {
        TSvgPointBudget budget{c.Budget};
        const std::vector<TSvgSubPath> paths = TSvgPathParser::Parse(QString::fromUtf8(c.Data), &budget);
        size_t points = 0;
        for (const TSvgSubPath& path : paths)
            points += path.Points.size();
        EXPECT_EQ(points, c.Points) << c.Data << " with " << c.Budget;
        EXPECT_EQ(budget.Exceeded, c.Exceeded) << c.Data << " with " << c.Budget;
        EXPECT_EQ(budget.Left, c.Exceeded ? c.Budget : c.Budget - int64_t(points)) << c.Data << " with " << c.Budget;
        if (c.Data == smooth && !c.Exceeded) {
            EXPECT_EQ(paths[0].Points, unlimited[0].Points);
        }
    }
}

TEST(SvgPathParserTest, ArcsCorrectTheirRadiiAndTakeCompactFlags) {
    // A quarter circle around the origin: 90 degrees at 4 degrees a point is 23 points.
    const std::vector<TSvgSubPath> quarter = Parse("M10 0 A10 10 0 0 1 0 10");
    ASSERT_EQ(quarter.size(), 1u);
    ASSERT_EQ(quarter[0].Points.size(), 1u + 23u);
    for (const TLayoutPointF& p : quarter[0].Points)
        EXPECT_NEAR(std::hypot(p.X, p.Y), 10, 1e-3);
    // Radii too small for the end point grow until they reach: a half circle of radius 5 above the line.
    const std::vector<TSvgSubPath> half = Parse("M0 0 A1 1 0 0 1 10 0");
    ASSERT_EQ(half[0].Points.size(), 1u + 45u);
    float top = 0;
    for (const TLayoutPointF& p : half[0].Points)
        top = std::min(top, p.Y);
    EXPECT_NEAR(top, -5, 0.01); // the nearest point lies 2 degrees off the top
    // The flags need no separators: "110" is large-arc 1, sweep 1 and x 0.
    const std::vector<TSvgSubPath> compact = Parse("M10 0 A10 10 0 110 10");
    ASSERT_EQ(compact.size(), 1u);
    EXPECT_EQ(compact[0].Points.back(), (TLayoutPointF{0, 10}));
    EXPECT_EQ(compact[0].Points.size(), 1u + 68u) << "the large arc: 270 degrees";
    // A zero radius or an arc to the current point is a straight line.
    EXPECT_EQ(Parse("M0 0 A0 5 0 0 1 10 0")[0].Points, (std::vector<TLayoutPointF>{{0, 0}, {10, 0}}));
    EXPECT_EQ(Parse("M0 0 L5 0 A5 5 0 0 1 5 0")[0].Points.size(), 3u);
    // Flags that cannot be read end the parse.
    EXPECT_EQ(Parse("M0 0 L5 0 A5 5 0 2 1 10 0")[0].Points.size(), 2u);
}

} // namespace
} // namespace Lumora
