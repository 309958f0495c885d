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

} // namespace Lumora
