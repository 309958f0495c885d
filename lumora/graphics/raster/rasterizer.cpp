#include "lumora/graphics/raster/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Lumora {

namespace {

constexpr int SamplesPerRow = 4;
constexpr float SampleWeight = 1.0f / SamplesPerRow;

// The columns of the coverage row written since it was last cleared, so that clearing and blending visit
// only what a row's spans touched.
struct TCoverageRow {
    std::vector<float> Values;
    int First = 0;
    int Last = -1;
};

// Adds the span [x0, x1) with weight w: exact area coverage horizontally, clipped to the row.
void AddSpan(TCoverageRow& row, float x0, float x1, float weight, TMarkdownRasterWork* work) {
    if (!(x0 < x1)) {
        return;
    }
    const float width = float(row.Values.size());
    const float a = std::max(x0, 0.0f);
    const float b = std::min(x1, width);
    if (!(a < b)) {
        return;
    }
    const int first = int(a);
    const int last = std::min(int(std::ceil(b)) - 1, int(row.Values.size()) - 1);
    float* values = row.Values.data();
    if (first >= last) {
        values[first] += weight * (b - a);
    } else {
        values[first] += weight * (float(first + 1) - a);
        for (int x = first + 1; x < last; ++x) {
            values[x] += weight;
        }
        values[last] += weight * (b - float(last));
    }
    if (row.First > row.Last) {
        row.First = first;
        row.Last = std::max(first, last);
    } else {
        row.First = std::min(row.First, first);
        row.Last = std::max(row.Last, std::max(first, last));
    }
    if (work) {
        work->SpanPixels += std::max(last - first, 0) + 1;
    }
}

// An edge from P to Q as the contour runs, kept as written so that crossings are computed from the same
// numbers whichever way the edge is met; the slope is divided out once, not on every sample line.
struct TEdge {
    float PX, PY, QY;
    uint32_t Index;
    double Slope; // X per Y

    float Top() const { return std::min(PY, QY); }
    float Bottom() const { return std::max(PY, QY); }
};

// Every edge that can cross a sample line (not horizontal, no coordinate of no number), top first.
std::vector<TEdge> SortedEdges(const TMarkdownContours& contours) {
    std::vector<TEdge> edges;
    size_t total = 0;
    for (const TMarkdownContour& contour : contours)
        total += contour.size();
    edges.reserve(total);
    uint32_t index = 0;
    for (const TMarkdownContour& contour : contours) {
        const size_t n = contour.size();
        for (size_t k = 0; k < n; ++k, ++index) {
            const TLayoutPointF& p = contour[k];
            const TLayoutPointF& q = contour[k + 1 < n ? k + 1 : 0];
            if (p.Y < q.Y || q.Y < p.Y)
                edges.push_back({p.X, p.Y, q.Y, index, (double(q.X) - p.X) / (double(q.Y) - p.Y)});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.Top() < b.Top(); });
    return edges;
}

// Where an edge crosses the current sample line.
struct TCrossing {
    float X = 0;
    int Direction = 0;  // +1 when the edge runs downwards, -1 upwards
    uint32_t Index = 0; // the edge's place in contour order
    uint32_t Edge = 0;  // the edge in the sorted list
};

// Crossings at equal X keep their edges' contour order, which decides the winding between them; a crossing
// of no number (an edge to infinity) goes last, so that the order is total.
bool CrossesBefore(const TCrossing& a, const TCrossing& b) {
    const bool aLost = !(a.X == a.X);
    const bool bLost = !(b.X == b.X);
    if (aLost != bLost)
        return bLost;
    if (!aLost && a.X != b.X)
        return a.X < b.X;
    return a.Index < b.Index;
}

// The crossings stay in the order of the line before, where edges seldom pass each other, so an insertion
// sort has little to move; where they do pass (a zigzag across many rows) it gives way to a full sort.
void SortCrossings(std::vector<TCrossing>& crossings) {
    const size_t count = crossings.size();
    size_t budget = 8 * count + 64;
    for (size_t i = 1; i < count; ++i) {
        const TCrossing item = crossings[i];
        size_t j = i;
        while (j > 0 && CrossesBefore(item, crossings[j - 1])) {
            crossings[j] = crossings[j - 1];
            --j;
            if (--budget == 0) {
                crossings[j] = item;
                std::sort(crossings.begin(), crossings.end(), CrossesBefore);
                return;
            }
        }
        crossings[j] = item;
    }
}

void BlendPixel(uint8_t* pixel, uint32_t source, double coverage) {
    const double u = coverage * double(source >> 24) / 255.0;
    const double v = 1.0 - u;
    pixel[0] = RoundToByte(u * double(source & 0xFF) + v * pixel[0]);
    pixel[1] = RoundToByte(u * double((source >> 8) & 0xFF) + v * pixel[1]);
    pixel[2] = RoundToByte(u * double((source >> 16) & 0xFF) + v * pixel[2]);
    pixel[3] = RoundToByte(u * 255.0 + v * pixel[3]);
}

} // namespace

