/*
 * Draws small charts from JSON text and checks the display items that come out: their kinds,
 * order, coordinates and colours. A test builds the JSON with ChartJson, lets DrawChart parse it
 * and lay it out, then picks lines, boxes, wedges or texts out of the drawing. Expected positions
 * follow from the fixed text metrics and from a content area of 8 to 632 across and 8 to 352 down
 * in a chart 640 wide. Several checks depend on drawing order: grid lines come first, from the
 * lowest tick to the highest. The wrapping test calls WrapChartLabel directly and draws nothing.
 */
#include "chart_test_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

// With the legend shown, its band would shift the plot, and its texts and colour boxes would mix
// with those that Texts and Boxes return.
const QString NoLegend = QStringLiteral(R"({"plugins":{"legend":{"display":false}}})");

// Legend off, y axis options added.
QString Options(const QString& scales = QString(), const QString& more = QString()) {
    // The outermost brace stays open here so that further members can be appended; the return
    // statement closes it.
    QString options = QStringLiteral(R"({"plugins":{"legend":{"display":false}})");
    // The argument is the y axis object itself: {"min":0} ends up as "scales":{"y":{"min":0}}.
    if (!scales.isEmpty())
        options += QStringLiteral(R"(,"scales":{"y":%1})").arg(scales);
    // Takes bare members without a leading comma or braces, such as "indexAxis":"y".
    if (!more.isEmpty())
        options += u',' + more;
    return options + u'}';
}

float Distance(const TLayoutPointF& a, const TLayoutPointF& b) {
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

bool IsFinite(const TLayoutRectF& r) {
    return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) && std::isfinite(r.Bottom);
}

// Every coordinate finite, every shape (texts aside) inside the chart's own rectangle.
void ExpectShapesInside(const TChartDrawing& drawing, const TLayoutRectF& chart, const QString& what) {
    for (const IDisplayItemPtr& item : drawing.Items) {
        const TLayoutRectF bounds = item->Bounds();
        ASSERT_TRUE(IsFinite(bounds)) << what.toStdString();
        if (const auto polygon = std::dynamic_pointer_cast<IDisplayPolygon>(item)) {
            // The corners are checked one by one, since the finite bounds of an item do not by
            // themselves show that each of its points is finite.
            for (int i = 0; i < polygon->PointCount(); ++i) {
                ASSERT_TRUE(std::isfinite(polygon->Point(i).X) && std::isfinite(polygon->Point(i).Y))
                    << what.toStdString();
            }
        }
        // A label may overhang the plot, as the last x label of the scatter test does by half a
        // character; its bounds have already been checked for finiteness above.
        if (item->Kind() == TDisplayItemKind::TextRun)
            continue;
        EXPECT_TRUE(bounds.Left >= chart.Left && bounds.Right <= chart.Right && bounds.Top >= chart.Top &&
                    bounds.Bottom <= chart.Bottom)
            << what.toStdString() << ": " << bounds.Left << "," << bounds.Top << "," << bounds.Right << ","
            << bounds.Bottom;
    }
}

// The width is given in characters: the measurer makes each one 5.5 wide at font size 11, so 9
// characters become 49.5.
std::vector<QString> WrapLines(const QString& text, int maxLines, float characters) {
    TFixedMetricsMeasurer measurer;
    const TMarkdownFontStyle font = TMarkdownFontStyle::Create("Sans", 11, false, false);
    const QStringList lines = WrapChartLabel(measurer, font, text, maxLines, characters * 5.5f);
    return {lines.begin(), lines.end()};
}

// Tells series lines, drawn 2 wide, from the thinner or thicker lines of the grid. The exact float
// comparison works because 2 has an exact binary form.
std::vector<std::shared_ptr<IDisplayLine>> LinesOfWidth(const TChartDrawing& drawing, float width) {
    std::vector<std::shared_ptr<IDisplayLine>> lines;
    for (const auto& line : drawing.All<IDisplayLine>())
        if (line->StrokeWidth() == width)
            lines.push_back(line);
    return lines;
}

} // namespace

