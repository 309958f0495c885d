/*
 * Turns a chart model into text and shapes on a canvas and works out how high the chart should be.
 * TChartLayouter picks the height and creates a TChartLayoutBuilder, whose Build draws the title,
 * then the legend, then the plot. The three share one rectangle, FLeft to FBottom: title and
 * legend each cut their band off it, and the plot gets what remains. The static helpers for
 * ranges, ticks, fonts and colours need only the model and theme, so heights can be computed
 * without a builder. Values pass through FiniteValue before range arithmetic.
 */
#include "lumora/graphics/chart/chart_layout.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/layout/overrides/extension_canvas.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

namespace {

// Taken off all four sides by the builder's constructor; the 16 in RowSizedHeight covers top and
// bottom and has to change with it.
constexpr float FrameInset = 8;
constexpr float SwatchSize = 10;
constexpr float SwatchTextGap = 4;
constexpr float LegendEntryGap = 12;
constexpr float BandGap = 8;
// Far beyond any chart's numbers, yet sums of as many of them as memory holds stay finite.
constexpr double MaxChartMagnitude = 1e290;

// Never null: a model of another make may hold null datasets.
IChartDatasetPtr DatasetOf(const IChartModel& model, int index) {
    IChartDatasetPtr dataset = model.GetDataset(index);
    return dataset ? dataset : std::make_shared<TChartDataset>();
}

// The largest multiple of step not above x (or with up, the smallest not below), from the truncated quotient.
double MultipleOf(double x, double step, bool up) {
    // Truncation goes towards zero, so one correction is needed on one side of zero: for -7 and
    // step 5 the quotient gives -5, which is right with up, and is lowered to -10 without it.
    double multiple = std::trunc(x / step) * step;
    if (!up && multiple > x)
        multiple -= step;
    else if (up && multiple < x)
        multiple += step;
    return multiple + 0.0; // no "-0" tick
}

// Used both for drawing the legend and for computing the row-sized height, so the two agree.
float LegendRowHeight(ITextMeasurer& measurer, const TMarkdownTheme& theme) {
    return std::max(SwatchSize, measurer.LineHeight(TChartLayoutBuilder::TextFont(theme)));
}

bool TitleShown(const IChartModel& model) {
    return model.GetTitleVisible() && !model.GetTitle().isEmpty();
}

float TitleBand(const IChartModel& model, const TMarkdownTheme& theme, ITextMeasurer& measurer) {
    return TitleShown(model) ? measurer.LineHeight(TChartLayoutBuilder::TitleFont(theme)) + BandGap : 0;
}

// In these kinds the colours tell the slices apart, so the legend lists the category labels; in
// the others it lists the datasets.
bool UsesCategoryLegend(const IChartModel& model) {
    return model.GetChartKind() == TChartKind::Pie || model.GetChartKind() == TChartKind::Doughnut;
}

int LegendCount(const IChartModel& model) {
    if (!model.GetLegendVisible())
        return 0;
    return UsesCategoryLegend(model) ? model.GetLabelCount() : model.GetDatasetCount();
}

// The top byte is the alpha. The colour functions treat a fully transparent colour as not set and
// go on to their next choice.
bool HasAlpha(uint32_t color) {
    return (color >> 24) != 0;
}

} // namespace

bool TChartLayoutOptions::IsRowSized(const IChartModel& model) const {
    return BarRowHeightFactor > 0 && model.GetChartKind() == TChartKind::Bar && model.GetHorizontal();
}

// Zero or a negative factor keeps the default; anything above 1 is cut to 1, so a bar cannot
// outgrow its full share.
float TChartLayoutOptions::BarFill(float defaultFill) const {
    return BarFillFactor <= 0 ? defaultFill : std::min(1.0f, BarFillFactor);
}

QString TChartLayoutOptions::FormatTickLabel(double value) const {
    if (TickLabelFormatter)
        return TickLabelFormatter(value);
    return FormatText(QStringLiteral("%g"), {value});
}

void DrawCanvasText(IExtensionCanvas& canvas, const TLayoutPointF& topLeft, const QString& text,
                    const TMarkdownFontStyle& font, uint32_t color) {
    if (!text.isEmpty())
        canvas.DrawText(topLeft, text, font, color);
}

