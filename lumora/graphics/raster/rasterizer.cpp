#include "lumora/graphics/raster/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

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

// The pixel rows within 0 .. height that the edge from y a to y b spans; none for a horizontal edge.
int64_t RowsSpanned(float a, float b, int height) {
    if (!(a < b || b < a))
        return 0;
    // In double, so that coordinates beyond the int range stay safe.
    const double first = std::clamp(std::floor(double(std::min(a, b))), 0.0, double(height));
    const double end = std::clamp(std::ceil(double(std::max(a, b))), 0.0, double(height));
    return end > first ? int64_t(end - first) : 0;
}

// Twice the area, positive when the points run clockwise on screen.
double SignedArea(const TMarkdownContour& points) {
    double area = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const TLayoutPointF& p = points[i];
        const TLayoutPointF& q = points[i + 1 < points.size() ? i + 1 : 0];
        area += double(p.X) * q.Y - double(p.Y) * q.X;
    }
    return area;
}

void BlendPixel(uint8_t* pixel, uint32_t source, double coverage) {
    if (coverage >= 1 && (source >> 24) == 0xFF) {
        // What the blend below gives for u = 1 and v = 0, without its arithmetic: the inside of opaque fills.
        pixel[0] = uint8_t(source);
        pixel[1] = uint8_t(source >> 8);
        pixel[2] = uint8_t(source >> 16);
        pixel[3] = 0xFF;
        return;
    }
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

    // A gradient's colours are sampled once here rather than searched among its stops at every pixel.
    std::optional<TMarkdownGradientTable> gradient;
    if ((paint.Kind == TMarkdownPaintKind::LinearGradient || paint.Kind == TMarkdownPaintKind::RadialGradient) &&
        !paint.Stops.empty()) {
        gradient.emplace(paint);
        if (work)
            work->GradientSteps += gradient->Steps();
    }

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
            const uint32_t source = solid      ? paint.Color
                                    : gradient ? gradient->ColorAt(float(x + 0.5), float(y + 0.5))
                                               : paint.ColorAt(float(x + 0.5), float(y + 0.5));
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
        for (size_t k = 0; k < n; ++k)
            rows += RowsSpanned(contour[k].Y, contour[k + 1 < n ? k + 1 : 0].Y, height);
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
    if (points.size() < 3 || !(SignedArea(points) < 0))
        return points;
    return TMarkdownContour(points.rbegin(), points.rend());
}