TEST(ChartLabelWrapTest, WrappingAndShortening) {
    struct Case {
        const char* Text;
        int MaxLines;
        // Fractions probe widths between whole characters: 0.9 is too narrow even for the
        // ellipsis, while 1.5 holds the ellipsis but no character beside it.
        float Characters; // the width in characters of the fixed measurer
        std::vector<QString> Lines;
    };
    const Case cases[] = {
        {"short", 3, 18, {"short"}},
        {"alpha beta gamma", 3, 9, {"alpha", "beta", "gamma"}},
        {"alpha beta gamma", 3, 10, {"alpha beta", "gamma"}},    // "alpha beta" is 10 wide and fits
        {"alpha beta gamma", 2, 9, {"alpha", "beta gam\u2026"}}, // the last line takes every remaining word
        {"alpha beta gamma", 1, 9, {"alpha be\u2026"}},
        {"  alpha   beta  ", 3, 6, {"alpha", "beta"}}, // empty pieces dropped
        {"extraordinary", 3, 9, {"extraord\u2026"}},   // one word too wide: a prefix and "…"
        {"ab cdefgh", 1, 4, {"ab\u2026"}},             // a prefix ending in a blank is trimmed
        {"alpha beta", 3, 0.9f, {"alpha beta"}},       // not even "…" fits: whole
        {"ab cd", 3, 1.5f, {"ab cd"}},                 // no line keeps a character: whole
        // The second line would lose everything (a pair is never split), so one line is tried instead.
        {"a \U0001F600b", 3, 2.2f, {"a\u2026"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapLines(QString::fromUtf8(c.Text), c.MaxLines, c.Characters), c.Lines) << c.Text;
}

TEST(ChartCategoryPlotTest, LongLabelsWrapAndRaiseThePlotBottom) {
    // Ticks 0 to 1 by 0.2: tick band 16.5 + 6, so eight slots of 601.5 / 8 from x = 30.5; labels fit in 71.19.
    const TChartDrawing drawing = DrawChart(ChartJson(
        "bar", R"({"labels":["alpha beta gamma","b","c","d","e","f","g","h"],"datasets":[{"data":[1]}]})", NoLegend));
    const auto texts = drawing.All<IDisplayTextRun>();
    const auto find = [&](const QString& text) {
        return *std::find_if(texts.begin(), texts.end(), [&](const auto& run) { return run->Text() == text; });
    };
    // The middle of the first slot: half of 601.5 / 8 is 601.5 / 16, or about 37.6 to the right of
    // the plot's left edge.
    const float centre = 30.5f + 601.5f / 16;
    // Two lines: the label band is 2 x 13.75 + 6 high, the lines start 6 below the plot.
    EXPECT_FLOAT_EQ(find("alpha beta")->Bounds().Top, 352 - 33.5f + 6);
    // "alpha beta" takes 55 of the 71.19 available and the whole label would take 88, so "gamma"
    // moves to a second line, one line height of 13.75 lower.
    EXPECT_FLOAT_EQ(find("gamma")->Bounds().Top, 352 - 33.5f + 6 + 13.75f);
    EXPECT_FLOAT_EQ((find("gamma")->Bounds().Left + find("gamma")->Bounds().Right) / 2, centre);
    // The first line is the grid line of the lowest tick, so it shows that the plot bottom rose
    // with the taller label band.
    EXPECT_FLOAT_EQ(drawing.All<IDisplayLine>().front()->StartPoint().Y, 352 - 33.5f);
}

TEST(ChartCategoryPlotTest, NoLabelsDrawTheGridButNoSeries) {
    for (const char* kind : {"bar", "line"}) {
        const TChartDrawing drawing =
            DrawChart(ChartJson(kind, R"({"datasets":[{"data":[1,2],"fill":true}]})", NoLegend));
        // A grid line per tick label.
        EXPECT_GE(drawing.Texts().size(), 5u) << kind;
        // Without category labels each text is a tick label, so equal counts mean one grid line
        // per tick and no series segment in the line chart.
        EXPECT_EQ(drawing.All<IDisplayLine>().size(), drawing.Texts().size()) << kind;
        EXPECT_TRUE(drawing.All<IDisplayRectangle>().empty()) << kind;
        EXPECT_TRUE(drawing.All<IDisplayPolygon>().empty()) << kind;
    }
}

TEST(ChartCategoryPlotTest, LinesJoinPointsAndFillToTheBaseline) {
    const TChartDrawing one =
        DrawChart(ChartJson("line", R"({"labels":["a","b"],"datasets":[{"data":[1],"fill":true}]})", NoLegend));
    // One value for two labels gives one point. The area is that point plus two baseline corners
    // below it, and a single point has no segment to draw.
    ASSERT_EQ(one.All<IDisplayPolygon>().size(), 1u);
    EXPECT_EQ(one.All<IDisplayPolygon>().front()->PointCount(), 3);
    EXPECT_TRUE(LinesOfWidth(one, 2).empty());

    const TChartDrawing three = DrawChart(
        ChartJson("line", R"({"labels":["a","b","c"],"datasets":[{"data":[1,3,2,9],"fill":true}]})", NoLegend));
    // Points 0 to 2 are the values, point 3 lies on the baseline under the last value and point 4
    // under the first, hence 3 + 2 corners.
    const auto area = three.All<IDisplayPolygon>().front();
    ASSERT_EQ(area->PointCount(), 5);
    EXPECT_EQ(area->FillColor(), TChartLayoutBuilder::TranslucentColor(FirstPaletteColor));
    // Closed along the baseline, which is the axis bottom here (0 to 10).
    const float bottom = three.All<IDisplayLine>().front()->StartPoint().Y;
    EXPECT_FLOAT_EQ(area->Point(3).Y, bottom);
    EXPECT_FLOAT_EQ(area->Point(4).Y, bottom);
    EXPECT_FLOAT_EQ(area->Point(3).X, area->Point(2).X);
    EXPECT_FLOAT_EQ(area->Point(4).X, area->Point(0).X);
    // Two segments for three points: the fourth value has no label.
    const auto segments = LinesOfWidth(three, 2);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0]->Color(), FirstPaletteColor);
}

