/*
 * Checks the geometry, texts and colours that the chart layouter produces, mostly against numbers
 * worked out by hand. Charts are given as JSON text, turned into models by ChartOf or ChartJson,
 * and then either passed straight to the layout functions or drawn with DrawChart, whose result is
 * searched for boxes, lines and text runs. The expected positions rest on fixed text metrics, so a
 * change to a margin, gap or font size in the layout moves many of the numbers at once. One test
 * changes the process-wide locale for a while and puts it back through a scope object.
 */
#include "chart_test_support.h"

#include "lumora/core/base/defines.h"

#include <QLocale>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

// A small chart with neither options nor a dataset label, so the defaults apply and the legend
// shows a swatch without text. Its values 1 and 2 give an axis from 0 to 2, which puts the first
// bar at exactly half the plot height.
const QString FirstBarChart =
    QStringLiteral(R"({"type":"chart","data":{"type":"bar","data":{"labels":["a","b"],"datasets":[{"data":[1,2]}]}}})");

// Sets a German number locale for Qt and the C library while it lives.
class TGermanLocale {
public:
    // The Qt default is copied in the initializer, before the body replaces it; reading it later
    // would save the German one.
    TGermanLocale() : FQtLocale(QLocale()) {
        // With a null name setlocale just reports the current locale. The text it points to may be
        // overwritten by the next setlocale call, so it is copied into a string before the loop
        // below.
        const char* current = std::setlocale(LC_ALL, nullptr);
        FCLocale = current ? current : "C";
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Systems spell the locale name differently, so the first one that is accepted wins. If
        // none is installed the C locale stays as it was, and only the Qt half of the check has an
        // effect.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_ALL, name))
                break;
    }
    // Both settings belong to the whole process, so they must be put back before other tests run;
    // doing it here covers an early return or an exception too.
    ~TGermanLocale() {
        std::setlocale(LC_ALL, FCLocale.c_str());
        QLocale::setDefault(FQtLocale);
    }

private:
    QLocale FQtLocale;
    // Owns the name of the saved C locale, because the pointer from setlocale does not stay valid.
    std::string FCLocale;
};

} // namespace

// Covers the height a chart asks for at a given width: the default, one from an aspect ratio, and
// one counted from the rows of a horizontal bar chart.
TEST(ChartLayoutTest, PreferredHeights) {
    const IChartModelPtr bar = ChartOf(FirstBarChart);
    const TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    TFixedMetricsMeasurer measurer;
    EXPECT_FLOAT_EQ(TChartLayouter::PreferredHeight(640, theme), 360);
    EXPECT_FLOAT_EQ(TChartLayouter::PreferredHeight(*bar, 640, theme, measurer), 360);
    TChartLayoutOptions options;
    // The ratio is width over height: 640 / 2 = 320.
    options.AspectRatio = 2;
    EXPECT_FLOAT_EQ(TChartLayouter::PreferredHeight(*bar, 640, theme, measurer, options), 320);
    // Row sizing is for horizontal bar charts only; it wins over the aspect ratio.
    options.BarRowHeightFactor = 2;
    // The bars of this chart stand upright, so the row factor is ignored and the aspect ratio
    // still gives 320.
    EXPECT_FLOAT_EQ(TChartLayouter::PreferredHeight(*bar, 640, theme, measurer, options), 320);
    // Three labels but one value: rows are counted from the labels, so the sum below uses 3 rows
    // and comes to 140.
    const IChartModelPtr horizontal =
        ChartOf(ChartJson("bar", R"({"labels":["a","b","c"],"datasets":[{"data":[1]}]})", R"({"indexAxis":"y"})"));
    // Line 13.75 + 6, legend band 13.75 + 8, no title, 16, then three rows of 2 lines.
    EXPECT_FLOAT_EQ(TChartLayouter::PreferredHeight(*horizontal, 640, theme, measurer, options),
                    13.75f + 6 + 21.75f + 16 + 13.75f * 2 * 3);
    // There are no labels here, and the factor 2 is handed over directly instead of through the
    // options. The sum is 91.25.
    const IChartModelPtr titled = ChartOf(ChartJson("bar", R"({"datasets":[{"data":[1]}]})",
                                                    R"({"indexAxis":"y","plugins":{"title":{"display":true,)"
                                                    R"("text":"T"},"legend":{"position":"left"}}})"));
    // A title band of 20 + 8; a legend at the side takes no height; no labels count as one row.
    EXPECT_FLOAT_EQ(TChartLayoutBuilder::RowSizedHeight(*titled, theme, measurer, 2), 13.75f + 6 + 28 + 16 + 27.5f);

    // Draw keeps to the rectangle's height when it is lower than the chart wants.
    const TChartDrawing low = DrawChart(*bar, {0, 0, 640, 200});
    // The rectangle ends at 200 and the chart keeps a margin of 8, so nothing may reach below 192.
    for (const IDisplayItemPtr& item : low.Items)
        EXPECT_LE(item->Bounds().Bottom, 200 - 8);
}

