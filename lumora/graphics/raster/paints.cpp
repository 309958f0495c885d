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
    const auto straight = [alpha](uint8_t channel) { return uint32_t(RoundToByte(channel * 255.0 / alpha)); };
    return alpha << 24 | straight(pixel[2]) << 16 | straight(pixel[1]) << 8 | straight(pixel[0]);
}

uint32_t InterpolateColor(uint32_t a, uint32_t b, double fraction) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double from = (a >> shift) & 0xFF;
        const double to = (b >> shift) & 0xFF;
        result |= uint32_t(RoundToByte(from + fraction * (to - from))) << shift;
    }
    return result;
}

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
    if (Kind == TMarkdownPaintKind::Solid || Stops.empty()) {
        return Color;
    }
    double t = 0;
    if (Kind == TMarkdownPaintKind::LinearGradient) {
        const double dx = double(StopPoint.X) - StartPoint.X;
        const double dy = double(StopPoint.Y) - StartPoint.Y;
        const double lengthSquared = dx * dx + dy * dy;
        if (lengthSquared > 0) {
            t = (dx * (x - double(StartPoint.X)) + dy * (y - double(StartPoint.Y))) / lengthSquared;
        }
    } else if (Radius > 0) {
        t = std::hypot(double(x) - StartPoint.X, double(y) - StartPoint.Y) / Radius;
    }
    return StopColorAt(Stops, t);
}

} // namespace Lumora