void TMarkdownPolygonRasterizer::FillWithPaint(TMarkdownPixelRaster& raster, const TMarkdownContours& contours,
                                               const TMarkdownPaint& paint, TMarkdownFillRule fillRule,
                                               const std::vector<uint8_t>& mask, TMarkdownRasterWork* work) {
    if (raster.IsEmpty() || contours.empty()) {
        return;
    }
    const bool solid = paint.Kind == TMarkdownPaintKind::Solid;
    if (solid && (paint.Color >> 24) == 0) {
        return;
    }
    const int width = raster.Width;
    const int height = raster.Height;
    const bool useMask = int64_t(mask.size()) == int64_t(width) * height;

    float minY = INFINITY;
    float maxY = -INFINITY;
    for (const TMarkdownContour& contour : contours) {
        for (const TLayoutPointF& point : contour) {
            // Comparisons leave NaN out of the bounds.
            if (point.Y < minY) {
                minY = point.Y;
            }
            if (point.Y > maxY) {
                maxY = point.Y;
            }
        }
    }
    if (!(minY < maxY)) {
        return; // no points, or all on one horizontal line: nothing can cross a sample line
    }
    // A sample line s meets an edge only when minY <= s < maxY, so rows outside [floor(minY), ceil(maxY))
    // can be skipped; the bounds are clamped in double so that huge or infinite coordinates stay safe.
    const int firstRow = int(std::clamp(std::floor(double(minY)), 0.0, double(height)));
    const int endRow = int(std::min(double(height), std::ceil(double(maxY))));

    const std::vector<TEdge> edges = SortedEdges(contours);
    const auto crossingAt = [&edges](uint32_t slot, double s) {
        const TEdge& edge = edges[slot];
        const double x = edge.PX + (s - edge.PY) * edge.Slope;
        return TCrossing{float(x), edge.PY < edge.QY ? 1 : -1, edge.Index, slot};
    };
    // The edges that cross the current sample line (top <= s < bottom), ordered by where they cross it.
    std::vector<TCrossing> crossings;
    size_t nextEdge = 0;
    TCoverageRow row;
    row.Values.assign(size_t(width), 0.0f);

    for (int y = firstRow; y < endRow; ++y) {
        for (int sample = 0; sample < SamplesPerRow; ++sample) {
            const double s = y + (sample + 0.5) / SamplesPerRow;
            size_t kept = 0;
            for (const TCrossing& crossing : crossings)
                if (s < edges[crossing.Edge].Bottom())
                    crossings[kept++] = crossingAt(crossing.Edge, s);
            if (work) {
                ++work->SampleLines;
                work->EdgeTests += int64_t(crossings.size());
            }
            crossings.resize(kept);
            for (; nextEdge < edges.size() && edges[nextEdge].Top() <= s; ++nextEdge)
                if (s < edges[nextEdge].Bottom())
                    crossings.push_back(crossingAt(uint32_t(nextEdge), s));
            SortCrossings(crossings);
            const size_t count = crossings.size();
            if (count < 2) {
                continue;
            }
            int winding = 0;
            for (size_t i = 0; i + 1 < count; ++i) {
                bool inside;
                if (fillRule == TMarkdownFillRule::EvenOdd) {
                    inside = (i + 1) % 2 == 1;
                } else {
                    winding += crossings[i].Direction;
                    inside = winding != 0;
                }
                if (inside) {
                    AddSpan(row, crossings[i].X, crossings[i + 1].X, SampleWeight, work);
                }
            }
        }

        if (row.First > row.Last) {
            continue;
        }
        uint8_t* line = raster.Pixels.data() + int64_t(y) * width * 4;
        for (int x = row.First; x <= row.Last; ++x) {
            double coverage = std::clamp(double(row.Values[x]), 0.0, 1.0);
            row.Values[x] = 0.0f;
            if (useMask) {
                coverage = coverage * mask[size_t(int64_t(y) * width + x)] / 255.0;
            }
            if (work) {
                ++work->BlendedPixels;
            }
            if (!(coverage > 0)) {
                continue;
            }
            const uint32_t source = solid ? paint.Color : paint.ColorAt(float(x + 0.5), float(y + 0.5));
            if ((source >> 24) == 0) {
                continue;
            }
            BlendPixel(line + int64_t(x) * 4, source, coverage);
        }
        row.First = 0;
        row.Last = -1;
    }
}