// Subtracts half the measured width: text 30 wide centred on 100 starts at 85. Empty text is
// neither measured nor drawn.
void DrawCentredCanvasText(IExtensionCanvas& canvas, ITextMeasurer& measurer, float centreX, float top,
                           const QString& text, const TMarkdownFontStyle& font, uint32_t color) {
    if (!text.isEmpty())
        canvas.DrawText({centreX - measurer.MeasureText(text, font).Width / 2, top}, text, font, color);
}

// In the default rounding mode halves go to the even number, so 12.5 gives "12%" and 13.5 gives
// "14%". Adding 0.0 turns a negative zero, as from -0.3, into plain zero.
QString ChartPercentText(double percent) {
    // Rounded here rather than by the formatter, whose halves go away from zero.
    return FormatText(QStringLiteral("%.0f%%"), {std::nearbyint(percent) + 0.0});
}

// Sixteen to nine: a width of 800 gives 450.
float TChartLayouter::PreferredHeight(float availableWidth, const TMarkdownTheme&) {
    return availableWidth * 9 / 16;
}

// Row sizing comes first, then a set aspect ratio, then the default shape. A horizontal bar chart
// with a row height factor therefore ignores the aspect ratio.
float TChartLayouter::PreferredHeight(const IChartModel& model, float availableWidth, const TMarkdownTheme& theme,
                                      ITextMeasurer& measurer, const TChartLayoutOptions& options) {
    if (options.IsRowSized(model))
        return TChartLayoutBuilder::RowSizedHeight(model, theme, measurer, options.BarRowHeightFactor);
    if (options.HasAspectRatio())
        return availableWidth / options.AspectRatio;
    return PreferredHeight(availableWidth, theme);
}

uint32_t TChartLayouter::PaletteColor(const TMarkdownTheme& theme, int datasetIndex) {
    const std::vector<uint32_t>& palette = theme.ChartPalette();
    if (palette.empty())
        return theme.ChartTextColor();
    const int count = static_cast<int>(palette.size());
    // The second remainder brings negative indexes into range: with 6 colours, -1 becomes 5, and 6
    // starts again at 0.
    return palette[static_cast<size_t>(((datasetIndex % count) + count) % count)];
}

void TChartLayouter::Draw(const IChartModel& model, const TLayoutRectF& bounds, const TMarkdownTheme& theme,
                          ITextMeasurer& measurer, IExtensionCanvas& canvas, const TChartLayoutOptions& options) {
    // The chart never exceeds the bounds. When they are higher than it wants, it stays at the top
    // and the rest is left empty.
    const float height = std::min(PreferredHeight(model, bounds.Width(), theme, measurer, options), bounds.Height());
    const TLayoutRectF area{bounds.Left, bounds.Top, bounds.Right, bounds.Top + height};
    TChartLayoutBuilder(model, area, theme, measurer, canvas, options).Build();
}

std::vector<IDisplayItemPtr> TChartLayouter::BuildDisplayItems(const IChartModel& model, const TLayoutRectF& bounds,
                                                               const TMarkdownTheme& theme, ITextMeasurer& measurer,
                                                               const IMarkdownNodePtr& node,
                                                               const TChartLayoutOptions& options) {
    std::vector<IDisplayItemPtr> items;
    TDisplayListExtensionCanvas canvas(measurer, items, node, TDisplayTextRunRole::Text);
    Draw(model, bounds, theme, measurer, canvas, options);
    return items;
}

// The starting rectangle is the bounds less the inset: 400 by 225 leaves 384 by 209 for title,
// legend and plot.
TChartLayoutBuilder::TChartLayoutBuilder(const IChartModel& model, const TLayoutRectF& bounds,
                                         const TMarkdownTheme& theme, ITextMeasurer& measurer, IExtensionCanvas& canvas,
                                         const TChartLayoutOptions& options)
    : FModel(model), FTheme(theme), FMeasurer(measurer), FCanvas(canvas), FOptions(options),
      FLeft(bounds.Left + FrameInset), FTop(bounds.Top + FrameInset), FRight(bounds.Right - FrameInset),
      FBottom(bounds.Bottom - FrameInset) {}

