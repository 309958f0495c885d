// The six plots of TChartLayoutBuilder, drawn into the area that title and legend left, and the wrapping of
// category labels.
#include "lumora/graphics/chart/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Lumora {

namespace {

// Distance in pixels between plot edge and text. Where it is added to the space reserved for
// labels it is used again when they are placed, so both sides must change together.
constexpr float LabelGap = 6;
constexpr float GridLineWidth = 1;
constexpr float SeriesLineWidth = 2;
// Shares of a slot handed to FOptions.BarFill, which returns the share really used; the rest of
// the slot is split evenly on both sides of the bars.
constexpr float GroupedBarFill = 0.8f;
constexpr float StackedBarFill = 0.6f;

// A function-local static is built on first use, so there is no dependence on static
// initialisation order, and the returned reference stays valid for later calls.
const QString& Ellipsis() {
    static const QString ellipsis(QChar(0x2026));
    return ellipsis;
}

// Where value lies between the axis ends, 0 to 1, clamped: values beyond an explicit end stay on it.
double AxisFraction(double value, double minimum, double maximum) {
    // An axis whose ends coincide would divide by zero, so each value on it gives 0. On an axis
    // from 0 to 50, 20 gives 0.4, 60 gives 1.2 and is cut to 1, and -5 gives 0.
    const double span = maximum - minimum;
    const double fraction = span != 0 ? (TChartLayoutBuilder::FiniteValue(value) - minimum) / span : 0;
    return fraction >= 0 ? std::min(fraction, 1.0) : 0; // NaN as 0
}

// The position of a value on an axis running from start (at the minimum) to end (at the maximum).
float AxisPosition(const TChartValueAxis& axis, double value, float start, float end) {
    // The end may be smaller than the start, which is how vertical axes grow upwards: with start
    // 300, end 100 and the value 20 on an axis from 0 to 50, the result is 300 - 200 * 0.4 = 220.
    // The difference is taken in double and narrowed once at the end.
    return static_cast<float>(start + (double(end) - start) * AxisFraction(value, axis.Minimum, axis.Maximum));
}

// False also for reversed ends and for NaN, since the comparison then fails. Bars and lines are
// left out in that case, because their values would all fall on one position.
bool HasSpan(const TChartValueAxis& axis) {
    return axis.Maximum - axis.Minimum > 0;
}

// Degrees count from the right-hand side and, with y growing downwards, run clockwise: 0 is right
// of the centre, 90 below it and -90 above it.
TLayoutPointF PolarPoint(const TLayoutPointF& centre, double radius, double degrees) {
    const double radians = degrees * std::numbers::pi / 180;
    return {static_cast<float>(centre.X + radius * std::cos(radians)),
            static_cast<float>(centre.Y + radius * std::sin(radians))};
}

// Drops trailing blanks and control characters only, so that a shortened label has no gap before
// its ellipsis. A text made up of nothing else becomes empty.
QString TrimmedRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].unicode() <= 0x20)
        --end;
    return text.left(end);
}

// Measures, wraps and shortens text for one font and one width. It keeps references to the
// measurer and the font, so both must outlive it; WrapChartLabel creates one per call on the
// stack.
class TLabelFitter {
public:
    TLabelFitter(ITextMeasurer& measurer, const TMarkdownFontStyle& font, float width)
        : FMeasurer(measurer), FFont(font), FWidth(width) {}

    bool Fits(const QString& text) { return FMeasurer.MeasureText(text, FFont).Width <= FWidth; }

    // Greedy lines of words; the last allowed line takes every remaining word. Lines too wide are shortened,
    // and become empty where not even one character fits before the ellipsis.
    QStringList Wrap(const QString& text, int maxLines) {
        // Expects maxLines to be at least 1, which WrapChartLabel ensures; with 0 the test for the
        // last line would not match and the number of lines would be unlimited. Text without words
        // gives an empty list.
        QStringList lines;
        QString current;
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
            // The first word of a line is taken without measuring, so a single word wider than the
            // line still gets a line and is shortened afterwards.
            if (current.isEmpty()) {
                current = word;
            } else if (lines.size() == maxLines - 1) {
                // No measuring here: the last line may grow past the width and is cut later. With
                // maxLines 1, "aa bb cc" becomes one line at once; with 2 and room for "aa bb",
                // the lines are "aa bb" and "cc".
                current += u' ' + word;
            } else if (const QString joined = current + u' ' + word; Fits(joined)) {
                current = joined;
            } else {
                lines << current;
                current = word;
            }
        }
        if (!current.isEmpty())
            lines << current;
        // Shortening waits until the words are distributed, since a line can still grow until
        // then.
        for (QString& line : lines)
            if (!Fits(line))
                line = Shortened(line);
        return lines;
    }