void TMarkdownPolygonRasterizer::FillContours(TMarkdownPixelRaster& raster, const TMarkdownContours& contours,
                                              uint32_t color, TMarkdownFillRule fillRule) {
    FillWithPaint(raster, contours, TMarkdownPaint::SolidColor(color), fillRule, {});
}

TMarkdownPixelRaster TMarkdownPolygonRasterizer::RenderPolygon(const TMarkdownContour& points, uint32_t color,
                                                               int width, int height, TMarkdownFillRule fillRule) {
    TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(width, height);
    if (points.size() > 2) {
        FillContours(raster, {points}, color, fillRule);
    }
    return raster;
}

std::vector<uint8_t> TMarkdownPolygonRasterizer::CoverageMask(const TMarkdownContours& contours, int width, int height,
                                                              TMarkdownFillRule fillRule) {
    TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(width, height);
    FillContours(raster, contours, 0xFFFFFFFFu, fillRule);
    std::vector<uint8_t> mask(size_t(int64_t(raster.Width) * raster.Height));
    for (size_t i = 0; i < mask.size(); ++i) {
        mask[i] = raster.Pixels[i * 4 + 3];
    }
    return mask;
}

int64_t TMarkdownPolygonRasterizer::EdgeRows(const TMarkdownContours& contours, int height) {
    int64_t rows = 0;
    for (const TMarkdownContour& contour : contours) {
        const size_t n = contour.size();
        for (size_t k = 0; k < n; ++k) {
            const float a = contour[k].Y;
            const float b = contour[k + 1 < n ? k + 1 : 0].Y;
            if (!(a < b || b < a))
                continue;
            // In double, so that coordinates beyond the int range stay safe.
            const double first = std::clamp(std::floor(double(std::min(a, b))), 0.0, double(height));
            const double end = std::clamp(std::ceil(double(std::max(a, b))), 0.0, double(height));
            if (end > first)
                rows += int64_t(end - first);
        }
    }
    return rows;
}

int TMarkdownPolygonRasterizer::CircleSegmentCount(float radius) {
    const double segments = std::ceil(std::fabs(double(radius)) * 2 * std::numbers::pi / 3);
    if (!(segments > 8)) {
        return 8; // also NaN
    }
    return segments > 128 ? 128 : int(segments);
}

TMarkdownContour TMarkdownPolygonRasterizer::CirclePoints(const TLayoutPointF& centre, float radius) {
    const int n = CircleSegmentCount(radius);
    TMarkdownContour points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * i / n;
        points[size_t(i)] = {float(centre.X + radius * std::cos(angle)), float(centre.Y + radius * std::sin(angle))};
    }
    return points;
}

TMarkdownContour TMarkdownPolygonRasterizer::NormalizeOrientation(const TMarkdownContour& points) {
    if (points.size() < 3) {
        return points;
    }
    double area = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const TLayoutPointF& p = points[i];
        const TLayoutPointF& q = points[(i + 1) % points.size()];
        area += double(p.X) * q.Y - double(p.Y) * q.X;
    }
    if (area < 0) {
        return TMarkdownContour(points.rbegin(), points.rend());
    }
    return points;
}

