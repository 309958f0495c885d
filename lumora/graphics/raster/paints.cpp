/*
 * Answers which colour a paint has at a point. A solid paint has one colour, a tile repeats a
 * pixel array in both directions, and a gradient first turns the point into a parameter t and then
 * looks t up among its stops. TMarkdownPaint searches the stops for each point, while
 * TMarkdownGradientTable samples them once in its constructor and then finds the cell of t by a
 * multiplication. Both use the same GradientParameter and hold the end colours outside the stops.
 */
#include "lumora/graphics/raster/paints.h"

#include "lumora/graphics/raster/pixel_raster.h"

#include <cmath>

namespace Lumora {

namespace {

uint32_t TileColorAt(const TMarkdownPaint& paint, float x, float y) {
    if (paint.TileWidth <= 0 || paint.TileHeight <= 0) {
        return 0;
    }
    // Truncation towards zero, then the remainder made non-negative; done in 64 bits so far-away points
    // cannot overflow.
    const auto wrap = [](double offset, int size) {
        // With a size of 4 an offset of -5 leaves the remainder -1 and so index 3. An infinite or
        // NaN offset reads index 0, as converting it to an integer would be undefined.
        const double truncated = std::trunc(offset);
        const double remainder = std::fmod(truncated, double(size));
        const int64_t index = std::isfinite(remainder) ? int64_t(remainder) : 0;
        return index < 0 ? index + size : index;
    };
    const int64_t column = wrap(double(x) - paint.StartPoint.X, paint.TileWidth);
    const int64_t row = wrap(double(y) - paint.StartPoint.Y, paint.TileHeight);
    const int64_t offset = (row * paint.TileWidth + column) * 4;
    // A tile array shorter than its stated size reads as transparent rather than out of bounds.
    if (offset + 4 > int64_t(paint.TilePixels.size())) {
        return 0;
    }
    const uint8_t* pixel = paint.TilePixels.data() + offset;
    const uint32_t alpha = pixel[3];
    if (alpha == 0) {
        return 0;
    }
    // The channels are stored multiplied by alpha and are divided by it here: 10 at alpha 51
    // becomes 50. Alpha 0 has returned above, so the division is defined.
    const auto straight = [alpha](uint8_t channel) { return uint32_t(RoundToByte(channel * 255.0 / alpha)); };
    return alpha << 24 | straight(pixel[2]) << 16 | straight(pixel[1]) << 8 | straight(pixel[0]);
}

// Blends each of the four bytes on its own, alpha included: from 0 to 200 at 0.25 gives 50.
uint32_t InterpolateColor(uint32_t a, uint32_t b, double fraction) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double from = (a >> shift) & 0xFF;
        const double to = (b >> shift) & 0xFF;
        result |= uint32_t(RoundToByte(from + fraction * (to - from))) << shift;
    }
    return result;
}

// Where a point lies along a gradient: 0 at the start point or centre, 1 at the stop point or radius.
double GradientParameter(const TMarkdownPaint& paint, float x, float y) {
    if (paint.Kind == TMarkdownPaintKind::LinearGradient) {
        const double dx = double(paint.StopPoint.X) - paint.StartPoint.X;
        const double dy = double(paint.StopPoint.Y) - paint.StartPoint.Y;
        const double lengthSquared = dx * dx + dy * dy;
        // The point is projected onto the line from start to stop: from (0, 0) to (10, 0) the
        // point (5, 7) gives 0.5. The result is not clamped. Coinciding points or a radius of 0
        // give 0 instead of a division by zero.
        if (lengthSquared > 0)
            return (dx * (x - double(paint.StartPoint.X)) + dy * (y - double(paint.StartPoint.Y))) / lengthSquared;
    } else if (paint.Radius > 0) {
        return std::hypot(double(x) - paint.StartPoint.X, double(y) - paint.StartPoint.Y) / paint.Radius;
    }
    return 0;
}

// The gradient's length in pixels for a parameter span of 1.
double GradientPixels(const TMarkdownPaint& paint) {
    if (paint.Kind == TMarkdownPaintKind::LinearGradient)
        return std::hypot(double(paint.StopPoint.X) - paint.StartPoint.X,
                          double(paint.StopPoint.Y) - paint.StartPoint.Y);
    return paint.Radius;
}

// Needs at least one stop and offsets that do not decrease. Where two stops share an offset the
// colour jumps: with 0, 0.5, 0.5, 1 a t of exactly 0.5 gets the second stop's colour, and anything
// beyond starts from the third.
uint32_t StopColorAt(const std::vector<TMarkdownGradientStop>& stops, double t) {
    if (!(t > stops.front().Offset)) { // NaN pads to the first stop too
        return stops.front().Color;
    }
    if (t >= stops.back().Offset) {
        return stops.back().Color;
    }
    for (size_t j = 1; j < stops.size(); ++j) {
        if (t <= stops[j].Offset) {
            const double span = double(stops[j].Offset) - stops[j - 1].Offset;
            const double fraction = span > 0 ? (t - stops[j - 1].Offset) / span : 0;
            return InterpolateColor(stops[j - 1].Color, stops[j].Color, fraction);
        }
    }
    return stops.back().Color;
}

} // namespace

TMarkdownPaint TMarkdownPaint::SolidColor(uint32_t color) {
    TMarkdownPaint paint;
    paint.Kind = TMarkdownPaintKind::Solid;
    paint.Color = color;
    return paint;
}

