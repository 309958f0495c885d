#pragma once

#include "lumora/graphics/raster/paints.h"
#include "lumora/graphics/raster/pixel_raster.h"
#include "lumora/layout/display/layout_geometry.h"

#include <cstdint>
#include <vector>

namespace Lumora {

enum class TMarkdownFillRule : uint8_t { NonZero, EvenOdd };

// One closed contour; the edge from the last point back to the first is implied.
using TMarkdownContour = std::vector<TLayoutPointF>;
using TMarkdownContours = std::vector<TMarkdownContour>;

// Work done by one fill, for callers and tests that check the fill stays within the visible part.
struct TMarkdownRasterWork {
    int64_t SampleLines = 0;   // sample lines scanned (four per visited row)
    int64_t EdgeTests = 0;     // edge-versus-sample-line tests, of the edges that reach the line
    int64_t SpanPixels = 0;    // coverage cells written by spans
    int64_t BlendedPixels = 0; // pixels visited by the blend step
    int64_t GradientSteps = 0; // gradient stops and colour samples stepped over to colour the pixels
};

struct TMarkdownStrokeSize {
    int64_t Points = 0;
    int64_t EdgeRows = 0;
};

// Anti-aliased scanline fill: four sample lines per row, exact horizontal area coverage.
class TMarkdownPolygonRasterizer {
public:
    TMarkdownPolygonRasterizer() = delete;

    // Blends the filled contours with the paint into the raster (source-over, premultiplied). The mask is
    // one coverage byte per pixel and is ignored unless its length is exactly Width * Height. Only rows and
    // columns inside both the raster and the contours' bounds are scanned, so a shape far larger than the
    // raster costs no more than the raster itself; a sample line meets only the edges that span it, so the
    // work is that of EdgeRows, the edges' sorting and the pixels covered.
    static void FillWithPaint(TMarkdownPixelRaster& raster, const TMarkdownContours& contours,
                              const TMarkdownPaint& paint, TMarkdownFillRule fillRule, const std::vector<uint8_t>& mask,
                              TMarkdownRasterWork* work = nullptr);
    static void FillContours(TMarkdownPixelRaster& raster, const TMarkdownContours& contours, uint32_t color,
                             TMarkdownFillRule fillRule);
    static TMarkdownPixelRaster RenderPolygon(const TMarkdownContour& points, uint32_t color, int width, int height,
                                              TMarkdownFillRule fillRule);
    // Width * Height coverage bytes, row-major.
    static std::vector<uint8_t> CoverageMask(const TMarkdownContours& contours, int width, int height,
                                             TMarkdownFillRule fillRule);

    // The pixel rows within 0 .. height that the contours' edges span, summed over the edges: what a fill
    // scans for its edges.
    static int64_t EdgeRows(const TMarkdownContours& contours, int height);

    // About one segment per 3 pixels of circumference, 8 to 128.
    static int CircleSegmentCount(float radius);
    // Starts at angle 0 and runs clockwise on screen.
    static TMarkdownContour CirclePoints(const TLayoutPointF& centre, float radius);
    // Reverses the points when their signed area is negative.
    static TMarkdownContour NormalizeOrientation(const TMarkdownContour& points);
    // Contours whose NonZero fill is the stroke of the polyline; halfWidth is half the line width. The outline
    // is one contour (two loops for a closed polyline) along both sides of the segments: where consecutive
    // segments turn only a little it runs on through the corner of their offset lines, where they turn
    // sharply its outer side goes round the turn (an arc, or the miter within 4 half widths, else the bevel)
    // and its inner side through the vertex. Round caps are circles of their own. Repeated and non-finite
    // points are passed over.
    static TMarkdownContours StrokeContours(const TMarkdownContour& points, bool closed, bool roundJoins,
                                            float halfWidth, bool roundCaps);
    // What StrokeContours gives, counted without building it: its points and its EdgeRows within 0 .. height.
    // The count stops early, somewhere above pointLimit, once the points pass it.
    static TMarkdownStrokeSize StrokeSize(const TMarkdownContour& points, bool closed, bool roundJoins, float halfWidth,
                                          bool roundCaps, int height, int64_t pointLimit = INT64_MAX);
};

} // namespace Lumora