private:
    // The prefix of the first length units, right-trimmed, never ending between the halves of a surrogate
    // pair.
    static QString Prefix(const QString& line, qsizetype length) {
        // Cutting after a high surrogate would leave half a character, so the cut moves one unit
        // back. At full length nothing is cut and the test is not needed.
        if (length > 0 && length < line.size() && line[length - 1].isHighSurrogate())
            --length;
        return TrimmedRight(line.left(length));
    }

    // The longest prefix that fits with the ellipsis after it, found by bisection.
    QString Shortened(const QString& line) {
        // The answer stays within low and high: low is 0 or a length that has been seen to fit,
        // and lengths above high were ruled out. This relies on longer prefixes not being
        // narrower.
        qsizetype low = 0;
        qsizetype high = line.size();
        while (low < high) {
            // Rounds up so that the range shrinks in every step. With low 4 and high 5 the middle
            // is 5; rounded down it would be 4, and a fit would set low to 4 again without end.
            const qsizetype middle = low + (high - low + 1) / 2;
            if (Fits(Prefix(line, middle) + Ellipsis()))
                low = middle;
            else
                high = middle - 1;
        }
        // If low stayed 0 the prefix is empty, and an empty line is returned instead of a lone
        // ellipsis. WrapChartLabel looks for such lines to detect a failed wrap.
        const QString prefix = Prefix(line, low);
        return prefix.isEmpty() ? QString() : prefix + Ellipsis();
    }

    ITextMeasurer& FMeasurer;
    const TMarkdownFontStyle& FFont;
    float FWidth;
};

bool HasEmptyLine(const QStringList& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.isEmpty(); });
}

} // namespace

// Tries the whole text first, then the wrapped lines, then one retry with fewer lines. If none of
// these works the text comes back whole on one line, even though it is wider than the given width.
QStringList WrapChartLabel(ITextMeasurer& measurer, const TMarkdownFontStyle& font, const QString& text, int maxLines,
                           float width) {
    TLabelFitter fitter(measurer, font, width);
    // When the ellipsis itself is too wide, no shortened line could fit either, so wrapping is not
    // attempted.
    if (!fitter.Fits(Ellipsis()) || fitter.Fits(text))
        return {text};
    const QStringList lines = fitter.Wrap(text, std::max(1, maxLines));
    const auto firstEmpty =
        std::find_if(lines.begin(), lines.end(), [](const QString& line) { return line.isEmpty(); });
    if (firstEmpty == lines.end())
        return lines;
    // A line too narrow for even one character: try fewer, wider-filled lines once.
    if (const auto fewer = static_cast<int>(firstEmpty - lines.begin()); fewer > 0) {
        // The retry allows as many lines as came before the first empty one. If the lines are "a",
        // "" and "b", that is 1 line, where the remaining words join "a" and the cut falls later
        // in the text.
        QStringList retry = fitter.Wrap(text, fewer);
        if (!HasEmptyLine(retry))
            return retry;
    }
    return {text};
}