// The stops are stored as given, neither sorted nor checked; the lookups count on rising offsets.
TMarkdownPaint TMarkdownPaint::Linear(const TLayoutPointF& startPoint, const TLayoutPointF& stopPoint,
                                      const std::vector<TMarkdownGradientStop>& stops) {
    TMarkdownPaint paint;
    paint.Kind = TMarkdownPaintKind::LinearGradient;
    paint.StartPoint = startPoint;
    paint.StopPoint = stopPoint;
    paint.Stops = stops;
    return paint;
}

TMarkdownPaint TMarkdownPaint::Radial(const TLayoutPointF& centre, float radius,
                                      const std::vector<TMarkdownGradientStop>& stops) {
    TMarkdownPaint paint;
    paint.Kind = TMarkdownPaintKind::RadialGradient;
    paint.StartPoint = centre;
    paint.Radius = radius;
    paint.Stops = stops;
    return paint;
}

// Sizes and array length are not checked here; TileColorAt returns 0 where they do not fit.
TMarkdownPaint TMarkdownPaint::Tiled(const TLayoutPointF& origin, int width, int height,
                                     const std::vector<uint8_t>& pixels) {
    TMarkdownPaint paint;
    paint.Kind = TMarkdownPaintKind::Tile;
    paint.StartPoint = origin;
    paint.TileWidth = width;
    paint.TileHeight = height;
    paint.TilePixels = pixels;
    return paint;
}

uint32_t TMarkdownPaint::ColorAt(float x, float y) const {
    if (Kind == TMarkdownPaintKind::Tile) {
        return TileColorAt(*this, x, y);
    }
    // A gradient without stops falls back to Color, which also keeps StopColorAt from reading an
    // empty list.
    if (Kind == TMarkdownPaintKind::Solid || Stops.empty()) {
        return Color;
    }
    return StopColorAt(Stops, GradientParameter(*this, x, y));
}

TMarkdownGradientTable::TMarkdownGradientTable(const TMarkdownPaint& paint) : FPaint(paint) {
    const std::vector<TMarkdownGradientStop>& stops = paint.Stops;
    if (stops.empty())
        return;
    FLow = stops.front().Offset;
    FHigh = stops.back().Offset;
    // No table is needed if all stops share one offset: ColorAt then returns the first or the last
    // colour for any t.
    if (!(FLow < FHigh))
        return;
    // Two cells per pixel: a gradient 100 pixels long with stops from 0.25 to 0.75 gets 100 cells
    // and an FScale of 200. The limit is applied before the conversion to int, which a huge length
    // would overflow.
    const double cells = std::ceil(2 * GradientPixels(paint) * (FHigh - FLow));
    FCells = cells >= MaxCells ? MaxCells : cells > 1 ? int(cells) : 1; // NaN gives 1
    FScale = FCells / (FHigh - FLow);
    // Each sample is kept twice, as the colour reached from below and the one left upwards. They
    // differ where stops share an offset, so a hard edge on a sample stays sharp.
    FBelow.resize(size_t(FCells) + 1);
    FAbove.resize(size_t(FCells) + 1);
    // The stop search picks the first stop from the second on whose offset is at least t (above a sample:
    // beyond it); as t grows that stop never moves back, so one walk over the stops serves all samples.
    const auto sample = [&stops](double t, size_t& j, bool beyond, int64_t& steps, TChannels& channels) {
        while (j + 1 < stops.size() && !(beyond ? t < stops[j].Offset : t <= stops[j].Offset)) {
            ++j;
            ++steps;
        }
        const double span = double(stops[j].Offset) - stops[j - 1].Offset;
        const double fraction = span > 0 ? (t - stops[j - 1].Offset) / span : 0;
        for (int c = 0; c < 4; ++c) {
            const double from = (stops[j - 1].Color >> (8 * c)) & 0xFF;
            const double to = (stops[j].Color >> (8 * c)) & 0xFF;
            // Kept unrounded, so that rounding happens only once, in ColorAt.
            channels.Value[c] = from + fraction * (to - from);
        }
    };
    // Both walks begin at the second stop, which exists because FLow < FHigh, so j - 1 is always
    // valid.
    size_t below = 1, above = 1;
    for (int k = 0; k <= FCells; ++k) {
        // The last sample takes FHigh itself, since the division could miss it slightly.
        const double t = k == FCells ? FHigh : FLow + k / FScale;
        sample(t, below, false, FSteps, FBelow[size_t(k)]);
        sample(t, above, true, FSteps, FAbove[size_t(k)]);
        // FSteps counts two per sample plus each move along the stops, so it grows with cells plus
        // stops and not with their product.
        FSteps += 2;
    }
}

uint32_t TMarkdownGradientTable::ColorAt(float x, float y) const {
    if (FPaint.Stops.empty())
        return FPaint.Color;
    const double t = GradientParameter(FPaint, x, y);
    if (!(t > FLow)) // NaN pads to the first stop too
        return FPaint.Stops.front().Color;
    if (t >= FHigh)
        return FPaint.Stops.back().Color;
    const double position = (t - FLow) * FScale;
    // A t just below FHigh can round up to position FCells; it then stays in the last cell with a
    // fraction of 1.
    const int cell = std::min(int(position), FCells - 1);
    const double fraction = position - cell;
    // Exactly on a sample the colour from below applies, as in StopColorAt; past it the blend
    // starts from the colour above. A stop lying inside a cell is smoothed over that cell.
    const TChannels& from = fraction > 0 ? FAbove[size_t(cell)] : FBelow[size_t(cell)];
    const TChannels& to = FBelow[size_t(cell) + 1];
    uint32_t color = 0;
    for (int c = 0; c < 4; ++c)
        color |= uint32_t(RoundToByte(from.Value[c] + fraction * (to.Value[c] - from.Value[c]))) << (8 * c);
    return color;
}

} // namespace Lumora
