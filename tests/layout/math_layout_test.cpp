// Box trees of formulas laid out with the fixed-metric measurer (16 px: 8 per character, baseline 16), so
// that every offset and extent below is exact.
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/math/math_dump.h"
#include "lumora/layout/math/math_layout.h"
#include "lumora/layout/overrides/extension_canvas.h"

#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Lumora;

namespace {

using Lumora::Testing::OnSmallStack;

constexpr uint32_t Black = 0xFF000000;
constexpr uint32_t ErrorRed = 0xFFCF222E;

TMathLayoutOptions Options(bool display) {
    return TMathLayoutOptions::Create(TMarkdownFontStyle::Create(QStringLiteral("math"), 16, false, false), Black,
                                      ErrorRed, display);
}

TMathBoxPtr Boxes(const QString& formula, bool display, ITextMeasurer& measurer) {
    return std::dynamic_pointer_cast<TMathBox>(TMathLayouter::Layout(formula, Options(display), measurer));
}

QString Dump(const QString& formula, bool display) {
    TFixedMetricsMeasurer measurer;
    return DumpMathBoxes(*Boxes(formula, display, measurer));
}

enum TStyle { Text, Display };

struct TBoxCase {
    TStyle Style;
    const char* Formula;
    const char* Boxes;
};

TEST(MathLayout, BoxTreesOfTheTypesettingRules) {
    const TBoxCase cases[] = {
        // A lower-case letter without ascender sits on the baseline at 0.46 of the size.
        {Text, "x", R"T(Group 8 x 7.36 + 0
  at 0,0 Glyph "x" 8 x 7.36 + 0 size 16 italic #FF000000
)T"},
        // An ascender reaches 0.7.
        {Text, "d", R"T(Group 8 x 11.2 + 0
  at 0,0 Glyph "d" 8 x 11.2 + 0 size 16 italic #FF000000
)T"},
        // A descender goes 0.21 below.
        {Text, "y", R"T(Group 8 x 7.36 + 3.36
  at 0,0 Glyph "y" 8 x 7.36 + 3.36 size 16 italic #FF000000
)T"},
        // Text style: parts in script size, numerator raised 0.44, denominator lowered 0.34.
        {Text, "\\frac{a}{b}", R"T(Group 8.8 x 12.192 + 5.44
  at 0,0 Group 8.8 x 12.192 + 5.44
    at 1.6,-7.04 Group 5.6 x 5.152 + 0
      at 0,0 Glyph "a" 5.6 x 5.152 + 0 size 11.2 italic #FF000000
    at 1.6,5.44 Group 5.6 x 7.84 + 0
      at 0,0 Glyph "b" 5.6 x 7.84 + 0 size 11.2 italic #FF000000
    at 0,-4 Rule 8.8 x 0.48 + 0.48 rect 0,-0.48,8.8,0.48 #FF000000
)T"},
        // Display style: parts in text size, larger shifts and clearance.
        {Display, "\\frac{a}{b}", R"T(Group 11.2 x 18.24 + 11.04
  at 0,0 Group 11.2 x 18.24 + 11.04
    at 1.6,-10.88 Group 8 x 7.36 + 0
      at 0,0 Glyph "a" 8 x 7.36 + 0 size 16 italic #FF000000
    at 1.6,11.04 Group 8 x 11.2 + 0
      at 0,0 Glyph "b" 8 x 11.2 + 0 size 16 italic #FF000000
    at 0,-4 Rule 11.2 x 0.48 + 0.48 rect 0,-0.48,11.2,0.48 #FF000000
)T"},
        // Display style: the sum is enlarged 1.4 and centred on the axis, limits above and below.
        {Display, "\\sum_{i=1}^n i", R"T(Group 27.4667 x 26.752 + 22
  at 0,0 Group 16.8 x 26.752 + 22
    at 2.8,0 Group 11.2 x 19.68 + 11.68
      at 0,3.84 Glyph "∑" 11.2 x 23.52 + 7.84 size 22.4 #FF000000
    at 5.6,-21.6 Glyph "n" 5.6 x 5.152 + 0 size 11.2 italic #FF000000
    at 0,21.44 Group 16.8 x 7.84 + 0.56
      at 0,0 Glyph "i" 5.6 x 7.84 + 0 size 11.2 italic #FF000000
      at 5.6,0 Glyph "=" 5.6 x 6.16 + 0.56 size 11.2 #FF000000
      at 11.2,0 Glyph "1" 5.6 x 7.616 + 0 size 11.2 #FF000000
  at 19.4667,0 Glyph "i" 8 x 11.2 + 0 size 16 italic #FF000000
)T"},
        // Text style: the same sum at its size with the scripts beside it.
        {Text, "\\sum_{i=1}^n i", R"T(Group 37.0667 x 12 + 8.16
  at 0,0 Group 26.4 x 12 + 8.16
    at 0,0 Glyph "∑" 8 x 12 + 4 size 16 #FF000000
    at 8.8,7.6 Group 16.8 x 7.84 + 0.56
      at 0,0 Glyph "i" 5.6 x 7.84 + 0 size 11.2 italic #FF000000
      at 5.6,0 Glyph "=" 5.6 x 6.16 + 0.56 size 11.2 #FF000000
      at 11.2,0 Glyph "1" 5.6 x 7.616 + 0 size 11.2 #FF000000
    at 8.8,-5.76 Glyph "n" 5.6 x 5.152 + 0 size 11.2 italic #FF000000
  at 29.0667,0 Glyph "i" 8 x 11.2 + 0 size 16 italic #FF000000
)T"},
        // An integral is enlarged in display style but keeps its scripts beside it.
        {Display, "\\int_0^1", R"T(Group 18.4 x 23.232 + 18.416
  at 0,0 Group 18.4 x 23.232 + 18.416
    at 0,0 Group 11.2 x 22.816 + 14.816
      at 0,3.84 Glyph "∫" 11.2 x 26.656 + 10.976 size 22.4 #FF000000
    at 12,18.416 Glyph "0" 5.6 x 7.616 + 0 size 11.2 #FF000000
    at 12,-15.616 Glyph "1" 5.6 x 7.616 + 0 size 11.2 #FF000000
)T"},
        // A minus at the start of a row or after an opening is no binary operator: no space around it.
        {Text, "-a(-b)", R"T(Group 48 x 12 + 4
  at 0,0 Glyph "−" 8 x 8.8 + 0.8 size 16 #FF000000
  at 8,0 Glyph "a" 8 x 7.36 + 0 size 16 italic #FF000000
  at 16,0 Glyph "(" 8 x 12 + 4 size 16 #FF000000
  at 24,0 Glyph "−" 8 x 8.8 + 0.8 size 16 #FF000000
  at 32,0 Glyph "b" 8 x 11.2 + 0 size 16 italic #FF000000
  at 40,0 Glyph ")" 8 x 12 + 4 size 16 #FF000000
)T"},
        // Spaces marked for text styles vanish in script style; an unknown command is drawn in the error colour.
        {Text, "x^{a+b}\\foo", R"T(Group 58.4 x 13.6 + 4
  at 0,0 Group 26.4 x 13.6 + 0
    at 0,0 Glyph "x" 8 x 7.36 + 0 size 16 italic #FF000000
    at 8.8,-5.76 Group 16.8 x 7.84 + 0.56
      at 0,0 Glyph "a" 5.6 x 5.152 + 0 size 11.2 italic #FF000000
      at 5.6,0 Glyph "+" 5.6 x 6.16 + 0.56 size 11.2 #FF000000
      at 11.2,0 Glyph "b" 5.6 x 7.84 + 0 size 11.2 italic #FF000000
  at 26.4,0 Glyph "\foo" 32 x 12 + 4 size 16 #FFCF222E
)T"},
        // Parentheses around a display fraction stretch into filled outlines.
        {Display, "\\left(\\frac{a}{b}\\right)", R"T(Group 25.6 x 19.04 + 11.04
  at 0,0 Group 25.6 x 19.04 + 11.04
    at 0,0 Group 7.2 x 19.04 + 11.04
      at 0,0 Polygon 26 points 7.2 x 19.04 + 11.04 #FF000000
    at 7.2,0 Group 11.2 x 18.24 + 11.04
      at 0,0 Group 11.2 x 18.24 + 11.04
        at 1.6,-10.88 Group 8 x 7.36 + 0
          at 0,0 Glyph "a" 8 x 7.36 + 0 size 16 italic #FF000000
        at 1.6,11.04 Group 8 x 11.2 + 0
          at 0,0 Glyph "b" 8 x 11.2 + 0 size 16 italic #FF000000
        at 0,-4 Rule 11.2 x 0.48 + 0.48 rect 0,-0.48,11.2,0.48 #FF000000
    at 18.4,0 Group 7.2 x 19.04 + 11.04
      at 0,0 Polygon 26 points 7.2 x 19.04 + 11.04 #FF000000
)T"},
        // An empty delimiter still takes 0.12 of the size; around a letter a parenthesis stays a glyph.
        {Text, "\\left. x \\right)", R"T(Group 17.92 x 12 + 4
  at 0,0 Group 17.92 x 12 + 4
    at 0,0 Group 1.92 x 0 + 0
    at 1.92,0 Group 8 x 7.36 + 0
      at 0,0 Glyph "x" 8 x 7.36 + 0 size 16 italic #FF000000
    at 9.92,0 Glyph ")" 8 x 12 + 4 size 16 #FF000000
)T"},
        // A binomial has no rule, and its clearance grows by the rule thickness.
        {Text, "\\binom{a}{b}", R"T(Group 23.2 x 13.76 + 5.76
  at 0,0 Group 23.2 x 13.76 + 5.76
    at 0,0 Group 7.2 x 13.76 + 5.76
      at 0,0 Polygon 26 points 7.2 x 13.76 + 5.76 #FF000000
    at 7.2,0 Group 8.8 x 12.192 + 5.76
      at 0,0 Group 8.8 x 12.192 + 5.76
        at 1.6,-7.04 Group 5.6 x 5.152 + 0
          at 0,0 Glyph "a" 5.6 x 5.152 + 0 size 11.2 italic #FF000000
        at 1.6,5.76 Group 5.6 x 7.84 + 0
          at 0,0 Glyph "b" 5.6 x 7.84 + 0 size 11.2 italic #FF000000
    at 16,0 Group 7.2 x 13.76 + 5.76
      at 0,0 Polygon 26 points 7.2 x 13.76 + 5.76 #FF000000
)T"},
        // Two lines are a centred one-column matrix in the formula's own style.
        {Display, "a\\\\bb", R"T(Group 19.84 x 17.28 + 9.28
  at 0,0 Group 1.92 x 0 + 0
  at 1.92,0 Group 16 x 17.28 + 9.28
    at 4,-9.92 Group 8 x 7.36 + 0
      at 0,0 Glyph "a" 8 x 7.36 + 0 size 16 italic #FF000000
    at 0,9.28 Group 16 x 11.2 + 0
      at 0,0 Glyph "b" 8 x 11.2 + 0 size 16 italic #FF000000
      at 8,0 Glyph "b" 8 x 11.2 + 0 size 16 italic #FF000000
  at 17.92,0 Group 1.92 x 0 + 0
)T"},
        // Scripts are 0.7 of the size, scripts on scripts 0.5.
        {Text, "x^{y^z}", R"T(Group 20.32 x 13.472 + 0
  at 0,0 Group 20.32 x 13.472 + 0
    at 0,0 Glyph "x" 8 x 7.36 + 0 size 16 italic #FF000000
    at 8.8,-5.76 Group 10.72 x 7.712 + 2.352
      at 0,0 Group 10.72 x 7.712 + 2.352
        at 0,0 Glyph "y" 5.6 x 5.152 + 2.352 size 11.2 italic #FF000000
        at 6.16,-4.032 Glyph "z" 4 x 3.68 + 0 size 8 italic #FF000000
)T"},
        // Letters map to the mathematical alphabets; the height factors follow the mapped letter.
        {Text, "\\mathbb{Rx}\\mathcal{B}\\mathfrak{a}\\mathsf{1}", R"T(Group 64 x 10.88 + 0
  at 0,0 Group 24 x 10.88 + 0
    at 0,0 Glyph "ℝ" 8 x 10.88 + 0 size 16 #FF000000
    at 8,0 Glyph "𝕩" 16 x 7.36 + 0 size 16 #FF000000
  at 24,0 Group 8 x 10.88 + 0
    at 0,0 Glyph "ℬ" 8 x 10.88 + 0 size 16 #FF000000
  at 32,0 Group 16 x 7.36 + 0
    at 0,0 Glyph "𝔞" 16 x 7.36 + 0 size 16 #FF000000
  at 48,0 Group 16 x 10.88 + 0
    at 0,0 Glyph "𝟣" 16 x 10.88 + 0 size 16 #FF000000
)T"},
        // Aligned columns alternate right and left alignment; cells are in text style.
        {Text, "\\begin{aligned}a&=bb\\\\ccc&=d\\end{aligned}", R"T(Group 70.6844 x 20 + 12
  at 0,0 Group 70.6844 x 20 + 12
    at 0,0 Group 1.92 x 0 + 0
    at 1.92,0 Group 66.8444 x 20 + 12
      at 16,-8.8 Group 8 x 7.36 + 0
        at 0,0 Glyph "a" 8 x 7.36 + 0 size 16 italic #FF000000
      at 38.4,-8.8 Group 28.4444 x 11.2 + 0.8
        at 0,0 Glyph "=" 8 x 8.8 + 0.8 size 16 #FF000000
        at 12.4444,0 Glyph "b" 8 x 11.2 + 0 size 16 italic #FF000000
        at 20.4444,0 Glyph "b" 8 x 11.2 + 0 size 16 italic #FF000000
      at 0,11.2 Group 24 x 7.36 + 0
        at 0,0 Glyph "c" 8 x 7.36 + 0 size 16 italic #FF000000
        at 8,0 Glyph "c" 8 x 7.36 + 0 size 16 italic #FF000000
        at 16,0 Glyph "c" 8 x 7.36 + 0 size 16 italic #FF000000
      at 38.4,11.2 Group 20.4444 x 11.2 + 0.8
        at 0,0 Glyph "=" 8 x 8.8 + 0.8 size 16 #FF000000
        at 12.4444,0 Glyph "d" 8 x 11.2 + 0 size 16 italic #FF000000
    at 68.7644,0 Group 1.92 x 0 + 0
)T"},
        // A radical: two strokes, the rule over the radicand and the index in script-script size.
        {Text, "\\sqrt[3]{x}", R"T(Group 18.88 x 10.88 + 0.96
  at 0,0 Group 18.88 x 10.88 + 0.96
    at 0,0 Polygon 4 points 3.56 x 3.936 + 0.96 #FF000000
    at 0,0 Polygon 4 points 9.28 x 9.44 + 0.96 #FF000000
    at 9.28,-9.92 Rule 9.6 x 0 + 0.96 rect 0,0,9.6,0.96 #FF000000
    at 10.08,0 Group 8 x 7.36 + 0
      at 0,0 Glyph "x" 8 x 7.36 + 0 size 16 italic #FF000000
    at 0,-1.12 Group 4 x 5.44 + 0
      at 0,0 Glyph "3" 4 x 5.44 + 0 size 8 #FF000000
)T"},
        // Accents sit over their base; the vector arrow smaller and closer; an overline is a rule.
        {Text, "\\hat{x}\\vec{v}\\overline{x}", R"T(Group 24 x 12.64 + 0
  at 0,0 Group 8 x 11.36 + 0
    at 0,0 Group 8 x 7.36 + 0
      at 0,0 Glyph "x" 8 x 7.36 + 0 size 16 italic #FF000000
    at 0,0.64 Glyph "ˆ" 8 x 0 + 0 size 16 #FF000000
  at 8,0 Group 8 x 12.64 + 0
    at 0,0 Group 8 x 7.36 + 0
      at 0,0 Glyph "v" 8 x 7.36 + 0 size 16 italic #FF000000
    at 1.6,-7.84 Glyph "→" 4.8 x 0 + 0 size 9.6 #FF000000
  at 16,0 Group 8 x 10.24 + 0
    at 0,0 Group 8 x 7.36 + 0
      at 0,0 Glyph "x" 8 x 7.36 + 0 size 16 italic #FF000000
    at 0,-10.24 Rule 8 x 0 + 0.96 rect 0,0,8,0.96 #FF000000
)T"},
    };
    for (const TBoxCase& c : cases)
        EXPECT_EQ(Dump(QString::fromUtf8(c.Formula), c.Style == Display), QString::fromUtf8(c.Boxes))
            << (c.Style == Display ? "display " : "text ") << c.Formula;
}

// Each array column aligns its cells as its letter says; columns past the letters are centred. Columns of
// 24 (three letters) with gaps of 14.4: a one-letter cell sits 0, 8 or 16 into its column.
TEST(MathLayout, ArrayColumnsAlignAsTheirLettersSay) {
    TFixedMetricsMeasurer measurer;
    const TMathBoxPtr root =
        Boxes(QStringLiteral("\\begin{array}{lcr}a&a&a&a\\\\bbb&bbb&bbb&bbb\\end{array}"), false, measurer);
    ASSERT_EQ(root->FChildren.size(), 1u);
    const TMathBoxPtr framed = root->FChildren[0].Box;
    ASSERT_EQ(framed->FChildren.size(), 3u);
    const TMathBox& body = *framed->FChildren[1].Box;
    ASSERT_EQ(body.FChildren.size(), 8u);
    const float columns[] = {0, 38.4f, 76.8f, 115.2f};
    const float offsets[] = {0, 8, 16, 8};
    for (size_t c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(body.FChildren[c].DX, columns[c] + offsets[c]) << "column " << c;
        EXPECT_FLOAT_EQ(body.FChildren[4 + c].DX, columns[c]) << "column " << c;
    }
}

TEST(MathLayout, StretchedParenthesisIsACrescentOfTheBodysHeight) {
    TFixedMetricsMeasurer measurer;
    const TMathBoxPtr root = Boxes(QStringLiteral("\\left(\\frac{a}{b}\\right)"), true, measurer);
    // Root row > delimited frame > left delimiter > its outline.
    const TMathBoxPtr left = root->FChildren[0].Box->FChildren[0].Box;
    ASSERT_EQ(left->FChildren.size(), 1u);
    const std::vector<TLayoutPointF>& points = left->FChildren[0].Box->FPoints;
    ASSERT_EQ(points.size(), 26u);
    // 0.45 x 16 wide, strokes 0.075 x 16; from 19.04 above the baseline to 11.04 below.
    const float w = 7.2f;
    const float t = 1.2f;
    EXPECT_FLOAT_EQ(points[0].X, w - t);
    EXPECT_FLOAT_EQ(points[0].Y, -19.04f);
    EXPECT_FLOAT_EQ(points[6].X, 0);
    EXPECT_FLOAT_EQ(points[6].Y, -4);
    EXPECT_FLOAT_EQ(points[12].X, w - t);
    EXPECT_FLOAT_EQ(points[12].Y, 11.04f);
    // The inner edge runs back up one stroke to the right.
    EXPECT_FLOAT_EQ(points[13].X, w);
    EXPECT_FLOAT_EQ(points[13].Y, 11.04f);
    EXPECT_FLOAT_EQ(points[19].X, t);
    EXPECT_FLOAT_EQ(points[25].Y, -19.04f);
}

TEST(MathLayout, DrawingPlacesGlyphsRulesAndStrokesAtTheOrigin) {
    TFixedMetricsMeasurer measurer;
    std::vector<IDisplayItemPtr> items;
    TDisplayListExtensionCanvas canvas(measurer, items, nullptr, TDisplayTextRunRole::Drawing);
    TMathLayouter::Layout(QStringLiteral("\\frac{1}{\\sqrt x}"), Options(false), measurer)->Draw(canvas, 100, 50);
    QStringList drawn;
    for (const IDisplayItemPtr& item : items) {
        const TLayoutRectF bounds = item->GetBounds();
        QString line =
            QStringLiteral("%1 %2,%3").arg(static_cast<int>(item->GetKind())).arg(bounds.Left).arg(bounds.Top);
        if (auto run = std::dynamic_pointer_cast<IDisplayTextRun>(item)) {
            line += u' ' + run->GetText();
            EXPECT_EQ(run->GetRole(), TDisplayTextRunRole::Drawing);
        }
        drawn << line;
    }
    // "1" in script size, centred over the wider denominator: its run's top is its baseline (50 - 7.04) less
    // the font baseline 11.2. The radical below: two strokes, its rule and the radicand; the fraction's rule
    // last, centred on the axis 4 above the baseline.
    EXPECT_EQ(drawn.join(u'|'), QStringLiteral("0 105.24,31.76 1|6 101.363,52.5357|6 103.437,48.6566|"
                                               "1 107.76,48.496|0 108.32,44.24 x|1 100,45.52"));
}

// A reaction arrow's labels stand above and below it in every style, in script size, and the arrow grows to
// reach past the wider label; a relation that is no arrow keeps its glyph under its label.
TEST(MathLayout, ArrowLabelsStandAboveAndBelowTheStretchedArrow) {
    const auto widen = [](std::optional<TLayoutRectF>& box, const TLayoutRectF& bounds) {
        box = !box ? bounds
                   : TLayoutRectF::Create(std::min(box->Left, bounds.Left), std::min(box->Top, bounds.Top),
                                          std::max(box->Right, bounds.Right), std::max(box->Bottom, bounds.Bottom));
    };
    for (const bool display : {false, true}) {
        SCOPED_TRACE(display ? "display" : "text");
        TFixedMetricsMeasurer measurer;
        std::vector<IDisplayItemPtr> items;
        TDisplayListExtensionCanvas canvas(measurer, items, nullptr, TDisplayTextRunRole::Drawing);
        const IMathLayoutPtr layout =
            TMathLayouter::Layout(QStringLiteral("\\ce{A <=>[xxxxxx][yyy] B}"), Options(display), measurer);
        layout->Draw(canvas, 0, 0);
        // The labels' glyph boxes (x from the baseline up 0.46 of the size, y from 0.46 above to 0.21 below).
        std::optional<TLayoutRectF> arrow, upper, lower;
        for (const IDisplayItemPtr& item : items) {
            if (item->GetKind() == TDisplayItemKind::Polygon) {
                widen(arrow, item->GetBounds());
                continue;
            }
            const auto run = std::dynamic_pointer_cast<IDisplayTextRun>(item);
            ASSERT_TRUE(run);
            ASSERT_NE(run->GetText(), QStringLiteral("\u21CC")) << "the stretched arrow is drawn, not the glyph";
            const float size = run->GetFont().Size;
            const float baseline = run->GetBounds().Top + run->GetBaseline();
            const float left = run->GetBounds().Left;
            const float right = run->GetBounds().Right;
            if (run->GetText() == u"x")
                widen(upper, TLayoutRectF::Create(left, baseline - 0.46f * size, right, baseline));
            else if (run->GetText() == u"y")
                widen(lower, TLayoutRectF::Create(left, baseline - 0.46f * size, right, baseline + 0.21f * size));
            else
                continue;
            EXPECT_FLOAT_EQ(size, 16 * 0.7f);
        }
        ASSERT_TRUE(arrow && upper && lower);
        EXPECT_LT(upper->Bottom, arrow->Top);
        EXPECT_GT(lower->Top, arrow->Bottom);
        EXPECT_LT(arrow->Left, upper->Left);
        EXPECT_GT(arrow->Right, upper->Right);
        // The arrow lies about the math axis, a quarter of the size above the baseline.
        EXPECT_LT(arrow->Top, -4);
        EXPECT_GT(arrow->Bottom, -4);
        EXPECT_GE(layout->GetAscent(), -upper->Top);
        EXPECT_GE(layout->GetDescent(), lower->Bottom);
    }
    TFixedMetricsMeasurer measurer;
    std::vector<IDisplayItemPtr> items;
    TDisplayListExtensionCanvas canvas(measurer, items, nullptr, TDisplayTextRunRole::Drawing);
    TMathLayouter::Layout(QStringLiteral("=\\limits^{abc}"), Options(false), measurer)->Draw(canvas, 0, 0);
    ASSERT_EQ(items.size(), 4u);
    const auto glyph = std::dynamic_pointer_cast<IDisplayTextRun>(items[0]);
    const auto label = std::dynamic_pointer_cast<IDisplayTextRun>(items[1]);
    ASSERT_TRUE(glyph && label);
    EXPECT_EQ(glyph->GetText(), QStringLiteral("="));
    EXPECT_EQ(label->GetText(), QStringLiteral("a"));
    // Above the glyph's box, which reaches 0.55 of the size.
    EXPECT_LT(label->GetBounds().Top + label->GetBaseline(), -0.55f * 16);
}

// A wide accent is drawn as wide as its whole base, above its tallest letter; a plain accent stays the
// font's glyph, centred.
TEST(MathLayout, AWideAccentSpansItsWholeBase) {
    for (const char* formula : {"\\widehat{xyz}", "\\widetilde{abc}", "\\widehat{A+B}"}) {
        SCOPED_TRACE(formula);
        TFixedMetricsMeasurer measurer;
        std::vector<IDisplayItemPtr> items;
        TDisplayListExtensionCanvas canvas(measurer, items, nullptr, TDisplayTextRunRole::Drawing);
        const TMathBoxPtr root = Boxes(QString::fromUtf8(formula), false, measurer);
        root->Draw(canvas, 0, 0);
        std::optional<TLayoutRectF> accent;
        for (const IDisplayItemPtr& item : items) {
            if (item->GetKind() == TDisplayItemKind::Polygon) {
                ASSERT_FALSE(accent) << "one outline";
                accent = item->GetBounds();
            } else if (const auto run = std::dynamic_pointer_cast<IDisplayTextRun>(item)) {
                ASSERT_NE(run->GetText(), QStringLiteral("\u02C6"));
                ASSERT_NE(run->GetText(), QStringLiteral("\u02DC"));
            }
        }
        ASSERT_TRUE(accent);
        const TMathBox& base = *root->FChildren[0].Box->FChildren[0].Box;
        EXPECT_NEAR(accent->Left, 0, 0.01);
        EXPECT_NEAR(accent->Right, base.FWidth, 0.01);
        EXPECT_LT(accent->Bottom, -base.FAscent);
        EXPECT_GE(root->FAscent, -accent->Top);
    }
    TFixedMetricsMeasurer measurer;
    EXPECT_EQ(DumpMathBoxes(*Boxes(QStringLiteral("\\hat{xyz}"), false, measurer)).count(u'\u02C6'), 1);
}

// A comma in braces is an ordinary character, as in "1{,}000": no punctuation space after it. Glyphs are 8
// wide; the space after a bare comma is 3 mu of 16.
TEST(MathLayout, ABracedCommaTakesNoPunctuationSpace) {
    const struct {
        const char* Formula;
        float Width;
    } cases[] = {{"1{,}000{,}000", 72}, {"1,000", 40 + 16 * 3 / 18.0f}, {"a{;}b", 24}};
    for (const auto& c : cases) {
        TFixedMetricsMeasurer measurer;
        EXPECT_FLOAT_EQ(Boxes(QString::fromUtf8(c.Formula), false, measurer)->FWidth, c.Width) << c.Formula;
    }
}

TEST(MathLayout, ColoursAndErrorsTakeTheirColour) {
    TFixedMetricsMeasurer measurer;
    std::vector<IDisplayItemPtr> items;
    TDisplayListExtensionCanvas canvas(measurer, items, nullptr, TDisplayTextRunRole::Drawing);
    TMathLayouter::Layout(QStringLiteral("\\textcolor{#00ff00}{a\\frac{b}{c}}d\\nope"), Options(false), measurer)
        ->Draw(canvas, 0, 0);
    std::vector<uint32_t> colors;
    for (const IDisplayItemPtr& item : items) {
        if (auto run = std::dynamic_pointer_cast<IDisplayTextRun>(item))
            colors.push_back(run->GetColor());
        else if (auto rectangle = std::dynamic_pointer_cast<IDisplayRectangle>(item))
            colors.push_back(rectangle->GetFillColor());
    }
    // a, b, c and the rule in green; d in the text colour again; the unknown command in the error colour.
    EXPECT_EQ(colors, (std::vector<uint32_t>{0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, Black, ErrorRed}));
}

TEST(MathLayout, ImpossibleEnumerationValuesRaise) {
    TFixedMetricsMeasurer measurer;
    auto odd = std::make_shared<TMathNode>(static_cast<TMathNodeKind>(40));
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Unhandled math node kind: 40",
                         TMathLayouter::LayoutNode(odd, Options(false), measurer));
    auto matrix = std::make_shared<TMathNode>(TMathNodeKind::Matrix);
    matrix->FAlignment = static_cast<TMathColumnAlignment>(7);
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Unhandled column alignment: 7",
                         TMathLayouter::LayoutNode(matrix, Options(false), measurer));
    std::vector<IDisplayItemPtr> items;
    TDisplayListExtensionCanvas canvas(measurer, items, nullptr, TDisplayTextRunRole::Drawing);
    const TMathBox box(static_cast<TMathBoxKind>(9));
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Unhandled math box kind: 9", box.Draw(canvas, 0, 0));
}

