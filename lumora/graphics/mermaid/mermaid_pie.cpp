/*
 * Paints a pie diagram by cutting one rectangle down step by step. The constructor sets the edges
 * FLeft, FTop, FRight and FBottom, the title moves FTop down, the legend pulls FRight to the left,
 * and the circle is fitted into what remains. The order of the three draw steps is therefore
 * fixed. The edges are not restored, so a second Build on the same object would start from the
 * shrunken rectangle.
 */
#include "lumora/graphics/mermaid/mermaid_pie.h"

#include "lumora/graphics/chart/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Lumora {

namespace {

constexpr float Inset = 8;
constexpr float SwatchSize = 10;
constexpr float SwatchTextGap = 14;
constexpr float BandGap = 8;
// In degrees: 18 of 360, so a slice needs 5 percent of the pie to get a label.
constexpr double MinimumLabelledSweep = 18;

} // namespace

TMermaidPieBuilder::TMermaidPieBuilder(const IMermaidPie& model, const TLayoutRectF& bounds,
                                       const TMarkdownTheme& theme, ITextMeasurer& measurer, IExtensionCanvas& canvas)
    : TMermaidBuilderBase(theme, measurer, canvas), FModel(model) {
    // Bounds of 400 by 200 starting at 0 prefer a height of 300 but get 200, which puts FTop at 8
    // and FBottom at 192.
    FContentHeight = std::min(PreferredHeightForWidth(bounds.Width()), bounds.Height());
    FLeft = bounds.Left + Inset;
    FTop = bounds.Top + Inset;
    FRight = bounds.Right - Inset;
    FBottom = bounds.Top + FContentHeight - Inset;
}

float TMermaidPieBuilder::PreferredHeightForWidth(float availableWidth) {
    return availableWidth * 3 / 4;
}

void TMermaidPieBuilder::Build() {
    DrawTitle();
    DrawLegend();
    if (FRight > FLeft && FBottom > FTop)
        DrawSlices();
}

// A null slice counts as 0 too, yet it keeps its index and with it its palette colour and its
// legend row.
double TMermaidPieBuilder::SliceValue(int index) const {
    const IMermaidSlicePtr slice = FModel.GetSlice(index);
    const double value = slice ? slice->GetValue() : 0;
    return value > 0 ? value : 0;
}

void TMermaidPieBuilder::DrawTitle() {
    const QString title = FModel.GetTitle();
    if (title.isEmpty())
        return;
    // The fonts of the chart extension: title 16 bold, text 11.
    const TMarkdownFontStyle font = TChartLayoutBuilder::TitleFont(FTheme);
    // FRight still has its full extent here, so the title is centred over pie and legend together.
    DrawCentredText((FLeft + FRight) / 2, FTop, title, font, FTheme.ChartTextColor());
    FTop += FMeasurer.LineHeight(font) + BandGap;
}

void TMermaidPieBuilder::DrawLegend() {
    const int count = FModel.GetSliceCount();
    if (count <= 0)
        return;
    const TMarkdownFontStyle font = TChartLayoutBuilder::TextFont(FTheme);
    const float rowHeight = std::max(SwatchSize, FMeasurer.LineHeight(font));
    std::vector<QString> captions(static_cast<size_t>(count));
    float widest = 0;
    for (int i = 0; i < count; ++i) {
        const IMermaidSlicePtr slice = FModel.GetSlice(i);
        captions[static_cast<size_t>(i)] = slice ? slice->GetCaption() : QString();
        widest = std::max(widest, MeasureText(captions[static_cast<size_t>(i)], font).Width);
    }
    // With a widest caption of 60 and FRight at 392 the legend is 74 wide and starts at 318; the
    // captions start at 332, 4 after the swatches.
    const float width = widest + SwatchTextGap;
    const float x = FRight - width;
    float y = FTop;
    for (int i = 0; i < count; ++i, y += rowHeight) {
        const float swatchTop = y + (rowHeight - SwatchSize) * 0.5f;
        FCanvas.FillRectangle({x, swatchTop, x + SwatchSize, swatchTop + SwatchSize},
                              TChartLayouter::PaletteColor(FTheme, i));
        DrawText({x + SwatchTextGap, y}, captions[static_cast<size_t>(i)], font, FTheme.ChartTextColor());
    }
    FRight -= width + BandGap;
}

void TMermaidPieBuilder::DrawSlices() {
    const int count = FModel.GetSliceCount();
    if (count <= 0)
        return;
    // Shares of the largest value: the same angles as of the sum, and no sum of huge values overflows.
    double largest = 0;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, SliceValue(i));
    std::vector<double> values(static_cast<size_t>(count));
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        // Values 3 and 1 become 1 and 1/3, their sum 4/3 and the sweeps 270 and 90 degrees. When
        // no value is positive, largest is 0 and must not divide.
        values[static_cast<size_t>(i)] = largest > 0 ? SliceValue(i) / largest : 0;
        sum += values[static_cast<size_t>(i)];
    }
    float radius = std::min(FBottom - FTop, FRight - FLeft) / 2 * 0.9f;
    if (!(radius > 0))
        radius = 1;
    const TLayoutPointF centre{(FLeft + FRight) / 2, (FTop + FBottom) / 2};
    // Without a positive value the circle is split evenly, four slices taking 90 degrees each.
    const auto sweepOf = [&](int i) { return sum > 0 ? values[static_cast<size_t>(i)] / sum * 360 : 360.0 / count; };
    double angle = 0;
    for (int i = 0; i < count; ++i) {
        const double sweep = sweepOf(i);
        FCanvas.FillWedge(centre, radius, 0, static_cast<float>(angle), static_cast<float>(sweep),
                          TChartLayouter::PaletteColor(FTheme, i));
        angle += sweep;
    }
    // The even split stands for no real shares, so it gets no labels; the percentages below also
    // divide by sum.
    if (!(sum > 0))
        return;
    const TMarkdownFontStyle font = TChartLayoutBuilder::TextFont(FTheme);
    const float lineHeight = FMeasurer.LineHeight(font);
    angle = 0;
    for (int i = 0; i < count; ++i) {
        const double sweep = sweepOf(i);
        if (sweep >= MinimumLabelledSweep) {
            const double middle = (angle + sweep / 2) * std::numbers::pi / 180;
            // The label sits halfway out on the slice's middle angle: a slice from 0 to 270
            // degrees has it at 135.
            const auto x = static_cast<float>(centre.X + radius / 2.0 * std::cos(middle));
            const auto y = static_cast<float>(centre.Y + radius / 2.0 * std::sin(middle));
            DrawCentredText(x, y - lineHeight / 2, ChartPercentText(values[static_cast<size_t>(i)] / sum * 100), font,
                            FTheme.ChartTextColor());
        }
        angle += sweep;
    }
}

} // namespace Lumora
