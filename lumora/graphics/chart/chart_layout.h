#pragma once

#include "lumora/graphics/chart/chart_model.h"
#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/painter.h"
#include "lumora/layout/overrides/block_overrides.h"
#include "lumora/layout/theme/theme.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace Lumora {

using TChartTickLabelFormatter = std::function<QString(double value)>;

// How a caller wants its charts sized and labelled; the zero record means every default.
struct TChartLayoutOptions {
    // Width / height wanted for the chart; 0: 16 : 9.
    float AspectRatio = 0;
    // For horizontal bar charts: the height of one category row as a multiple of the text line height; 0: no
    // row sizing.
    float BarRowHeightFactor = 0;
    // The share of a category slot that bars fill; 0: 0.8 grouped, 0.6 stacked.
    float BarFillFactor = 0;
    // Formats tick values; empty: "%g" with "." as the decimal point whatever the locale.
    TChartTickLabelFormatter TickLabelFormatter;

    bool HasAspectRatio() const { return AspectRatio > 0; }
    bool IsRowSized(const IChartModel& model) const;
    float BarFill(float defaultFill) const;
    QString FormatTickLabel(double value) const;
};

struct TChartValueAxis {
    double Minimum = 0;
    double Maximum = 0;
    std::vector<double> Ticks; // ascending
};

// Draws chart models through an extension canvas, measuring with a text measurer; keeps no state.
class TChartLayouter {
public:
    TChartLayouter() = delete;

    // 9 / 16 of the width.
    static float PreferredHeight(float availableWidth, const TMarkdownTheme& theme);
    static float PreferredHeight(const IChartModel& model, float availableWidth, const TMarkdownTheme& theme,
                                 ITextMeasurer& measurer, const TChartLayoutOptions& options = {});
    // Palette entry index mod its size; the chart text colour for an empty palette.
    static uint32_t PaletteColor(const TMarkdownTheme& theme, int datasetIndex);
    // Draws into the top of bounds, as high as the preferred height but no higher than bounds.
    static void Draw(const IChartModel& model, const TLayoutRectF& bounds, const TMarkdownTheme& theme,
                     ITextMeasurer& measurer, IExtensionCanvas& canvas, const TChartLayoutOptions& options = {});
    // The drawing as display items for node, in drawing order; text runs get the Text role.
    static std::vector<IDisplayItemPtr> BuildDisplayItems(const IChartModel& model, const TLayoutRectF& bounds,
                                                          const TMarkdownTheme& theme, ITextMeasurer& measurer,
                                                          const IMarkdownNodePtr& node,
                                                          const TChartLayoutOptions& options = {});
};

// Lays one chart out: the frame (title, legend, colours, value axis) in chart_layout.cpp, the plots of the
// six kinds in chart_plots.cpp. The plot area shrinks as title and legend take their bands.
//
// Every value is made finite and bounded before it is used, and every value position is clamped into the
// plot area, so that no number in a chart can place a shape outside it or make a coordinate NaN.
class TChartLayoutBuilder {
public:
    TChartLayoutBuilder(const IChartModel& model, const TLayoutRectF& bounds, const TMarkdownTheme& theme,
                        ITextMeasurer& measurer, IExtensionCanvas& canvas, const TChartLayoutOptions& options);

    // Title, legend, then the plot of the chart's kind; a kind outside the six raises EMarkdownError.
    void Build();

    // The height of a horizontal bar chart whose rows are RowHeightFactor text lines high.
    static float RowSizedHeight(const IChartModel& model, const TMarkdownTheme& theme, ITextMeasurer& measurer,
                                float rowHeightFactor);

    // The range of the category and horizontal bar plots: per-category sums of each sign when stacked,
    // else the smallest and largest value; 0 to 1 without values; bar charts always include 0.
    static void ValueRange(const IChartModel& model, double& low, double& high);
    // Nice ticks over the range, explicit axis ends replacing the computed ones.
    static TChartValueAxis ValueAxis(const IChartModel& model, double low, double high);
    // The axis over the model's own value range.
    static TChartValueAxis ValueAxis(const IChartModel& model);
    // 1, 2, 5 or 10 times a power of ten near x: the next one up, or with round the nearest.
    static double NiceNumber(double x, bool round);
    // NaN as 0, everything else clamped to a magnitude whose sums and spans stay finite.
    static double FiniteValue(double value);