TEST(ChartBarPlotTest, StackedSegmentsGoUpAndDownFromTheBaseline) {
    const TChartDrawing drawing = DrawChart(ChartJson(
        "bar", R"({"labels":["a"],"datasets":[{"data":[3]},{"data":[-2]}]})", Options(R"({"stacked":true})")));
    const auto up = drawing.Boxes(FirstPaletteColor);
    const auto down = drawing.Boxes(SecondPaletteColor);
    ASSERT_EQ(up.size(), 1u);
    ASSERT_EQ(down.size(), 1u);
    // The positive and the negative segment both start at zero and grow apart, so they touch there
    // instead of the second one starting at 3.
    EXPECT_FLOAT_EQ(up[0].Bottom, down[0].Top);
    // The ratio 3 / 2 holds whatever range the axis picks, so the test needs no tick values.
    EXPECT_NEAR(up[0].Height() / down[0].Height(), 1.5f, 1e-4);
    // One bar 0.6 of the slot wide, centred.
    EXPECT_FLOAT_EQ(up[0].Left, down[0].Left);
}

TEST(ChartBarPlotTest, GroupedBarsShareTheGroup) {
    const TChartDrawing drawing =
        DrawChart(ChartJson("bar", R"({"labels":["a"],"datasets":[{"data":[3]},{"data":[-2]}]})", NoLegend));
    const auto first = drawing.Boxes(FirstPaletteColor);
    const auto second = drawing.Boxes(SecondPaletteColor);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Neighbours in a group touch without a gap, the first dataset on the left.
    EXPECT_FLOAT_EQ(first[0].Right, second[0].Left);
    EXPECT_FLOAT_EQ(first[0].Bottom, second[0].Top); // both from the zero line
}

TEST(ChartBarPlotTest, OnlyNegativeBarsHangFromTheZeroLine) {
    const TChartDrawing drawing =
        DrawChart(ChartJson("bar", R"({"labels":["a","b"],"datasets":[{"data":[-3,-8]}]})", NoLegend));
    const auto bars = drawing.Boxes(FirstPaletteColor);
    ASSERT_EQ(bars.size(), 2u);
    // Bars add no lines, so the last line is the highest grid line. With nothing but negative
    // values that tick is zero, and the bars hang down from it.
    const float zeroLine = drawing.All<IDisplayLine>().back().get()->StartPoint().Y; // the top tick is 0
    EXPECT_FLOAT_EQ(bars[0].Top, zeroLine);
    EXPECT_FLOAT_EQ(bars[1].Top, zeroLine);
    EXPECT_NEAR(bars[0].Height() / bars[1].Height(), 3.0f / 8.0f, 1e-5);
}