TEST(MathGlyphMapper, MapsLettersAndDigitsOfEachAlphabet) {
    const struct {
        TMathFontVariant Variant;
        const char* Text;
        const char* Mapped;
    } cases[] = {
        {TMathFontVariant::DoubleStruck, "ABCHNPQRZaz09",
         "\U0001D538\U0001D539\u2102\u210D\u2115\u2119\u211A\u211D"
         "\u2124\U0001D552\U0001D56B\U0001D7D8\U0001D7E1"},
        {TMathFontVariant::Script, "ABEFHILMRego9",
         "\U0001D49C\u212C\u2130\u2131\u210B\u2110\u2112\u2133\u211B"
         "\u212F\u210A\u2134"
         "9"},
        {TMathFontVariant::Fraktur, "ACHIRZa1",
         "\U0001D504\u212D\u210C\u2111\u211C\u2128\U0001D51E"
         "1"},
        {TMathFontVariant::SansSerif, "Aa0", "\U0001D5A0\U0001D5BA\U0001D7E2"},
        {TMathFontVariant::Monospace, "Zz9", "\U0001D689\U0001D6A3\U0001D7FF"},
        // Other characters, and the variants drawn with font styles, stay as they are.
        {TMathFontVariant::DoubleStruck, "\u03B1+", "\u03B1+"},
        {TMathFontVariant::Bold, "Ab1", "Ab1"},
        {TMathFontVariant::Italic, "x", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMathGlyphMapper::Apply(QString::fromUtf8(c.Text), c.Variant), QString::fromUtf8(c.Mapped)) << c.Text;
}

TEST(MathLayoutCache, LaysEachFormulaOutOncePerFontAndOptions) {
    TFixedMetricsMeasurer measurer;
    TMathLayoutCache cache;
    const IMathLayoutPtr first = cache.Layout(QStringLiteral("x^2"), Options(false), measurer);
    EXPECT_EQ(cache.Layout(QStringLiteral("x^2"), Options(false), measurer), first);
    EXPECT_EQ(cache.LayoutCount(), 1);
    TMathLayoutOptions red = Options(false);
    red.TextColor = 0xFFFF0000;
    EXPECT_NE(cache.Layout(QStringLiteral("x^2"), red, measurer), first);
    EXPECT_NE(cache.Layout(QStringLiteral("x^2"), Options(true), measurer), first);
    TMathLayoutOptions larger = Options(false);
    larger.Font.Size = 20;
    EXPECT_NE(cache.Layout(QStringLiteral("x^2"), larger, measurer), first);
    EXPECT_NE(cache.Layout(QStringLiteral("x^3"), Options(false), measurer), first);
    EXPECT_EQ(cache.LayoutCount(), 5);
}

// Hostile formulas are laid out on a small stack, and the work of laying out grows with the text alone.
TEST(MathLayout, DeepAndLongFormulasStayBoundedAndLinear) {
    OnSmallStack(
        [] {
            // Every construct that nests, each past the depth limit; the stack they need does not grow with
            // the nesting beyond that.
            const QString formulas[] = {
                QString(150, u'{') + u'x' + QString(150, u'}'),
                QString(100000, u'{'),
                QStringLiteral("\\frac{").repeated(120) + QStringLiteral("}").repeated(120),
                QStringLiteral("\\ce{").repeated(6) + QStringLiteral("H}").repeated(6),
                u'x' + QString(3000, u'\''),
                QStringLiteral("\\sqrt[").repeated(120),
                QStringLiteral("\\left(").repeated(120),
                QStringLiteral("\\begin{pmatrix}").repeated(120),
                QStringLiteral("x^{").repeated(120),
                QStringLiteral("\\textcolor{red}{\\hat{").repeated(60),
            };
            for (const QString& formula : formulas) {
                for (const bool display : {false, true}) {
                    TFixedMetricsMeasurer measurer;
                    const TMathBoxPtr box = Boxes(formula, display, measurer);
                    EXPECT_TRUE(std::isfinite(box->FWidth) && std::isfinite(box->FAscent));
                    std::vector<IDisplayItemPtr> items;
                    TDisplayListExtensionCanvas canvas(measurer, items, nullptr, TDisplayTextRunRole::Drawing);
                    box->Draw(canvas, 0, 0);
                }
            }
        },
        Testing::FormulaStackBytes);
    auto measured = [](const QString& formula) {
        TFixedMetricsMeasurer measurer;
        Boxes(formula, true, measurer);
        return measurer.MeasureTextCount();
    };
    for (const QString& piece : {QStringLiteral("\\frac{a}{b}^2_c+"), QStringLiteral("x'"),
                                 QStringLiteral("\\left(\\sqrt[3]{x}\\right)\\\\"), QStringLiteral("{")}) {
        const int single = measured(piece.repeated(500));
        EXPECT_LE(measured(piece.repeated(1000)), 2 * single + 10) << piece.toStdString();
    }
}

} // namespace