namespace {

// The miter is cut to the bevel beyond this many half widths from the vertex.
constexpr double MiterLimit = 4;
// A round join may be drawn as the miter of the two outlines where that stands out of the arc by at most this
// many pixels.
constexpr double RoundJoinTolerance = 0.05;
// A half turn at most: a round join's arc takes at most half the circle's segments.
constexpr int MaxJoinSteps = 128 / 2;

bool IsFinite(const TLayoutPointF& p) {
    return std::isfinite(p.X) && std::isfinite(p.Y);
}

void Orient(TMarkdownContour& points) {
    if (SignedArea(points) < 0)
        std::reverse(points.begin(), points.end());
}

// A stroke runs through finite points, each different from the one before it (and, closed, the last from the
// first), so that every segment has a direction.
bool HasOnlyDistinctVertices(const TMarkdownContour& points, bool closed) {
    for (size_t i = 0; i < points.size(); ++i)
        if (!IsFinite(points[i]) || (i > 0 && points[i] == points[i - 1]))
            return false;
    return !closed || points.size() < 2 || !(points.back() == points.front());
}

TMarkdownContour DistinctVertices(const TMarkdownContour& points, bool closed) {
    TMarkdownContour vertices;
    for (const TLayoutPointF& p : points)
        if (IsFinite(p) && (vertices.empty() || !(p == vertices.back())))
            vertices.push_back(p);
    if (closed && vertices.size() > 1 && vertices.back() == vertices.front())
        vertices.pop_back();
    return vertices;
}

// The unit direction and the length of a segment.
struct TDirection {
    double X = 0, Y = 0, Length = 0;
};

TDirection SegmentAt(const TMarkdownContour& vertices, size_t i) {
    const TLayoutPointF& p = vertices[i];
    const TLayoutPointF& q = vertices[i + 1 < vertices.size() ? i + 1 : 0];
    const double dx = double(q.X) - p.X, dy = double(q.Y) - p.Y;
    const double length = std::hypot(dx, dy);
    return {dx / length, dy / length, length};
}

TLayoutPointF Offset(const TLayoutPointF& p, double x, double y) {
    return {float(p.X + x), float(p.Y + y)};
}

// How the outlines of two segments meet at their vertex. Where they turn a little, the outline runs on through
// the corner where its two offset lines cross (the miter, within a hair of a round join there), so that
// nearly collinear pieces of a flattened curve need no join at all; the segments must be long enough that
// the corner on the inner side stays within them.
struct TJoin {
    bool Smooth = false;
    double Cross = 0, Dot = 0;
    double MiterX = 0, MiterY = 0; // from the vertex to the corner on the side of the normal (-Y, X)
    double Secant = 0;             // 1 / cos(turn / 2), the corner's distance in half widths; 0 turning back
};

TJoin JoinOf(const TDirection& in, const TDirection& out, double w, bool roundJoins) {
    TJoin join;
    join.Cross = in.X * out.Y - in.Y * out.X;
    join.Dot = in.X * out.X + in.Y * out.Y;
    const double onePlusDot = 1 + join.Dot;
    if (!(onePlusDot > 1e-9))
        return join; // turning back
    join.MiterX = w * (-in.Y - out.Y) / onePlusDot;
    join.MiterY = w * (in.X + out.X) / onePlusDot;
    // The corner lies w / cos(turn / 2) from the vertex and w tan(turn / 2) along each segment.
    join.Secant = std::sqrt(2 / onePlusDot);
    const double inset = w * std::fabs(join.Cross) / onePlusDot;
    const bool close = roundJoins ? w * (join.Secant - 1) <= RoundJoinTolerance : join.Secant <= MiterLimit;
    join.Smooth = close && inset <= in.Length / 2 && inset <= out.Length / 2;
    return join;
}

// A sharp turn. The outline's outer side goes round it: from the end of the incoming segment out to the
// arc or the miter (else straight, the bevel) to the start of the outgoing one. Its inner side passes
// through the vertex, which leaves nothing uncovered: the two segments overlap there, unless both are too
// short to hold the inner corner, which then gets a bevel triangle of its own.
template <class TSink>
void AddSharpJoin(TSink& sink, const TLayoutPointF& p, const TDirection& in, const TDirection& out, const TJoin& join,
                  double w, bool roundJoins) {
    const double turn = std::atan2(join.Cross, join.Dot);
    const bool leftOuter = !(turn > 0);
    const double side = leftOuter ? 1.0 : -1.0;
    const double ax = side * w * -in.Y, ay = side * w * in.X;
    const double bx = side * w * -out.Y, by = side * w * out.X;
    const auto outer = [&sink, leftOuter](const TLayoutPointF& point) {
        leftOuter ? sink.Left(point) : sink.Right(point);
    };
    const auto inner = [&sink, leftOuter](const TLayoutPointF& point) {
        leftOuter ? sink.Right(point) : sink.Left(point);
    };
    outer(Offset(p, ax, ay));
    if (roundJoins) {
        const double share = std::fabs(turn) / (2 * std::numbers::pi);
        const int steps = std::clamp(int(std::ceil(TMarkdownPolygonRasterizer::CircleSegmentCount(float(w)) * share)),
                                     1, MaxJoinSteps);
        for (int i = 1; i < steps; ++i) {
            const double angle = turn * i / steps;
            const double c = std::cos(angle), s = std::sin(angle);
            outer(Offset(p, ax * c - ay * s, ax * s + ay * c));
        }
    } else if (join.Secant > 0 && join.Secant <= MiterLimit) {
        outer(Offset(p, side * join.MiterX, side * join.MiterY));
    }
    outer(Offset(p, bx, by));
    inner(Offset(p, -ax, -ay));
    inner(p);
    inner(Offset(p, -bx, -by));
    const double reach = w * std::fabs(join.Cross);
    if (in.Length < reach && out.Length < reach) {
        const TLayoutPointF triangle[] = {p, Offset(p, -ax, -ay), Offset(p, -bx, -by)};
        sink.Piece(triangle, 3);
    }
}

template <class TSink> void AddEnds(TSink& sink, const TLayoutPointF& p, const TDirection& d, double w) {
    sink.Left(Offset(p, w * -d.Y, w * d.X));
    sink.Right(Offset(p, w * d.Y, w * -d.X));
}

template <class TSink>
void AddVertex(TSink& sink, const TLayoutPointF& p, const TDirection& in, const TDirection& out, double w,
               bool roundJoins) {
    const TJoin join = JoinOf(in, out, w, roundJoins);
    if (join.Smooth) {
        sink.Left(Offset(p, join.MiterX, join.MiterY));
        sink.Right(Offset(p, -join.MiterX, -join.MiterY));
    } else {
        AddSharpJoin(sink, p, in, out, join, w, roundJoins);
    }
}

// The outline of a polyline: its left side out and its right side back through the corners of every vertex,
// as one contour (a closed polyline's as two loops, one around the other), and the caps. Filled NonZero it
// is the union of the segments' rectangles, joined by the miter where they turn a little and by the outer
// join where they turn sharply: each part of it runs the same way round.
template <class TSink>
void WalkStroke(TSink& sink, const TMarkdownContour& points, bool closed, bool roundJoins, float halfWidth,
                bool roundCaps) {
    if (points.size() < 2)
        return;
    TMarkdownContour distinct;
    const bool clean = HasOnlyDistinctVertices(points, closed);
    if (!clean)
        distinct = DistinctVertices(points, closed);
    const TMarkdownContour& v = clean ? points : distinct;
    const double w = halfWidth;
    const size_t n = v.size();
    if (!closed && n >= 2) {
        TDirection in = SegmentAt(v, 0);
        AddEnds(sink, v[0], in, w);
        for (size_t i = 1; i + 1 < n && !sink.Full(); ++i) {
            const TDirection out = SegmentAt(v, i);
            AddVertex(sink, v[i], in, out, w, roundJoins);
            in = out;
        }
        AddEnds(sink, v[n - 1], in, w);
        sink.EndOutline();
    } else if (closed && n >= 2) {
        TDirection in = SegmentAt(v, n - 1);
        for (size_t i = 0; i < n && !sink.Full(); ++i) {
            const TDirection out = SegmentAt(v, i);
            AddVertex(sink, v[i], in, out, w, roundJoins);
            in = out;
        }
        sink.EndRing();
    }
    if (!closed && roundCaps) {
        sink.Circle(points.front(), halfWidth);
        sink.Circle(points.back(), halfWidth);
    }
}

struct TStrokeBuilder {
    TMarkdownContours Pieces;
    TMarkdownContour LeftSide, RightSide;