// Traces one complete drawing. The rectangle is 1000 high, but the chart uses just its preferred
// 360, so its content ends at 352 after the margin of 8.
TEST(ChartLayoutTest, FirstBarChartAtWidth640) {
    const IChartModelPtr model = ChartOf(FirstBarChart);
    ASSERT_TRUE(model);
    const TChartDrawing drawing = DrawChart(*model, {0, 0, 640, 1000});
    // Ticks 0 to 2 in steps of 0.5, then the category labels; the legend's dataset has no label.
    EXPECT_EQ(drawing.Texts(), (std::vector<QString>{"0", "0.5", "1", "1.5", "2", "a", "b"}));
    // The legend swatch and two bars, all in the first palette colour.
    const std::vector<TLayoutRectF> boxes = drawing.Boxes(FirstPaletteColor);
    // The indexed checks below need all three boxes, so a wrong count has to end the test here.
    ASSERT_EQ(boxes.size(), 3u);
    // The swatch is 10 square and centred in a text row of 13.75: 8 + (13.75 - 10) / 2 = 9.875.
    EXPECT_EQ(boxes[0], (TLayoutRectF{8, 9.875f, 18, 19.875f}));
    // Plot: left 8 + 16.5 + 6, top 8 + 21.75, bottom 352 - 19.75; slots 300.75 wide, bars 0.8 of them.
    EXPECT_NEAR(boxes[1].Left, 60.575f, 1e-3);
    // The plot runs from 30.5 to 632, so a slot is 601.5 / 2 = 300.75 and a bar 240.6 wide. The
    // remaining 60.15 is split on both sides: 30.5 + 30.075 = 60.575, and 60.575 + 240.6 =
    // 301.175.
    EXPECT_NEAR(boxes[1].Right, 301.175f, 1e-3);
    // Value 1 is half of the axis maximum 2, so the bar's top is the middle of the plot: (29.75 +
    // 332.25) / 2 = 181.
    EXPECT_FLOAT_EQ(boxes[1].Top, 181);
    EXPECT_FLOAT_EQ(boxes[1].Bottom, 332.25f);
    // Value 2 is the axis maximum, so this bar fills the plot height.
    EXPECT_FLOAT_EQ(boxes[2].Top, 29.75f);
    EXPECT_FLOAT_EQ(boxes[2].Bottom, 332.25f);
    // Five grid lines from the tick band to the right edge.
    const auto lines = drawing.All<IDisplayLine>();
    ASSERT_EQ(lines.size(), 5u);
    // Lines follow the ticks upwards: the first belongs to 0 at the bottom, the last to 2 at the
    // top.
    EXPECT_FLOAT_EQ(lines[0]->StartPoint().Y, 332.25f);
    EXPECT_FLOAT_EQ(lines[4]->StartPoint().Y, 29.75f);
    EXPECT_FLOAT_EQ(lines[0]->EndPoint().X, 632);

    // No decimal comma under a German locale.
    std::vector<QString> germanTexts;
    {
        // The block limits the German locale to this one drawing; the destructor restores the old
        // one before the texts are compared.
        const TGermanLocale german;
        germanTexts = DrawChart(*model, {0, 0, 640, 1000}).Texts();
    }
    EXPECT_EQ(germanTexts, drawing.Texts());
}