void TChartLayoutBuilder::Build() {
    // The order matters: the title moves FTop down, so a legend at the top or side starts below
    // it.
    DrawTitle();
    DrawLegend();
    // Written as negated comparisons so that an edge that is not a number also ends here. Title
    // and legend are already drawn by then; only the plot is dropped.
    if (!(FRight > FLeft) || !(FBottom > FTop))
        return;
    const TChartKind kind = FModel.GetChartKind();
    switch (kind) {
    case TChartKind::Bar:
        if (FModel.GetHorizontal())
            DrawHorizontalBarPlot();
        else
            DrawCategoryPlot();
        return;
    case TChartKind::Line:
        DrawCategoryPlot();
        return;
    case TChartKind::Pie:
    case TChartKind::Doughnut:
        DrawPiePlot();
        return;
    case TChartKind::Radar:
        DrawRadarPlot();
        return;
    case TChartKind::Scatter:
        DrawScatterPlot();
        return;
    }
    throw EMarkdownError(FormatText(QStringLiteral("Unhandled chart kind: %d"), {static_cast<int64_t>(kind)}));
}

// Adds up the bands that Build will take, so each row gets its line height times the factor. With
// line height 14, factor 2, five labels and no title or legend it is 14 + 6 + 16 + 140 = 176. A
// change to the title or legend band must be made here too.
float TChartLayoutBuilder::RowSizedHeight(const IChartModel& model, const TMarkdownTheme& theme,
                                          ITextMeasurer& measurer, float rowHeightFactor) {
    const float lineHeight = measurer.LineHeight(TextFont(theme));
    const TChartLegendPosition position = model.GetLegendPosition();
    // A legend at the left or right takes width, not height, and adds nothing.
    const bool legendBand =
        LegendCount(model) > 0 && (position == TChartLegendPosition::Top || position == TChartLegendPosition::Bottom);
    const float legend = legendBand ? LegendRowHeight(measurer, theme) + BandGap : 0;
    // A chart without labels still gets the height of one row.
    const int rows = std::max(1, model.GetLabelCount());
    return lineHeight + 6 + legend + TitleBand(model, theme, measurer) + 16 + lineHeight * rowHeightFactor * rows;
}

// Finds the lowest and highest value the axis has to show. Stacked charts use the sums per
// category, others the single values; without any value the range is 0 to 1.
void TChartLayoutBuilder::ValueRange(const IChartModel& model, double& low, double& high) {
    bool found = false;
    low = 0;
    high = 0;
    const int datasets = model.GetDatasetCount();
    if (model.GetStacked()) {
        const TCategoryDatasets categories = CategoryDatasets(model);
        for (size_t i = 0; i + 1 < categories.Offsets.size(); ++i) {
            // Positive and negative values pile up on opposite sides of zero, so they are summed
            // apart: 3, -2 and 4 reach from -2 to 7. Since low and high start at 0, a stacked
            // range includes zero.
            double positive = 0;
            double negative = 0;
            for (int k = categories.Offsets[i]; k < categories.Offsets[i + 1]; ++k) {
                found = true;
                const double value =
                    FiniteValue(DatasetOf(model, categories.Datasets[static_cast<size_t>(k)])->GetValue(int(i)));
                // Limited again after each addition, so the running sum stays in the same bounds
                // as a single value.
                if (value >= 0)
                    positive = FiniteValue(positive + value);
                else
                    negative = FiniteValue(negative + value);
            }
            low = std::min(low, negative);
            high = std::max(high, positive);
        }
    } else {
        for (int d = 0; d < datasets; ++d) {
            const IChartDatasetPtr dataset = DatasetOf(model, d);
            for (int i = 0; i < dataset->GetValueCount(); ++i) {
                const double value = FiniteValue(dataset->GetValue(i));
                // The first value sets both ends. Starting from 0 instead would stretch a line
                // chart of 5 to 9 down to zero.
                low = found ? std::min(low, value) : value;
                high = found ? std::max(high, value) : value;
                found = true;
            }
        }
    }
    if (!found) {
        low = 0;
        high = 1;
    }
    // Bars grow from zero: a chart of only positive values starts at 0, one of only negative values ends there
    // (else its bars would hang from the smallest value, the largest one with no length at all).
    if (model.GetChartKind() == TChartKind::Bar) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
}