    static TMarkdownFontStyle TextFont(const TMarkdownTheme& theme);
    static TMarkdownFontStyle TitleFont(const TMarkdownTheme& theme);

    // Series colours: a dataset's own first background, else its first border colour, else the palette's.
    static uint32_t DatasetColor(const IChartModel& model, const TMarkdownTheme& theme, int datasetIndex);
    // Per-category background colours when a dataset has two or more, else its dataset colour.
    static uint32_t BarColor(const IChartModel& model, const TMarkdownTheme& theme, int datasetIndex,
                             int categoryIndex);
    // Pie and doughnut slices: the first dataset's background colours, else the palette.
    static uint32_t SliceColor(const IChartModel& model, const TMarkdownTheme& theme, int sliceIndex);
    // The colour at 30 % of its alpha.
    static uint32_t TranslucentColor(uint32_t color);

private:
    // For each category, the datasets that have a value there, in dataset order, in one flat list: the work
    // of the bar plots grows with the values, not with categories times datasets.
    struct TCategoryDatasets {
        std::vector<int> Offsets; // category i: Datasets[Offsets[i]] up to Datasets[Offsets[i + 1]]
        std::vector<int> Datasets;
    };
    static TCategoryDatasets CategoryDatasets(const IChartModel& model);

    void DrawTitle();
    void DrawLegend();
    int LegendEntryCount() const;
    QString LegendEntryLabel(int index) const;
    uint32_t LegendEntryColor(int index) const;

    // chart_plots.cpp
    void DrawCategoryPlot();
    // The bars of the category plot, or with horizontal those of the horizontal bar plot: the value axis runs
    // from valueStart (its minimum) to valueEnd, the category slots from slotStart.
    void DrawBars(const TChartValueAxis& axis, float valueStart, float valueEnd, float slotStart, float slot,
                  bool horizontal);
    void DrawCategoryLines(const TChartValueAxis& axis, const TLayoutRectF& plot, float slot);
    void DrawHorizontalBarPlot();
    void DrawPiePlot();
    void DrawRadarPlot();
    void DrawScatterPlot();

    // Primitives: all drawing goes through the canvas.
    float TextWidth(const QString& text, const TMarkdownFontStyle& font);
    void DrawTextAt(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font, uint32_t color);
    void DrawCentredText(float centreX, float top, const QString& text, const TMarkdownFontStyle& font, uint32_t color);
    void DrawBox(const TLayoutRectF& bounds, uint32_t color);
    IChartDatasetPtr Dataset(int index) const;

    const IChartModel& FModel;
    const TMarkdownTheme& FTheme;
    ITextMeasurer& FMeasurer;
    IExtensionCanvas& FCanvas;
    TChartLayoutOptions FOptions;
    float FLeft;
    float FTop;
    float FRight;
    float FBottom;
};

// Text through a canvas with its top-left corner at topLeft, or centred on centreX (measured with measurer)
// with its top at top; empty texts are skipped.
void DrawCanvasText(IExtensionCanvas& canvas, const TLayoutPointF& topLeft, const QString& text,
                    const TMarkdownFontStyle& font, uint32_t color);
void DrawCentredCanvasText(IExtensionCanvas& canvas, ITextMeasurer& measurer, float centreX, float top,
                           const QString& text, const TMarkdownFontStyle& font, uint32_t color);

// A share in whole percent, "%.0f%%" with halves rounding to even and the same digits in every locale
// ("12%" for 12.5, "14%" for 13.5).
QString ChartPercentText(double percent);

// A category label as lines of at most maxLines within width: whole when it fits (or when not even "…"
// fits), else wrapped at spaces with lines too wide shortened to a prefix and "…"; whole again when no
// wrapping gives non-empty lines.
QStringList WrapChartLabel(ITextMeasurer& measurer, const TMarkdownFontStyle& font, const QString& text, int maxLines,
                           float width);

} // namespace Lumora