// Checks how the ends and ticks of the value axis follow from the data, the chart kind, stacking
// and explicit scale ends.
TEST(ChartLayoutTest, ValueAxisExamples) {
    struct Case {
        const char* Kind;
        const char* Data;
        const char* Options;
        double Minimum;
        double Maximum;
        std::vector<double> Ticks;
    };
    // Bars include zero in their range while lines do not: 3 and 8 as a line start at 3. In the
    // stacked case category a sums to 3 and -2 - 4 = -6, and b to 1 + 4 = 5, so the range -6 to 5
    // widens to the step of 5 as -10 to 5. Explicit ends hold even when a value lies outside them,
    // as 50 does above a maximum of 30.
    const Case cases[] = {
        {"bar", R"({"labels":["a","b","c"],"datasets":[{"data":[0,3,17]}]})", "", 0, 20, {0, 5, 10, 15, 20}},
        {"bar", R"({"labels":["a","b"],"datasets":[{"data":[-3,8]}]})", "", -5, 10, {-5, 0, 5, 10}},
        {"bar", R"({"labels":["a","b"],"datasets":[{"data":[1,2]}]})", "", 0, 2, {0, 0.5, 1, 1.5, 2}},
        // Only negative bars end at zero too.
        {"bar", R"({"labels":["a","b"],"datasets":[{"data":[-3,-8]}]})", "", -8, 0, {-8, -6, -4, -2, 0}},
        // Lines keep their own range; a top end of zero is no "-0".
        {"line", R"({"labels":["a","b"],"datasets":[{"data":[3,8]}]})", "", 3, 8, {3, 4, 5, 6, 7, 8}},
        {"line", R"({"labels":["a","b"],"datasets":[{"data":[-3,-20]}]})", "", -20, 0, {-20, -15, -10, -5, 0}},
        // No values: 0 to 1.
        {"line", R"({"labels":["a"],"datasets":[{"data":[]}]})", "", 0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        // Stacked: sums of each sign per category.
        {"bar",
         R"({"labels":["a","b"],"datasets":[{"data":[3,1]},{"data":[-2,4]},{"data":[-4]}]})",
         R"({"scales":{"y":{"stacked":true}}})",
         -10,
         5,
         {-10, -5, 0, 5}},
        // Explicit ends replace the computed ones.
        {"bar",
         R"({"labels":["a"],"datasets":[{"data":[50]}]})",
         R"({"scales":{"y":{"min":-10,"max":30}}})",
         -10,
         30,
         {-10, 0, 10, 20, 30}},
        // A maximum below the minimum: hi is min + 1 for the step, the ticks are just the two ends.
        {"bar",
         R"({"labels":["a"],"datasets":[{"data":[3]}]})",
         R"({"scales":{"y":{"min":0,"max":-5}}})",
         0,
         -5,
         {0, -5}},
        {"line", R"({"labels":["a"],"datasets":[{"data":[4]}]})", R"({"scales":{"y":{"min":3,"max":3}}})", 3, 3, {3}},
    };
    for (const Case& c : cases) {
        const IChartModelPtr model = ChartOf(ChartJson(c.Kind, c.Data, QString::fromUtf8(c.Options)));
        ASSERT_TRUE(model) << c.Data;
        const TChartValueAxis axis = TChartLayoutBuilder::ValueAxis(*model);
        EXPECT_DOUBLE_EQ(axis.Minimum, c.Minimum) << c.Data << c.Options;
        EXPECT_DOUBLE_EQ(axis.Maximum, c.Maximum) << c.Data << c.Options;
        // The loop and the call to back() rely on equal, non-zero tick counts, so a mismatch stops
        // the test.
        ASSERT_EQ(axis.Ticks.size(), c.Ticks.size()) << c.Data << c.Options;
        for (size_t i = 0; i < c.Ticks.size(); ++i)
            EXPECT_NEAR(axis.Ticks[i], c.Ticks[i], 1e-12) << c.Data << c.Options << " tick " << i;
        // A comparison treats -0 and 0 as equal, so the checks above would miss a negative zero;
        // the sign bit shows it.
        EXPECT_FALSE(std::signbit(axis.Ticks.back()) && axis.Ticks.back() == 0) << c.Data;
    }
}

// Checks the rounding to 1, 2, 5 or 10 times a power of ten that gives axes readable steps.
TEST(ChartLayoutTest, NiceNumbers) {
    struct Case {
        double X;
        // False takes the next nice number that is not smaller, so 5.01 gives 10. True takes a
        // near one, which may be smaller, so 6.9 gives 5.
        bool Round;
        double Nice;
    };
    // The power of ten is split off first: 17 is 1.7 times 10, so it goes up to 2 times 10 = 20,
    // and 0.25 is 2.5 tenths, so it rounds to 0.2. Zero and negative input have no usable
    // logarithm and give 1.
    const Case cases[] = {
        {17, false, 20},   {11, false, 20}, {5, false, 5},     {5.01, false, 10}, {1, false, 1},
        {0.3, false, 0.5}, {5, true, 5},    {1.4, true, 1},    {1.5, true, 2},    {2.9, true, 2},
        {6.9, true, 5},    {7, true, 10},   {0.25, true, 0.2}, {0, false, 1},     {-3, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TChartLayoutBuilder::NiceNumber(c.X, c.Round), c.Nice, 1e-12) << c.X << " " << c.Round;
}

TEST(ChartLayoutTest, TickLabelsUseTheFormatter) {
    TChartLayoutOptions options;
    EXPECT_EQ(options.FormatTickLabel(0.5), "0.5");
    // 0.1 * 3 is slightly more than 0.3 as a double, so this fails if the label shows all the
    // digits needed to restore the value.
    EXPECT_EQ(options.FormatTickLabel(0.1 * 3), "0.3");
    EXPECT_EQ(options.FormatTickLabel(-20), "-20");
    options.TickLabelFormatter = [](double value) { return QStringLiteral("%1 kg").arg(value); };
    const IChartModelPtr model = ChartOf(FirstBarChart);
    const TChartDrawing drawing = DrawChart(*model, {0, 0, 640, 1000}, TMarkdownTheme::CreateLight(), options);
    EXPECT_EQ(drawing.Texts().front(), "0 kg");
    // While no factor is set, the caller's own default comes back unchanged.
    EXPECT_EQ(options.BarFill(0.8f), 0.8f);
    options.BarFillFactor = 1.5f;
    // A factor above 1 would make bars wider than their slot, so it is cut to 1.
    EXPECT_EQ(options.BarFill(0.8f), 1.0f);
    options.BarFillFactor = 0.5f;
    EXPECT_EQ(options.BarFill(0.8f), 0.5f);
}

// Follows the order in which a colour is chosen: background, then border, then palette, where a
// fully transparent colour counts as not given.
TEST(ChartLayoutTest, SeriesColours) {
    const TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    // The eight-digit texts carry their alpha last, while the expected numbers carry it first:
    // "#ff000000" is red with alpha 0, not black.
    const IChartModelPtr model = ChartOf(ChartJson("bar", R"({"labels":["a","b","c"],"datasets":[)"
                                                          R"({"backgroundColor":"#f00"},)"
                                                          R"({"backgroundColor":"#ff000000","borderColor":["#0f0"]},)"
                                                          R"({"borderColor":"#00ff0000"},)"
                                                          R"({"backgroundColor":["#f00","#0000ff00","#00f"]}]})"));
    ASSERT_TRUE(model);
    EXPECT_EQ(TChartLayoutBuilder::DatasetColor(*model, theme, 0), 0xFFFF0000u);
    EXPECT_EQ(TChartLayoutBuilder::DatasetColor(*model, theme, 1), 0xFF00FF00u); // a transparent background
    EXPECT_EQ(TChartLayoutBuilder::DatasetColor(*model, theme, 2), theme.ChartPalette()[2]);
    // Per category from two background colours on; a transparent one falls back to the dataset colour.
    EXPECT_EQ(TChartLayoutBuilder::BarColor(*model, theme, 3, 2), 0xFF0000FFu);
    // The entry at position 1 is transparent, so the dataset colour steps in, which is the first
    // background colour, red.
    EXPECT_EQ(TChartLayoutBuilder::BarColor(*model, theme, 3, 1), 0xFFFF0000u);
    // The list repeats for categories beyond its end: 5 modulo 3 is 2, the blue entry.
    EXPECT_EQ(TChartLayoutBuilder::BarColor(*model, theme, 3, 5), 0xFF0000FFu);
    // With a single background colour the category does not matter.
    EXPECT_EQ(TChartLayoutBuilder::BarColor(*model, theme, 0, 2), 0xFFFF0000u);
    // Slices: the first dataset's background colours, then the palette.
    EXPECT_EQ(TChartLayoutBuilder::SliceColor(*model, theme, 0), 0xFFFF0000u);
    // The first dataset has one background colour, so the second slice already takes the palette.
    EXPECT_EQ(TChartLayoutBuilder::SliceColor(*model, theme, 1), theme.ChartPalette()[1]);
    // Indexes past the end of the palette start again from its beginning.
    EXPECT_EQ(TChartLayouter::PaletteColor(theme, 9), theme.ChartPalette()[1]);
    EXPECT_EQ(TChartLayoutBuilder::TranslucentColor(0xFF123456), 0x4C123456u); // 76.5 goes to the even 76
    // The alpha is scaled, not replaced: 0x80 is 128, and 128 * 0.3 = 38.4 gives 38, which is
    // 0x26. The colour channels stay as they are.
    EXPECT_EQ(TChartLayoutBuilder::TranslucentColor(0x80123456), 0x26123456u);

    TMarkdownTheme noPalette = theme;
    noPalette.SetChartPalette({});
    // With an empty palette there is nothing to wrap around in, so the text colour stands in for
    // all series.
    EXPECT_EQ(TChartLayouter::PaletteColor(noPalette, 3), noPalette.ChartTextColor());
    const TChartDrawing drawing = DrawChart(*ChartOf(FirstBarChart), {0, 0, 640, 1000}, noPalette);
    // The same three boxes as in the plain drawing: one swatch and two bars.
    EXPECT_EQ(drawing.Boxes(noPalette.ChartTextColor()).size(), 3u);
}

// Checks the swatch and text positions for each side of the chart, and that the plot gives way to
// the legend.
TEST(ChartLayoutTest, LegendPlacement) {
    const QString data = QStringLiteral(R"({"labels":["a"],"datasets":[{"label":"one","data":[1]},)"
                                        R"({"label":"three","data":[2]}]})");
    struct Case {
        const char* Position;
        TLayoutRectF FirstSwatch;
        TLayoutRectF SecondSwatch;
        TLayoutPointF SecondText;
    };
    // Rows 13.75 high; texts 5.5 per character; a row entry is 10 + 4 + text + 12 wide, the column
    // 5 * 5.5 + 14 = 41.5.
    const Case cases[] = {
        {"top", {8, 9.875f, 18, 19.875f}, {50.5f, 9.875f, 60.5f, 19.875f}, {64.5f, 8}},
        {"bottom", {8, 340.125f, 18, 350.125f}, {50.5f, 340.125f, 60.5f, 350.125f}, {64.5f, 338.25f}},
        {"left", {8, 9.875f, 18, 19.875f}, {8, 23.625f, 18, 33.625f}, {22, 21.75f}},
        {"right", {590.5f, 9.875f, 600.5f, 19.875f}, {590.5f, 23.625f, 600.5f, 33.625f}, {604.5f, 21.75f}},
    };
    // The second top entry starts at 8 + 10 + 4 + 3 * 5.5 + 12 = 50.5, and its text 14 further on.
    // The bottom row starts at 352 - 13.75 = 338.25, and the right column at 632 - 41.5 = 590.5.
    for (const Case& c : cases) {
        const TChartDrawing drawing = DrawChart(
            ChartJson("bar", data, QStringLiteral(R"({"plugins":{"legend":{"position":"%1"}}})").arg(c.Position)));
        const auto first = drawing.Boxes(FirstPaletteColor);
        const auto second = drawing.Boxes(SecondPaletteColor);
        // The calls to front() below need at least one box. The swatch comes first because the
        // legend is drawn before the bars, which share its colour.
        ASSERT_FALSE(first.empty()) << c.Position;
        ASSERT_FALSE(second.empty()) << c.Position;
        EXPECT_EQ(first.front(), c.FirstSwatch) << c.Position;
        EXPECT_EQ(second.front(), c.SecondSwatch) << c.Position;
        const auto texts = drawing.All<IDisplayTextRun>();
        const auto three =
            std::find_if(texts.begin(), texts.end(), [](const auto& run) { return run->Text() == "three"; });
        ASSERT_NE(three, texts.end()) << c.Position;
        EXPECT_EQ((TLayoutPointF{(*three)->Bounds().Left, (*three)->Bounds().Top}), c.SecondText) << c.Position;
    }

    // The legend takes its band off the plot: the tick band starts beside a left column.
    const TChartDrawing left = DrawChart(ChartJson("bar", data, R"({"plugins":{"legend":{"position":"left"}}})"));
    // The terms are the margin, the legend column, a gap, the widest tick label of three
    // characters, and the gap before the plot.
    EXPECT_FLOAT_EQ(left.All<IDisplayLine>().front()->StartPoint().X, 8 + 41.5f + 8 + 16.5f + 6);
    // A hidden legend draws no swatch.
    const TChartDrawing hidden = DrawChart(ChartJson("line", data, R"({"plugins":{"legend":{"display":false}}})"));
    // A line chart is used here because bars would fill boxes in the same colour as the swatch.
    EXPECT_TRUE(hidden.Boxes(FirstPaletteColor).empty());
    // A row of long labels is not wrapped: it runs on past the right edge.
    QString longLabels = QStringLiteral(R"({"datasets":[)");
    // Each entry takes 10 + 4 + 30 * 5.5 + 12 = 191, so the fifth one starts at 8 + 4 * 191 = 772,
    // already outside the width of 640.
    for (int i = 0; i < 5; ++i)
        longLabels += QStringLiteral(R"({"label":"%1"},)").arg(QString(30, QChar(u'x')));
    // Drops the comma after the last dataset, which JSON does not allow.
    longLabels.chop(1);
    const TChartDrawing row =
        DrawChart(ChartJson("line", longLabels + "]}", R"({"plugins":{"legend":{"position":"bottom"}}})"));
    const auto runs = row.All<IDisplayTextRun>();
    // Without values the axis runs from 0 to 1 in steps of 0.2, hence six ticks. The legend texts
    // come first in the list, so runs 0 to 4 are the labels.
    ASSERT_EQ(runs.size(), 5u + 6u); // five labels, six ticks
    EXPECT_FLOAT_EQ(runs[0]->Bounds().Top, runs[4]->Bounds().Top);
    EXPECT_GT(runs[4]->Bounds().Right, 640);
}

TEST(ChartLayoutTest, TitleBand) {
    const QString data = QStringLiteral(R"({"datasets":[{"data":[1]}]})");
    const TChartDrawing titled =
        DrawChart(ChartJson("bar", data, R"({"plugins":{"title":{"display":true,"text":"Sales"}}})"));
    const auto title = titled.All<IDisplayTextRun>().front();
    EXPECT_EQ(title->Text(), "Sales");
    EXPECT_TRUE(title->Font().Bold);
    EXPECT_EQ(title->Font().Size, 16);
    // Five characters at 8 each make 40, centred on the middle of the width of 640.
    EXPECT_EQ(title->Bounds(), (TLayoutRectF{320 - 20, 8, 320 + 20, 28}));
    // The legend comes below the title band.
    EXPECT_FLOAT_EQ(titled.Boxes(FirstPaletteColor).front().Top, 8 + 28 + 1.875f);
    // Shown only when displayed and not empty; an empty one takes no space.
    for (const char* options : {R"({"plugins":{"title":{"display":true,"text":""}}})",
                                R"({"plugins":{"title":{"display":false,"text":"Sales"}}})"}) {
        const TChartDrawing untitled = DrawChart(ChartJson("bar", data, options));
        EXPECT_FLOAT_EQ(untitled.Boxes(FirstPaletteColor).front().Top, 9.875f) << options;
        // The first text is then the lowest tick label, as neither a title nor a legend label
        // comes before it.
        EXPECT_EQ(untitled.Texts().front(), "0") << options;
    }
}

TEST(ChartLayoutTest, AnEmptyPlotAreaDrawsOnlyTitleAndLegend) {
    const IChartModelPtr model = ChartOf(FirstBarChart);
    // A width of 12 is less than the two margins of 8, so no room is left for axes or bars, yet
    // the legend is still drawn.
    const TChartDrawing drawing = DrawChart(*model, {0, 0, 12, 1000});
    EXPECT_EQ(drawing.Items.size(), 1u); // the legend swatch
}

TEST(ChartLayoutTest, UnknownKindRaises) {
    // Reports a kind outside the known ones and is empty otherwise, so the kind is the one unusual
    // thing the layout meets. Its dataset count is 0, in keeping with the null that GetDataset
    // returns.
    class TOddModel final : public IChartModel {
    public:
        TChartKind GetChartKind() const override { return static_cast<TChartKind>(9); }
        QString GetTitle() const override { return {}; }
        bool GetTitleVisible() const override { return false; }
        bool GetLegendVisible() const override { return false; }
        TChartLegendPosition GetLegendPosition() const override { return TChartLegendPosition::Top; }
        bool GetStacked() const override { return false; }
        bool GetHorizontal() const override { return false; }
        bool GetHasScaleMin() const override { return false; }
        double GetScaleMin() const override { return 0; }
        bool GetHasScaleMax() const override { return false; }
        double GetScaleMax() const override { return 0; }
        int GetLabelCount() const override { return 0; }
        QString GetLabel(int) const override { return {}; }
        int GetDatasetCount() const override { return 0; }
        IChartDatasetPtr GetDataset(int) const override { return nullptr; }
    };
    try {
        DrawChart(TOddModel(), {0, 0, 640, 1000});
        FAIL() << "no error";
    } catch (const EMarkdownError& error) {
        // The message carries the number of the kind, since an unknown value has no name to print.
        EXPECT_EQ(error.Message(), "Unhandled chart kind: 9");
    }
}