// Lists, for each category, the datasets that have a value there: those of category i stand in
// Datasets from Offsets[i] up to, not including, Offsets[i + 1], in ascending order. Three labels
// and datasets with 3, 1 and 2 values give Offsets 0, 3, 5, 6 and Datasets 0, 1, 2, 0, 2, 0.
// Filling takes one step per value, so short datasets cost little even with many labels.
TChartLayoutBuilder::TCategoryDatasets TChartLayoutBuilder::CategoryDatasets(const IChartModel& model) {
    const int labels = model.GetLabelCount();
    const int datasets = model.GetDatasetCount();
    std::vector<int> counts(static_cast<size_t>(datasets));
    TCategoryDatasets result;
    result.Offsets.assign(static_cast<size_t>(labels) + 1, 0);
    for (int d = 0; d < datasets; ++d) {
        // Values past the last label are ignored, which also keeps the index within the labels + 1
        // entries of Offsets.
        counts[static_cast<size_t>(d)] = std::min(DatasetOf(model, d)->GetValueCount(), labels);
        // Counted at the category after the last one the dataset reaches, summed backwards below.
        ++result.Offsets[static_cast<size_t>(counts[static_cast<size_t>(d)])];
    }
    // Offsets[i] is now the number of datasets reaching exactly i categories; the datasets with a value at i
    // are those reaching more than i.
    std::vector<int> perCategory(static_cast<size_t>(labels), 0);
    int reaching = 0;
    for (int i = labels - 1; i >= 0; --i) {
        // Going backwards adds up the datasets that reach further than i. With value counts 3, 1
        // and 2 the categories get 1, 2 and 3 datasets, from the last to the first.
        reaching += result.Offsets[static_cast<size_t>(i) + 1];
        perCategory[static_cast<size_t>(i)] = reaching;
    }
    // From here Offsets changes its meaning from tallies to running start positions; the tally of
    // datasets without values in entry 0 is discarded.
    result.Offsets[0] = 0;
    for (int i = 0; i < labels; ++i)
        result.Offsets[static_cast<size_t>(i) + 1] =
            result.Offsets[static_cast<size_t>(i)] + perCategory[static_cast<size_t>(i)];
    result.Datasets.resize(static_cast<size_t>(result.Offsets.back()));
    // The next free place of each category. It is a copy, because Offsets must keep the starts
    // while the places advance.
    std::vector<int> filled(result.Offsets.begin(), result.Offsets.end() - 1);
    for (int d = 0; d < datasets; ++d)
        for (int i = 0; i < counts[static_cast<size_t>(d)]; ++i)
            result.Datasets[static_cast<size_t>(filled[static_cast<size_t>(i)]++)] = d;
    return result;
}

// Chooses round ends and ticks around the range, with limits set in the model taking precedence.
// For 0 to 87 the span becomes 100 and a quarter of it, 25, rounds to a step of 20; the maximum
// moves up to 100 and the ticks are 0, 20, 40, 60, 80 and 100.
TChartValueAxis TChartLayoutBuilder::ValueAxis(const IChartModel& model, double low, double high) {
    const bool hasMin = model.GetHasScaleMin();
    const bool hasMax = model.GetHasScaleMax();
    const double explicitMin = FiniteValue(model.GetScaleMin());
    const double explicitMax = FiniteValue(model.GetScaleMax());
    low = hasMin ? explicitMin : FiniteValue(low);
    high = hasMax ? explicitMax : FiniteValue(high);
    // Gives a flat range such as 5 to 5 some extent from which to derive a step.
    if (high <= low)
        high = low + 1;
    const double span = NiceNumber(high - low, false);
    const double step = NiceNumber(span / 4, true);
    // A step lost to underflow leaves just the two ends.
    const bool usableStep = step > 0 && std::isfinite(step);
    TChartValueAxis axis;
    // A limit set in the model is kept exactly, even off the step grid; only computed ends move
    // outwards to a multiple.
    axis.Minimum = hasMin ? explicitMin : usableStep ? MultipleOf(low, step, false) : low;
    axis.Maximum = hasMax ? explicitMax : usableStep ? MultipleOf(high, step, true) : high;
    if (usableStep) {
        // Ticks stay on multiples of the step: a set minimum of 5 with step 20 gives a first tick
        // at 20, not at 5.
        const double first = MultipleOf(axis.Minimum, step, true);
        // The small addition keeps the last tick when rounding errors leave the quotient just
        // under a whole number, such as 4.9999999.
        const double count = (axis.Maximum - first) / step + 0.001;
        // The test comes before the conversion to int, so an enormous or invalid quotient is never
        // converted and the list stays short.
        if (count >= 0 && count <= 64)
            for (int k = 0; k <= static_cast<int>(count); ++k)
                axis.Ticks.push_back(first + k * step + 0.0);
    }
    // Callers can count on at least two ticks.
    if (axis.Ticks.empty())
        axis.Ticks = {axis.Minimum, axis.Maximum};
    return axis;
}

