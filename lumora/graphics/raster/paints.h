#pragma once

#include "lumora/layout/display/layout_geometry.h"

#include <cstdint>
#include <vector>

namespace Lumora {

enum class TMarkdownPaintKind : uint8_t { Solid, LinearGradient, RadialGradient, Tile };

struct TMarkdownGradientStop {
    float Offset = 0;   // may lie outside 0..1
    uint32_t Color = 0; // ARGB, not premultiplied

    bool operator==(const TMarkdownGradientStop&) const = default;
};

// What a fill paints with. Gradients pad beyond their end stops; stops must already be in ascending order.
struct TMarkdownPaint {
    TMarkdownPaintKind Kind = TMarkdownPaintKind::Solid;
    uint32_t Color = 0;       // solid colour; the fallback of a gradient without stops
    TLayoutPointF StartPoint; // linear start, radial centre, tile origin
    TLayoutPointF StopPoint;  // linear end
    float Radius = 0;         // radial: where offset 1 is reached
    std::vector<TMarkdownGradientStop> Stops;
    std::vector<uint8_t> TilePixels; // premultiplied BGRA, rows top to bottom
    int TileWidth = 0;
    int TileHeight = 0;

    static TMarkdownPaint SolidColor(uint32_t color);
    static TMarkdownPaint Linear(const TLayoutPointF& startPoint, const TLayoutPointF& stopPoint,
                                 const std::vector<TMarkdownGradientStop>& stops);
    static TMarkdownPaint Radial(const TLayoutPointF& centre, float radius,
                                 const std::vector<TMarkdownGradientStop>& stops);
    static TMarkdownPaint Tiled(const TLayoutPointF& origin, int width, int height, const std::vector<uint8_t>& pixels);

    // The straight (not premultiplied) ARGB colour at a point.
    uint32_t ColorAt(float x, float y) const;
};

// The colours of a gradient paint, sampled once for a fill, so that each pixel then costs the same whatever
// the number of stops. Between two samples the colour is interpolated from their unrounded channels, which
// is exact where no stop lies between them; the samples lie at most half a pixel of the gradient apart (up
// to 4096 of them), so a stop between two is blurred over less than that. The paint must outlive the table.
class TMarkdownGradientTable {
public:
    static constexpr int MaxCells = 4096;

    explicit TMarkdownGradientTable(const TMarkdownPaint& paint);
    // As TMarkdownPaint::ColorAt, within rounding.
    uint32_t ColorAt(float x, float y) const;
    // Stops and samples stepped over while the table was made.
    int64_t Steps() const { return FSteps; }

private:
    struct TChannels {
        double Value[4] = {}; // blue, green, red, alpha; straight
    };

    const TMarkdownPaint& FPaint;
    double FLow = 0, FHigh = 0; // the first and the last stop's offsets
    double FScale = 0;          // cells per unit of the gradient's parameter
    int FCells = 0;             // 0: the colour is the first stop's up to FLow and the last stop's beyond
    // At each sample, the colour just below it (the stop search's own) and just above it, which differ where
    // two stops share the sample's offset.
    std::vector<TChannels> FBelow, FAbove;
    int64_t FSteps = 0;
};

} // namespace Lumora