// The margins are settled before anything is drawn: tick labels fix the left edge, this fixes the
// slot width, the slot width decides how the labels wrap, and their line count fixes the bottom
// edge.
void TChartLayoutBuilder::DrawCategoryPlot() {
    const TChartValueAxis axis = ValueAxis(FModel);
    const TMarkdownFontStyle font = TextFont(FTheme);
    const float lineHeight = FMeasurer.LineHeight(font);

    QStringList tickLabels;
    float widestTick = 0;
    for (const double tick : axis.Ticks) {
        tickLabels << FOptions.FormatTickLabel(tick);
        widestTick = std::max(widestTick, TextWidth(tickLabels.back(), font));
    }
    // The bottom is provisional until the labels are wrapped; the slot needs only the left and
    // right edges. The divisor is at least 1 so that a chart without labels does not divide by
    // zero.
    TLayoutRectF plot{FLeft + widestTick + LabelGap, FTop, FRight, FBottom};
    const int labelCount = FModel.GetLabelCount();
    const float slot = (plot.Right - plot.Left) / static_cast<float>(std::max(labelCount, 1));

    // Labels take up to three lines, and no more than half the height.
    float lineLimit = std::floor(((FBottom - FTop) * 0.5f - LabelGap) / lineHeight);
    // With a height of 200 and a line height of 20, (100 - 6) / 20 is rounded down to 4 and
    // limited to 3. Low areas and NaN give 1, so one line is allowed even if it takes more than
    // half the height.
    lineLimit = lineLimit >= 1 ? std::min(lineLimit, 3.0f) : 1;
    std::vector<QStringList> labels;
    labels.reserve(static_cast<size_t>(labelCount));
    qsizetype mostLines = 1;
    for (int i = 0; i < labelCount; ++i) {
        // Four pixels of the slot stay free to separate neighbouring labels. The slot can be
        // narrower than that, or negative before the plot has been checked, hence the lower bound
        // of 0.
        labels.push_back(
            WrapChartLabel(FMeasurer, font, FModel.GetLabel(i), static_cast<int>(lineLimit), std::max(slot - 4, 0.0f)));
        mostLines = std::max(mostLines, labels.back().size());
    }
    plot.Bottom = FBottom - (lineHeight * static_cast<float>(mostLines) + LabelGap);
    // Written as negated comparisons so that NaN edges also end here, before the first drawing
    // call.
    if (!(plot.Right > plot.Left) || !(plot.Bottom > plot.Top))
        return;

    const uint32_t textColor = FTheme.ChartTextColor();
    for (size_t t = 0; t < axis.Ticks.size(); ++t) {
        // The bottom is passed as the start because y grows downwards and larger values belong
        // higher up.
        const float y = AxisPosition(axis, axis.Ticks[t], plot.Bottom, plot.Top);
        FCanvas.DrawLine({plot.Left, y}, {plot.Right, y}, FTheme.ChartGridLineColor(), GridLineWidth);
        const QString& label = tickLabels[static_cast<qsizetype>(t)];
        const TLayoutSizeF size = FMeasurer.MeasureText(label, font);
        DrawTextAt({plot.Left - LabelGap - size.Width, y - size.Height / 2}, label, font, textColor);
    }
    for (int i = 0; i < labelCount; ++i) {
        // Labels sit in the middle of their slot, the same place DrawCategoryLines uses for its
        // points: with left edge 50 and slot 40, label 2 is centred at 50 + 2.5 * 40 = 150.
        const float centre = plot.Left + (static_cast<float>(i) + 0.5f) * slot;
        float top = plot.Bottom + LabelGap;
        for (const QString& line : labels[static_cast<size_t>(i)]) {
            DrawCentredText(centre, top, line, font, textColor);
            top += lineHeight;
        }
    }
    if (FModel.GetChartKind() == TChartKind::Bar)
        DrawBars(axis, plot.Bottom, plot.Top, plot.Left, slot, false);
    else
        DrawCategoryLines(axis, plot, slot);
}