TChartValueAxis TChartLayoutBuilder::ValueAxis(const IChartModel& model) {
    double low = 0;
    double high = 0;
    ValueRange(model, low, high);
    return ValueAxis(model, low, high);
}

// Brings x to 1, 2, 5 or 10 times a power of ten. Without round it does not go below x, so 87
// gives 100 and a span is covered; with round it takes a near one, so 25 gives 20. Zero, negative
// input and NaN give 1, as they have no usable logarithm.
double TChartLayoutBuilder::NiceNumber(double x, bool round) {
    if (!(x > 0))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    const double fraction = x / power;
    double factor;
    if (round)
        factor = fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 10;
    else
        factor = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    return factor * power;
}

// NaN has to be caught first, since clamping would let it through. Infinities become the largest
// permitted magnitude.
double TChartLayoutBuilder::FiniteValue(double value) {
    if (std::isnan(value))
        return 0;
    return std::clamp(value, -MaxChartMagnitude, MaxChartMagnitude);
}

// Measuring and drawing must both take this font, or the bands reserved for the text would not
// match it.
TMarkdownFontStyle TChartLayoutBuilder::TextFont(const TMarkdownTheme& theme) {
    return TMarkdownFontStyle::Create(theme.BaseFont().FamilyName, 11, false, false);
}

TMarkdownFontStyle TChartLayoutBuilder::TitleFont(const TMarkdownTheme& theme) {
    return TMarkdownFontStyle::Create(theme.BaseFont().FamilyName, 16, true, false);
}

// Takes the dataset's first background colour, then its first border colour, then the palette
// entry at its index, passing over transparent ones.
uint32_t TChartLayoutBuilder::DatasetColor(const IChartModel& model, const TMarkdownTheme& theme, int datasetIndex) {
    const IChartDatasetPtr dataset = DatasetOf(model, datasetIndex);
    if (dataset->GetBackgroundColorCount() > 0 && HasAlpha(dataset->GetBackgroundColor(0)))
        return dataset->GetBackgroundColor(0);
    if (dataset->GetBorderColorCount() > 0 && HasAlpha(dataset->GetBorderColor(0)))
        return dataset->GetBorderColor(0);
    return TChartLayouter::PaletteColor(theme, datasetIndex);
}

// Two or more background colours are handed out by category and repeat: with three, category 4
// takes the one at index 1. A single colour counts for the whole dataset.
uint32_t TChartLayoutBuilder::BarColor(const IChartModel& model, const TMarkdownTheme& theme, int datasetIndex,
                                       int categoryIndex) {
    const IChartDatasetPtr dataset = DatasetOf(model, datasetIndex);
    const int count = dataset->GetBackgroundColorCount();
    if (count >= 2) {
        const uint32_t color = dataset->GetBackgroundColor(categoryIndex % count);
        if (HasAlpha(color))
            return color;
    }
    return DatasetColor(model, theme, datasetIndex);
}

// Only the first dataset's colours count, and they do not repeat: slices past the end of its list
// take the palette colour of their own index.
uint32_t TChartLayoutBuilder::SliceColor(const IChartModel& model, const TMarkdownTheme& theme, int sliceIndex) {
    if (model.GetDatasetCount() > 0) {
        const IChartDatasetPtr dataset = DatasetOf(model, 0);
        if (sliceIndex < dataset->GetBackgroundColorCount() && HasAlpha(dataset->GetBackgroundColor(sliceIndex)))
            return dataset->GetBackgroundColor(sliceIndex);
    }
    return TChartLayouter::PaletteColor(theme, sliceIndex);
}

// Scales the alpha to 30 percent and keeps the other three bytes: 0xFF336699 becomes 0x4C336699.
uint32_t TChartLayoutBuilder::TranslucentColor(uint32_t color) {
    const auto alpha = static_cast<uint32_t>(std::nearbyint((color >> 24) * 0.3));
    return alpha << 24 | (color & 0x00FFFFFFu);
}