TEST(ChartBarPlotTest, StacksSumFromZeroWhatEverTheAxisMinimum) {
    // Axis 5 to 10: the stack 3 + 4 shows 5 to 7, not 5 to 12.
    const TChartDrawing drawing =
        DrawChart(ChartJson("bar", R"({"labels":["a"],"datasets":[{"data":[3]},{"data":[4]}]})",
                            Options(R"({"stacked":true,"min":5,"max":10})")));
    const auto grid = drawing.All<IDisplayLine>();
    // Steps of 1 from 5 to 10 give six grid lines, the first at the axis minimum and the last at
    // the maximum.
    ASSERT_EQ(grid.size(), 6u);
    const float bottom = grid.front()->StartPoint().Y;
    const float top = grid.back()->StartPoint().Y;
    const auto below = drawing.Boxes(FirstPaletteColor);
    const auto above = drawing.Boxes(SecondPaletteColor);
    ASSERT_EQ(below.size(), 1u);
    ASSERT_EQ(above.size(), 1u);
    // The first segment covers 0 to 3, wholly below the axis minimum of 5. It collapses to no
    // height but is still drawn, which keeps the box count at one.
    EXPECT_FLOAT_EQ(below[0].Height(), 0);
    EXPECT_FLOAT_EQ(above[0].Bottom, bottom);
    // The second segment covers 3 to 7 and is cut to 5 to 7: 2 of the 5 units on the axis, so 0.4
    // of the plot height.
    EXPECT_NEAR(above[0].Top, bottom - (bottom - top) * 0.4f, 1e-3);
}

TEST(ChartBarPlotTest, HorizontalBarsRunFromTheBaselineAcrossRows) {
    const TChartDrawing drawing = DrawChart(ChartJson("bar", R"({"labels":["one","two"],"datasets":[{"data":[2,-1]}]})",
                                                      Options({}, R"("indexAxis":"y")")));
    const auto bars = drawing.Boxes(FirstPaletteColor);
    ASSERT_EQ(bars.size(), 2u);
    // The bar for 2 runs right from zero and the bar for -1 runs left, so the left edge of one
    // meets the right edge of the other.
    EXPECT_FLOAT_EQ(bars[0].Left, bars[1].Right); // the zero line
    EXPECT_NEAR(bars[0].Width() / bars[1].Width(), 2.0f, 1e-4);
    // Rows follow the label order from the top down, and y grows downwards.
    EXPECT_LT(bars[0].Bottom, bars[1].Top);
    // Labels end 6 before the plot, which starts after the widest label: 8 + 16.5 + 6.
    const auto texts = drawing.All<IDisplayTextRun>();
    const auto one = std::find_if(texts.begin(), texts.end(), [](const auto& run) { return run->Text() == "one"; });
    ASSERT_NE(one, texts.end());
    // "one" is 3 x 5.5 = 16.5 wide and begins at the content edge 8, so it ends at 24.5; the gap
    // of 6 then puts the plot at 30.5.
    EXPECT_FLOAT_EQ((*one)->Bounds().Right, 24.5f);
    EXPECT_FLOAT_EQ(drawing.All<IDisplayLine>().front()->StartPoint().X, 30.5f);
}