// Serves both orientations: valueStart and valueEnd are the pixel positions of the axis ends,
// slotStart and slot divide the other direction, and horizontal only decides which of the two
// becomes x.
void TChartLayoutBuilder::DrawBars(const TChartValueAxis& axis, float valueStart, float valueEnd, float slotStart,
                                   float slot, bool horizontal) {
    if (!HasSpan(axis))
        return;
    // Bars span [across, across + thickness] in their slot and [from, to] along the value axis.
    const auto drawBar = [&](float across, float thickness, float from, float to, int d, int i) {
        // Negative values, and vertical axes whose pixels run backwards, can put the end before
        // the start, so the ends are sorted before the box is made.
        const float low = std::min(from, to);
        const float high = std::max(from, to);
        DrawBox(horizontal ? TLayoutRectF{low, across, high, across + thickness}
                           : TLayoutRectF{across, low, across + thickness, high},
                BarColor(FModel, FTheme, d, i));
    };
    // Zero is clamped to the axis like other values: on an axis from 10 to 50 the bars start at
    // the lower end.
    const float baseline = AxisPosition(axis, 0, valueStart, valueEnd);
    const int datasets = FModel.GetDatasetCount();
    const bool stacked = FModel.GetStacked();
    // The datasets to draw for category i are the entries of Datasets from Offsets[i] up to, but
    // not including, Offsets[i + 1], so Offsets needs one entry more than there are labels.
    const TCategoryDatasets categories = CategoryDatasets(FModel);
    for (int i = 0; i < FModel.GetLabelCount(); ++i) {
        const float slotFirst = slotStart + slot * static_cast<float>(i);
        if (!stacked) {
            const float group = FOptions.BarFill(GroupedBarFill) * slot;
            // The group is divided by the number of all datasets, and the place comes from d, not
            // k, so a dataset keeps its place where others are absent. With slot 100, a fill of
            // 0.8 and two datasets, bars are 40 wide and start at 10 and 50 in the slot.
            const float thickness = group / static_cast<float>(std::max(datasets, 1));
            const float groupFirst = slotFirst + (slot - group) / 2;
            for (int k = categories.Offsets[size_t(i)]; k < categories.Offsets[size_t(i) + 1]; ++k) {
                const int d = categories.Datasets[size_t(k)];
                drawBar(groupFirst + static_cast<float>(d) * thickness, thickness, baseline,
                        AxisPosition(axis, Dataset(d)->GetValue(i), valueStart, valueEnd), d, i);
            }
            continue;
        }
        // Each stack sums its values from zero, so that a stack shows the same values as the axis whatever the
        // axis ends: its first segment starts on the baseline.
        const float thickness = FOptions.BarFill(StackedBarFill) * slot;
        const float across = slotFirst + (slot - thickness) / 2;
        // Positive and negative values pile up separately, away from zero: 3, -2 and 4 give
        // segments from 0 to 3, 0 to -2 and 3 to 7.
        double positive = 0;
        double negative = 0;
        for (int k = categories.Offsets[size_t(i)]; k < categories.Offsets[size_t(i) + 1]; ++k) {
            const int d = categories.Datasets[size_t(k)];
            const double value = FiniteValue(Dataset(d)->GetValue(i));
            double& sum = value >= 0 ? positive : negative;
            // The start must be computed before the sum moves on, because sum refers to the
            // running total itself.
            const float from = AxisPosition(axis, sum, valueStart, valueEnd);
            sum = FiniteValue(sum + value);
            drawBar(across, thickness, from, AxisPosition(axis, sum, valueStart, valueEnd), d, i);
        }
    }
}

// Datasets are drawn in order, so later ones cover earlier ones. Each is matched to the labels by
// position: values beyond the last label are dropped, and a shorter dataset simply ends early.
void TChartLayoutBuilder::DrawCategoryLines(const TChartValueAxis& axis, const TLayoutRectF& plot, float slot) {
    if (!HasSpan(axis))
        return;
    const float baseline = AxisPosition(axis, 0, plot.Bottom, plot.Top);
    const int labelCount = FModel.GetLabelCount();
    for (int d = 0; d < FModel.GetDatasetCount(); ++d) {
        const IChartDatasetPtr dataset = Dataset(d);
        const int count = std::min(dataset->GetValueCount(), labelCount);
        if (count <= 0)
            continue;
        std::vector<TLayoutPointF> points;
        points.reserve(static_cast<size_t>(count) + 2);
        for (int j = 0; j < count; ++j)
            points.push_back({plot.Left + slot * (static_cast<float>(j) + 0.5f),
                              AxisPosition(axis, dataset->GetValue(j), plot.Bottom, plot.Top)});
        const uint32_t color = DatasetColor(FModel, FTheme, d);
        if (dataset->GetFill()) {
            std::vector<TLayoutPointF> area = points;
            // The outline runs on from the last point down to the baseline and back below the
            // first one; the other order would make the polygon cross itself.
            area.push_back({points.back().X, baseline});
            area.push_back({points.front().X, baseline});
            FCanvas.FillPolygon(area, TranslucentColor(color));
        }
        // The line follows the fill so that the translucent area does not tint it.
        for (size_t j = 1; j < points.size(); ++j)
            FCanvas.DrawLine(points[j - 1], points[j], color, SeriesLineWidth);
    }
}