namespace {

// Bevel and, when short enough, miter pieces of the join at p1 between the segments p0-p1 and p1-p2.
void AddSquareJoin(TMarkdownContours& pieces, const TLayoutPointF& p0, const TLayoutPointF& p1, const TLayoutPointF& p2,
                   float halfWidth) {
    const double l1 = std::hypot(double(p1.X) - p0.X, double(p1.Y) - p0.Y);
    const double l2 = std::hypot(double(p2.X) - p1.X, double(p2.Y) - p1.Y);
    if (!(l1 > 0) || !(l2 > 0)) {
        return;
    }
    const double u1x = (p1.X - p0.X) / l1, u1y = (p1.Y - p0.Y) / l1;
    const double u2x = (p2.X - p1.X) / l2, u2y = (p2.Y - p1.Y) / l2;
    const double k = u1x * u2y - u1y * u2x;
    for (const double side : {1.0, -1.0}) {
        const double ax = p1.X + side * halfWidth * -u1y, ay = p1.Y + side * halfWidth * u1x;
        const double bx = p1.X + side * halfWidth * -u2y, by = p1.Y + side * halfWidth * u2x;
        const TLayoutPointF a{float(ax), float(ay)};
        const TLayoutPointF b{float(bx), float(by)};
        pieces.push_back(TMarkdownPolygonRasterizer::NormalizeOrientation({p1, a, b}));
        if (std::fabs(k) >= 0.0001) {
            const double t = (u2y * (bx - ax) - u2x * (by - ay)) / k;
            const double mx = ax + t * u1x, my = ay + t * u1y;
            // Longer miters are cut back to the bevel.
            if (std::hypot(mx - p1.X, my - p1.Y) <= 4.0 * halfWidth) {
                pieces.push_back(TMarkdownPolygonRasterizer::NormalizeOrientation({a, {float(mx), float(my)}, b}));
            }
        }
    }
}

} // namespace

TMarkdownContours TMarkdownPolygonRasterizer::StrokeContours(const TMarkdownContour& points, bool closed,
                                                             bool roundJoins, float halfWidth, bool roundCaps) {
    TMarkdownContours pieces;
    const size_t n = points.size();
    if (n < 2) {
        return pieces;
    }
    const size_t segmentCount = closed ? n : n - 1;
    for (size_t i = 0; i < segmentCount; ++i) {
        const TLayoutPointF& p = points[i];
        const TLayoutPointF& q = points[(i + 1) % n];
        const double dx = double(q.X) - p.X, dy = double(q.Y) - p.Y;
        const double length = std::hypot(dx, dy);
        if (!(length > 0)) {
            continue;
        }
        const float nx = float(halfWidth * -dy / length), ny = float(halfWidth * dx / length);
        pieces.push_back(NormalizeOrientation(
            {{p.X + nx, p.Y + ny}, {q.X + nx, q.Y + ny}, {q.X - nx, q.Y - ny}, {p.X - nx, p.Y - ny}}));
    }
    const size_t firstJoin = closed ? 0 : 1;
    const size_t endJoin = closed ? n : n - 1;
    for (size_t i = firstJoin; i < endJoin; ++i) {
        if (roundJoins) {
            pieces.push_back(NormalizeOrientation(CirclePoints(points[i], halfWidth)));
        } else {
            AddSquareJoin(pieces, points[(i + n - 1) % n], points[i], points[(i + 1) % n], halfWidth);
        }
    }
    if (!closed && roundCaps) {
        pieces.push_back(NormalizeOrientation(CirclePoints(points.front(), halfWidth)));
        pieces.push_back(NormalizeOrientation(CirclePoints(points.back(), halfWidth)));
    }
    return pieces;
}

int64_t TMarkdownPolygonRasterizer::StrokePointsAtMost(size_t points, bool closed, bool roundJoins, float halfWidth,
                                                       bool roundCaps) {
    if (points < 2) {
        return 0;
    }
    const int64_t n = int64_t(points);
    const int64_t circle = CircleSegmentCount(halfWidth);
    const int64_t segments = closed ? n : n - 1;
    const int64_t joins = closed ? n : n - 2;
    // A square join is a bevel triangle and a miter triangle on each side.
    const int64_t perJoin = roundJoins ? circle : 12;
    const int64_t caps = !closed && roundCaps ? 2 * circle : 0;
    return 4 * segments + perJoin * joins + caps;
}

} // namespace Lumora