TEST(ChartPlotTest, OutOfRangeAndHugeValuesStayInsideTheChart) {
    struct Case {
        const char* Kind;
        const char* Data;
        const char* Options;
    };
    // The numbers press on the limits of double. 1.7e308 is finite, but adding two of them, or
    // taking the span from -1.7e308 to 1.7e308, overflows to infinity. 1e-320 is subnormal, so
    // dividing 1 by it overflows as well. At 1e300 a range widened by 1 stays empty, because the 1
    // is lost in rounding.
    const Case cases[] = {
        {"bar", R"({"labels":["a","b"],"datasets":[{"data":[50,-50]}]})", R"({"scales":{"y":{"min":0,"max":10}}})"},
        {"line", R"({"labels":["a","b"],"datasets":[{"data":[50,-50],"fill":true}]})",
         R"({"scales":{"y":{"min":0,"max":10}}})"},
        {"bar", R"({"labels":["a","b"],"datasets":[{"data":[50,-50]}]})",
         R"({"indexAxis":"y","scales":{"y":{"min":0,"max":10}}})"},
        {"bar", R"({"labels":["a","b"],"datasets":[{"data":[1.7e308,-1.7e308]},{"data":[1.7e308,-1.7e308]}]})",
         R"({"scales":{"x":{"stacked":true}}})"},
        {"bar", R"({"labels":["a","b"],"datasets":[{"data":[1.7e308,-1.7e308]},{"data":[1.7e308,-1.7e308]}]})",
         R"({"indexAxis":"y","scales":{"x":{"stacked":true}}})"},
        {"line", R"({"labels":["a","b"],"datasets":[{"data":[1.7e308,-1.7e308],"fill":true}]})", ""},
        {"bar", R"({"labels":["a"],"datasets":[{"data":[1]}]})", R"({"scales":{"y":{"min":1e308,"max":-1e308}}})"},
        {"line", R"({"labels":["a"],"datasets":[{"data":[1e-320]}]})", R"({"scales":{"y":{"min":0,"max":1e-320}}})"},
        {"radar", R"({"labels":["a","b","c"],"datasets":[{"data":[20,5,-5]}]})", R"({"scales":{"y":{"max":10}}})"},
        {"radar", R"({"labels":["a","b","c"],"datasets":[{"data":[1.7e308,1.7e308,1]}]})", ""},
        {"scatter", R"({"datasets":[{"data":[{"x":1.7e308,"y":-1.7e308},{"x":-1.7e308,"y":1.7e308},{"x":0}]}]})", ""},
        {"scatter", R"({"datasets":[{"data":[{"x":1e300,"y":1e300},{"x":1e300,"y":1e300}]}]})", ""},
        {"pie", R"({"labels":["a","b","c"],"datasets":[{"data":[1.7e308,1.7e308,1.7e308]}]})", ""},
        {"doughnut", R"({"labels":["a","b"],"datasets":[{"data":[1e-320,0]}]})", ""},
    };
    for (const Case& c : cases) {
        // An empty options text makes ChartJson leave the member out, so those cases run with the
        // default options and the legend setting that comes with them.
        const QString json = ChartJson(c.Kind, c.Data, QString::fromUtf8(c.Options));
        // The height is passed explicitly so that the drawing bounds equal the rectangle checked
        // below.
        const TChartDrawing drawing = DrawChart(json, 640, 360);
        // An empty drawing would pass the containment check without testing anything.
        EXPECT_FALSE(drawing.Items.empty()) << json.toStdString();
        ExpectShapesInside(drawing, {0, 0, 640, 360}, json);
    }
}

TEST(ChartPlotTest, ValuesBeyondExplicitEndsStayOnThem) {
    const TChartDrawing bars = DrawChart(
        ChartJson("bar", R"({"labels":["a","b"],"datasets":[{"data":[50,-50]}]})", Options(R"({"min":0,"max":10})")));
    const auto grid = bars.All<IDisplayLine>();
    const auto boxes = bars.Boxes(FirstPaletteColor);
    ASSERT_EQ(boxes.size(), 2u);
    // 50 is cut to the maximum of 10, so the bar spans the full plot from the lowest grid line to
    // the highest.
    EXPECT_FLOAT_EQ(boxes[0].Top, grid.back()->StartPoint().Y);
    EXPECT_FLOAT_EQ(boxes[0].Bottom, grid.front()->StartPoint().Y);
    // -50 is cut to the minimum of 0, where the bar also starts. A box without height remains,
    // which is why two boxes are expected.
    EXPECT_FLOAT_EQ(boxes[1].Height(), 0);
}