// The category plot turned on its side: values run from left to right and each label gets a row.
// Labels are not wrapped, so the widest one sets the left edge and a single line below is enough
// for the ticks.
void TChartLayoutBuilder::DrawHorizontalBarPlot() {
    const TChartValueAxis axis = ValueAxis(FModel);
    const TMarkdownFontStyle font = TextFont(FTheme);
    const float lineHeight = FMeasurer.LineHeight(font);
    const int labelCount = FModel.GetLabelCount();

    float widestLabel = 0;
    for (int i = 0; i < labelCount; ++i)
        widestLabel = std::max(widestLabel, TextWidth(FModel.GetLabel(i), font));
    const TLayoutRectF plot{FLeft + widestLabel + LabelGap, FTop, FRight, FBottom - (lineHeight + LabelGap)};
    if (!(plot.Left < plot.Right) || !(plot.Top < plot.Bottom))
        return;

    const uint32_t textColor = FTheme.ChartTextColor();
    for (const double tick : axis.Ticks) {
        const float x = AxisPosition(axis, tick, plot.Left, plot.Right);
        FCanvas.DrawLine({x, plot.Top}, {x, plot.Bottom}, FTheme.ChartGridLineColor(), GridLineWidth);
        DrawCentredText(x, plot.Bottom + LabelGap, FOptions.FormatTickLabel(tick), font, textColor);
    }
    const float rowHeight = (plot.Bottom - plot.Top) / static_cast<float>(std::max(labelCount, 1));
    for (int i = 0; i < labelCount; ++i) {
        const QString label = FModel.GetLabel(i);
        const TLayoutSizeF size = FMeasurer.MeasureText(label, font);
        DrawTextAt({plot.Left - LabelGap - size.Width,
                    plot.Top + (static_cast<float>(i) + 0.5f) * rowHeight - size.Height / 2},
                   label, font, textColor);
    }
    // Left comes before right as the value direction, and the rows take the part of the slots, so
    // bars and labels share the same row height.
    DrawBars(axis, plot.Left, plot.Right, plot.Top, rowHeight, true);
}

// Shows the first dataset only, limited to values that have a label. A doughnut differs just by
// its inner radius.
void TChartLayoutBuilder::DrawPiePlot() {
    if (FModel.GetDatasetCount() == 0)
        return;
    const IChartDatasetPtr dataset = Dataset(0);
    const int count = std::min(dataset->GetValueCount(), FModel.GetLabelCount());
    if (count <= 0)
        return;
    std::vector<double> values;
    values.reserve(static_cast<size_t>(count));
    double sum = 0;
    for (int j = 0; j < count; ++j) {
        // Negative values count as 0, since a slice cannot have a negative sweep; they keep their
        // index so that the slice colours stay aligned.
        values.push_back(std::max(FiniteValue(dataset->GetValue(j)), 0.0));
        sum += values.back();
    }
    // Guards the divisions by sum below: if no value is positive there are no shares to show.
    if (!(sum > 0))
        return;
    const float radius = std::min(FBottom - FTop, FRight - FLeft) / 2 * 0.9f;
    if (!(radius > 0))
        return;
    const float inner = FModel.GetChartKind() == TChartKind::Doughnut ? radius * 0.55f : 0;
    const TLayoutPointF centre{(FLeft + FRight) / 2, (FTop + FBottom) / 2};

    double angle = 0;
    for (int j = 0; j < count; ++j) {
        // Values 1, 1 and 2 have the sum 4 and sweep 90, 90 and 180 degrees. The angle is summed
        // in double and narrowed only for the call.
        const double sweep = values[static_cast<size_t>(j)] / sum * 360;
        FCanvas.FillWedge(centre, radius, inner, static_cast<float>(angle), static_cast<float>(sweep),
                          SliceColor(FModel, FTheme, j));
        angle += sweep;
    }
    // The shares go on top of every slice, so that no later slice covers a text reaching into it.
    const TMarkdownFontStyle font = TextFont(FTheme);
    const float lineHeight = FMeasurer.LineHeight(font);
    // Halfway between the inner and outer edge, which is half the radius for a pie and the middle
    // of the ring for a doughnut.
    const double textRadius = (radius + inner) / 2.0;
    // Starts over so that the second pass meets the same angles as the slices.
    angle = 0;
    for (int j = 0; j < count; ++j) {
        const double share = values[static_cast<size_t>(j)] / sum;
        const double sweep = share * 360;
        // Slices under 18 degrees, 5 percent of the circle, get no text. The angle still advances
        // past them, or later texts would land on the wrong slice.
        if (sweep >= 18) {
            const TLayoutPointF at = PolarPoint(centre, textRadius, angle + sweep / 2);
            DrawCentredText(at.X, at.Y - lineHeight / 2, ChartPercentText(share * 100), font, FTheme.ChartTextColor());
        }
        angle += sweep;
    }
}