void TChartLayoutBuilder::DrawTitle() {
    if (!TitleShown(FModel))
        return;
    const TMarkdownFontStyle font = TitleFont(FTheme);
    DrawCentredText((FLeft + FRight) / 2, FTop, FModel.GetTitle(), font, FTheme.ChartTextColor());
    // The same amount as TitleBand returns, which RowSizedHeight relies on.
    FTop += FMeasurer.LineHeight(font) + BandGap;
}

int TChartLayoutBuilder::LegendEntryCount() const {
    return LegendCount(FModel);
}

// The index means a category or a dataset, by the same test as in LegendCount and
// LegendEntryColor; the three must agree, or labels, colours and count would not match.
QString TChartLayoutBuilder::LegendEntryLabel(int index) const {
    return UsesCategoryLegend(FModel) ? FModel.GetLabel(index) : Dataset(index)->GetLabel();
}

uint32_t TChartLayoutBuilder::LegendEntryColor(int index) const {
    return UsesCategoryLegend(FModel) ? SliceColor(FModel, FTheme, index) : DatasetColor(FModel, FTheme, index);
}

// Draws the entries as a column at the left or right, or as a row at the top or bottom, then takes
// the space used plus a gap off the plot rectangle.
void TChartLayoutBuilder::DrawLegend() {
    const int count = LegendEntryCount();
    if (count <= 0)
        return;
    const TMarkdownFontStyle font = TextFont(FTheme);
    const uint32_t textColor = FTheme.ChartTextColor();
    const float rowHeight = LegendRowHeight(FMeasurer, FTheme);
    const auto drawEntry = [&](float x, float y, int index, const QString& label) {
        // Centres the swatch in the row: with a row height of 14, 2 remain above and below.
        DrawBox({x, y + (rowHeight - SwatchSize) / 2, x + SwatchSize, y + (rowHeight - SwatchSize) / 2 + SwatchSize},
                LegendEntryColor(index));
        DrawTextAt({x + SwatchSize + SwatchTextGap, y}, label, font, textColor);
    };
    const TChartLegendPosition position = FModel.GetLegendPosition();
    if (position == TChartLegendPosition::Left || position == TChartLegendPosition::Right) {
        // The widest label sets the column width, which must be known before drawing because a
        // column on the right is placed back from FRight.
        float widest = 0;
        for (int i = 0; i < count; ++i)
            widest = std::max(widest, TextWidth(LegendEntryLabel(i), font));
        const float columnWidth = widest + SwatchSize + SwatchTextGap;
        const float x = position == TChartLegendPosition::Right ? FRight - columnWidth : FLeft;
        float y = FTop;
        for (int i = 0; i < count; ++i, y += rowHeight)
            drawEntry(x, y, i, LegendEntryLabel(i));
        if (position == TChartLegendPosition::Right)
            FRight -= columnWidth + BandGap;
        else
            FLeft += columnWidth + BandGap;
        return;
    }
    // Entries follow one another in a single row, so the band is one row high, as RowSizedHeight
    // assumes.
    const float y = position == TChartLegendPosition::Bottom ? FBottom - rowHeight : FTop;
    float x = FLeft;
    for (int i = 0; i < count; ++i) {
        const QString label = LegendEntryLabel(i);
        drawEntry(x, y, i, label);
        x += SwatchSize + SwatchTextGap + TextWidth(label, font) + LegendEntryGap;
    }
    if (position == TChartLegendPosition::Bottom)
        FBottom -= rowHeight + BandGap;
    else
        FTop += rowHeight + BandGap;
}

float TChartLayoutBuilder::TextWidth(const QString& text, const TMarkdownFontStyle& font) {
    return FMeasurer.MeasureText(text, font).Width;
}

void TChartLayoutBuilder::DrawTextAt(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font,
                                     uint32_t color) {
    DrawCanvasText(FCanvas, topLeft, text, font, color);
}

void TChartLayoutBuilder::DrawCentredText(float centreX, float top, const QString& text, const TMarkdownFontStyle& font,
                                          uint32_t color) {
    DrawCentredCanvasText(FCanvas, FMeasurer, centreX, top, text, font, color);
}

void TChartLayoutBuilder::DrawBox(const TLayoutRectF& bounds, uint32_t color) {
    FCanvas.FillAndStrokeRectangle(bounds, color, 0, 0);
}

// Never null, so callers can use the result directly; a missing dataset appears as a newly made
// default one.
IChartDatasetPtr TChartLayoutBuilder::Dataset(int index) const {
    return DatasetOf(FModel, index);
}

} // namespace Lumora