TEST(ChartPlotTest, InvertedExplicitEndsDrawNoSeries) {
    const TChartDrawing drawing =
        DrawChart(ChartJson("bar", R"({"labels":["a"],"datasets":[{"data":[3]}]})", Options(R"({"min":0,"max":-5})")));
    // The two given ends become the tick labels in the order min, max, followed by the category;
    // only the bar itself is left out.
    EXPECT_EQ(drawing.Texts(), (std::vector<QString>{"0", "-5", "a"}));
    EXPECT_TRUE(drawing.All<IDisplayRectangle>().empty());
}

TEST(ChartPiePlotTest, SlicesAndShares) {
    const TChartDrawing drawing =
        DrawChart(ChartJson("pie", R"({"labels":["a","b","c"],"datasets":[{"data":[1,1,-5]}]})"));
    const auto wedges = drawing.All<IDisplayWedge>();
    // The negative value counts as zero in the total of 2, so the others get 180 degrees each. Its
    // wedge stays in the list with no sweep and keeps its own palette colour.
    ASSERT_EQ(wedges.size(), 3u);
    EXPECT_FLOAT_EQ(wedges[0]->StartAngle(), 0);
    EXPECT_FLOAT_EQ(wedges[0]->SweepAngle(), 180);
    EXPECT_FLOAT_EQ(wedges[1]->StartAngle(), 180);
    EXPECT_FLOAT_EQ(wedges[1]->SweepAngle(), 180);
    EXPECT_FLOAT_EQ(wedges[2]->SweepAngle(), 0);
    EXPECT_EQ(wedges[0]->InnerRadius(), 0);
    EXPECT_EQ(wedges[2]->FillColor(), 0xFFE15759u); // the palette's third colour
    // The legend lists the categories with the slice colours; the shares come after every slice.
    EXPECT_EQ(drawing.Texts(), (std::vector<QString>{"a", "b", "c", "50%", "50%"}));
    // Slices are wedges, not rectangles, so the one box in this colour is the legend's.
    EXPECT_EQ(drawing.Boxes(SecondPaletteColor).size(), 1u);
    // Legend band 21.75: the pie fits the remaining 322.25 high area, 0.9 of half of it.
    EXPECT_FLOAT_EQ(wedges[0]->OuterRadius(), 322.25f / 2 * 0.9f);
    EXPECT_EQ(wedges[0]->Center(), (TLayoutPointF{320, (29.75f + 352) / 2}));
}

TEST(ChartPiePlotTest, DegenerateCases) {
    // Values but no labels, no positive value, or no values at all: nothing but the legend.
    for (const char* data : {R"({"datasets":[{"data":[1,2]}]})", R"({"labels":["a"],"datasets":[{"data":[-1]}]})",
                             R"({"labels":["a"],"datasets":[1]})"})
        EXPECT_TRUE(DrawChart(ChartJson("pie", data)).All<IDisplayWedge>().empty()) << data;

    const TChartDrawing doughnut =
        DrawChart(ChartJson("doughnut", R"({"labels":["a","b"],"datasets":[{"data":[1,35]}]})"));
    const auto wedges = doughnut.All<IDisplayWedge>();
    ASSERT_EQ(wedges.size(), 2u);
    EXPECT_FLOAT_EQ(wedges[0]->InnerRadius(), wedges[0]->OuterRadius() * 0.55f);
    // 1 of 36 is 10 degrees, and 35 / 36 is 97.2 percent, shown as "97%".
    EXPECT_FLOAT_EQ(wedges[0]->SweepAngle(), 10);
    // The 10-degree slice gets no share text.
    EXPECT_EQ(doughnut.Texts(), (std::vector<QString>{"a", "b", "97%"}));
}