// Each label is one axis from the centre. Fewer than three cannot enclose an area, so nothing is
// drawn.
void TChartLayoutBuilder::DrawRadarPlot() {
    const int axes = FModel.GetLabelCount();
    if (axes < 3)
        return;
    const int datasets = FModel.GetDatasetCount();
    double scaleMax = 0;
    for (int d = 0; d < datasets; ++d) {
        const IChartDatasetPtr dataset = Dataset(d);
        for (int i = 0; i < dataset->GetValueCount(); ++i)
            scaleMax = std::max(scaleMax, FiniteValue(dataset->GetValue(i)));
    }
    // An explicit maximum replaces the one found in the data, even a larger one. If the result is
    // not positive, 1 is used so that the scale keeps a span.
    if (FModel.GetHasScaleMax())
        scaleMax = FiniteValue(FModel.GetScaleMax());
    if (!(scaleMax > 0))
        scaleMax = 1;
    const TLayoutPointF centre{(FLeft + FRight) / 2, (FTop + FBottom) / 2};
    const float radius = std::min(FBottom - FTop, FRight - FLeft) * 0.5f * 0.9f;
    if (!(radius > 0))
        return;
    // The first axis points up; the others follow clockwise.
    const auto axisPoint = [&](int index, double distance) {
        // With four axes the angles are -90, 0, 90 and 180 degrees: up, right, down and left.
        return PolarPoint(centre, distance, index * 360.0 / axes - 90);
    };

    const uint32_t gridColor = FTheme.ChartGridLineColor();
    for (int ring = 1; ring <= 4; ++ring) {
        const double distance = radius * ring / 4.0;
        // The remainder joins the last axis to the first and closes the ring. At radius 90 the
        // rings lie at 22.5, 45, 67.5 and 90.
        for (int j = 0; j < axes; ++j)
            FCanvas.DrawLine(axisPoint(j, distance), axisPoint((j + 1) % axes, distance), gridColor, GridLineWidth);
    }
    const TMarkdownFontStyle font = TextFont(FTheme);
    const float lineHeight = FMeasurer.LineHeight(font);
    for (int i = 0; i < axes; ++i) {
        FCanvas.DrawLine(centre, axisPoint(i, radius), gridColor, GridLineWidth);
        const TLayoutPointF at = axisPoint(i, radius + LabelGap);
        DrawCentredText(at.X, at.Y - lineHeight * 0.5f, FModel.GetLabel(i), font, FTheme.ChartTextColor());
    }

    for (int d = 0; d < datasets; ++d) {
        const IChartDatasetPtr dataset = Dataset(d);
        // A dataset with fewer values than axes closes after its last value, and under three
        // values there is no polygon. Negative values end up at the centre through AxisFraction.
        const int count = std::min(dataset->GetValueCount(), axes);
        if (count <= 2)
            continue;
        std::vector<TLayoutPointF> points;
        points.reserve(static_cast<size_t>(count));
        // Values above the maximum stay on the outer ring.
        for (int j = 0; j < count; ++j)
            points.push_back(axisPoint(j, radius * AxisFraction(dataset->GetValue(j), 0, scaleMax)));
        const uint32_t color = DatasetColor(FModel, FTheme, d);
        FCanvas.FillPolygon(points, TranslucentColor(color));
        for (int j = 0; j < count; ++j)
            FCanvas.DrawLine(points[static_cast<size_t>(j)], points[static_cast<size_t>((j + 1) % count)], color,
                             SeriesLineWidth);
    }
}