    bool Full() const { return false; }
    void Left(const TLayoutPointF& point) { LeftSide.push_back(point); }
    void Right(const TLayoutPointF& point) { RightSide.push_back(point); }
    void EndOutline() {
        LeftSide.insert(LeftSide.end(), RightSide.rbegin(), RightSide.rend());
        RightSide = {};
        Orient(LeftSide);
        Pieces.push_back(std::move(LeftSide));
        LeftSide = {};
    }
    // The two sides as two loops, turned together.
    void EndRing() {
        std::reverse(RightSide.begin(), RightSide.end());
        if (SignedArea(LeftSide) + SignedArea(RightSide) < 0) {
            std::reverse(LeftSide.begin(), LeftSide.end());
            std::reverse(RightSide.begin(), RightSide.end());
        }
        Pieces.push_back(std::move(LeftSide));
        Pieces.push_back(std::move(RightSide));
        LeftSide = {};
        RightSide = {};
    }
    void Piece(const TLayoutPointF* points, size_t count) {
        Pieces.emplace_back(points, points + count);
        Orient(Pieces.back());
    }
    void Circle(const TLayoutPointF& centre, float radius) {
        Pieces.push_back(TMarkdownPolygonRasterizer::CirclePoints(centre, radius));
        Orient(Pieces.back());
    }
};

// The points and edge rows of the contours StrokeContours makes, met in the same order, none of them held.
struct TStrokeCounter {
    int Height = 0;
    int64_t PointLimit = 0;
    TMarkdownStrokeSize Size;

    // The ends of each side so far.
    struct TSide {
        bool Started = false;
        TLayoutPointF First, Last;
    };
    TSide LeftSide, RightSide;

    bool Full() const { return Size.Points > PointLimit; }
    void Edge(const TLayoutPointF& a, const TLayoutPointF& b) { Size.EdgeRows += RowsSpanned(a.Y, b.Y, Height); }
    void Add(TSide& side, const TLayoutPointF& point) {
        ++Size.Points;
        if (side.Started)
            Edge(side.Last, point);
        else
            side = {true, point, point};
        side.Last = point;
    }
    void Left(const TLayoutPointF& point) { Add(LeftSide, point); }
    void Right(const TLayoutPointF& point) { Add(RightSide, point); }
    void EndOutline() {
        Edge(LeftSide.Last, RightSide.Last);
        Edge(RightSide.First, LeftSide.First);
        LeftSide = RightSide = {};
    }
    void EndRing() {
        Edge(LeftSide.Last, LeftSide.First);
        Edge(RightSide.Last, RightSide.First);
        LeftSide = RightSide = {};
    }
    void Piece(const TLayoutPointF* points, size_t count) {
        Size.Points += int64_t(count);
        for (size_t i = 0; i < count; ++i)
            Edge(points[i], points[i + 1 < count ? i + 1 : 0]);
    }
    void Circle(const TLayoutPointF& centre, float radius) {
        const TMarkdownContour circle = TMarkdownPolygonRasterizer::CirclePoints(centre, radius);
        Piece(circle.data(), circle.size());
    }
};

} // namespace

TMarkdownContours TMarkdownPolygonRasterizer::StrokeContours(const TMarkdownContour& points, bool closed,
                                                             bool roundJoins, float halfWidth, bool roundCaps) {
    TStrokeBuilder builder;
    WalkStroke(builder, points, closed, roundJoins, halfWidth, roundCaps);
    return std::move(builder.Pieces);
}

TMarkdownStrokeSize TMarkdownPolygonRasterizer::StrokeSize(const TMarkdownContour& points, bool closed, bool roundJoins,
                                                           float halfWidth, bool roundCaps, int height,
                                                           int64_t pointLimit) {
    TStrokeCounter counter;
    counter.Height = height;
    counter.PointLimit = pointLimit;
    WalkStroke(counter, points, closed, roundJoins, halfWidth, roundCaps);
    return counter.Size;
}

} // namespace Lumora