TEST(ChartRadarPlotTest, WebAxesAndSeries) {
    // Two labels do not span a web, so nothing at all is drawn, not even the category names.
    EXPECT_TRUE(
        DrawChart(ChartJson("radar", R"({"labels":["a","b"],"datasets":[{"data":[1,2]}]})", NoLegend)).Items.empty());

    const TChartDrawing twoValues =
        DrawChart(ChartJson("radar", R"({"labels":["a","b","c"],"datasets":[{"data":[1,2]}]})", NoLegend));
    EXPECT_EQ(twoValues.All<IDisplayLine>().size(), 4u * 3 + 3); // four rings and three axes
    EXPECT_EQ(twoValues.Texts(), (std::vector<QString>{"a", "b", "c"}));
    // Two values for three axes do not make an area, so the web stands alone.
    EXPECT_TRUE(twoValues.All<IDisplayPolygon>().empty());

    // A value above the maximum stays on the outer ring; a negative one sits at the centre.
    const TChartDrawing drawing = DrawChart(
        ChartJson("radar", R"({"labels":["a","b","c"],"datasets":[{"data":[20,5,-5]}]})", Options(R"({"max":10})")));
    const auto lines = drawing.All<IDisplayLine>();
    ASSERT_GE(lines.size(), 15u);
    const TLayoutPointF centre = lines[12]->StartPoint();
    const TLayoutPointF firstAxisEnd = lines[12]->EndPoint();
    EXPECT_FLOAT_EQ(firstAxisEnd.X, centre.X); // the first axis points up
    EXPECT_LT(firstAxisEnd.Y, centre.Y);
    const auto polygons = drawing.All<IDisplayPolygon>();
    ASSERT_EQ(polygons.size(), 1u);
    // With a maximum of 10, the values 20, 5 and -5 land at the full radius, half of it and zero.
    EXPECT_NEAR(Distance(polygons[0]->Point(0), centre), Distance(firstAxisEnd, centre), 1e-3);
    EXPECT_NEAR(Distance(polygons[0]->Point(1), centre), Distance(firstAxisEnd, centre) / 2, 1e-3);
    EXPECT_NEAR(Distance(polygons[0]->Point(2), centre), 0, 1e-3);
    // Three points give three segments here; a line chart would draw two, as it does not return to
    // its start.
    EXPECT_EQ(LinesOfWidth(drawing, 2).size(), 3u); // closed back to the first point
}

TEST(ChartScatterPlotTest, AxesLabelsAndDots) {
    // One x for every point: the x range becomes 2 to 3 and the dots sit on the left edge.
    const TChartDrawing drawing =
        DrawChart(ChartJson("scatter", R"({"datasets":[{"data":[{"x":2,"y":1},{"x":2,"y":5}]}]})", NoLegend));
    // Left band: "5" + 6; bottom band 13.75 + 6.
    EXPECT_EQ(drawing.Texts(), (std::vector<QString>{"2", "3", "5"}));
    const auto runs = drawing.All<IDisplayTextRun>();
    // The plot starts at 8 + 5.5 + 6 = 19.5 and ends at 352 - 19.75 = 332.25, and the x labels
    // begin 6 below that.
    EXPECT_EQ((TLayoutPointF{runs[0]->Bounds().Left, runs[0]->Bounds().Top}), (TLayoutPointF{19.5f, 338.25f}));
    // The label "3" is centred on the right edge 632, so half of its 5.5 width lies on either
    // side.
    EXPECT_FLOAT_EQ(runs[1]->Bounds().Left, 632 - 2.75f);
    EXPECT_EQ((TLayoutPointF{runs[2]->Bounds().Left, runs[2]->Bounds().Top}), (TLayoutPointF{8, 8}));
    const auto dots = drawing.All<IDisplayWedge>();
    ASSERT_EQ(dots.size(), 2u);
    // The y range is 1 to 5, so the first dot sits on the plot bottom and the second on its top at
    // 8. A dot is a wedge with a full sweep.
    EXPECT_EQ(dots[0]->Center(), (TLayoutPointF{19.5f, 332.25f}));
    EXPECT_EQ(dots[1]->Center(), (TLayoutPointF{19.5f, 8}));
    EXPECT_EQ(dots[0]->OuterRadius(), 3.5f);
    EXPECT_EQ(dots[0]->SweepAngle(), 360);
    EXPECT_EQ(drawing.All<IDisplayLine>().size(), 2u);

    // Plain numbers are not x and y pairs, so they give no dots.
    EXPECT_TRUE(DrawChart(ChartJson("scatter", R"({"datasets":[{"data":[1,2]}]})")).All<IDisplayWedge>().empty());
}