// Works on the points of the datasets, not on their values or the labels. Both axes span exactly
// the range of the data, without rounding to ticks.
void TChartLayoutBuilder::DrawScatterPlot() {
    bool found = false;
    double minX = 0;
    double maxX = 0;
    double minY = 0;
    double maxY = 0;
    const int datasets = FModel.GetDatasetCount();
    for (int d = 0; d < datasets; ++d) {
        const IChartDatasetPtr dataset = Dataset(d);
        for (int p = 0; p < dataset->GetPointCount(); ++p) {
            const double x = FiniteValue(dataset->GetPointX(p));
            const double y = FiniteValue(dataset->GetPointY(p));
            // The first point sets both ends, so the initial zeros do not widen the range: points
            // at 5 and 8 give 5 to 8, not 0 to 8.
            minX = found ? std::min(minX, x) : x;
            maxX = found ? std::max(maxX, x) : x;
            minY = found ? std::min(minY, y) : y;
            maxY = found ? std::max(maxY, y) : y;
            found = true;
        }
    }
    if (!found)
        return;
    // Points sharing one coordinate would leave no span; x values that are all 5 give an axis from
    // 5 to 6 and lie on its left edge.
    if (maxX <= minX)
        maxX = minX + 1;
    if (maxY <= minY)
        maxY = minY + 1;

    const TMarkdownFontStyle font = TextFont(FTheme);
    const float lineHeight = FMeasurer.LineHeight(font);
    const QString maxYLabel = FOptions.FormatTickLabel(maxY);
    const TLayoutRectF plot{FLeft + TextWidth(maxYLabel, font) + LabelGap, FTop, FRight,
                            FBottom - (lineHeight + LabelGap)};
    if (!(plot.Left < plot.Right) || !(plot.Top < plot.Bottom))
        return;

    const uint32_t gridColor = FTheme.ChartGridLineColor();
    FCanvas.DrawLine({plot.Left, plot.Top}, {plot.Left, plot.Bottom}, gridColor, GridLineWidth);
    FCanvas.DrawLine({plot.Left, plot.Bottom}, {plot.Right, plot.Bottom}, gridColor, GridLineWidth);
    const uint32_t textColor = FTheme.ChartTextColor();
    DrawTextAt({plot.Left, plot.Bottom + LabelGap}, FOptions.FormatTickLabel(minX), font, textColor);
    DrawCentredText(plot.Right, plot.Bottom + LabelGap, FOptions.FormatTickLabel(maxX), font, textColor);
    DrawTextAt({FLeft, plot.Top}, maxYLabel, font, textColor);

    for (int d = 0; d < datasets; ++d) {
        const IChartDatasetPtr dataset = Dataset(d);
        const uint32_t color = DatasetColor(FModel, FTheme, d);
        for (int p = 0; p < dataset->GetPointCount(); ++p) {
            // Uses the same ends as the axis texts. Y is subtracted from the bottom, since larger
            // values lie higher.
            const TLayoutPointF at{static_cast<float>(plot.Left + AxisFraction(dataset->GetPointX(p), minX, maxX) *
                                                                      (plot.Right - plot.Left)),
                                   static_cast<float>(plot.Bottom - AxisFraction(dataset->GetPointY(p), minY, maxY) *
                                                                        (plot.Bottom - plot.Top))};
            // A full turn without an inner radius makes a dot of radius 3.5.
            FCanvas.FillWedge(at, 3.5f, 0, 0, 360, color);
        }
    }
}

} // namespace Lumora
