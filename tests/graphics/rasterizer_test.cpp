#include "lumora/graphics/raster/rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

using namespace Lumora;

namespace {

using Rule = TMarkdownFillRule;

TMarkdownContour Rect(float left, float top, float right, float bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

std::array<uint8_t, 4> PixelAt(const TMarkdownPixelRaster& raster, int x, int y) {
    const uint8_t* p = raster.Pixels.data() + (size_t(y) * raster.Width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

int AlphaAt(const TMarkdownPixelRaster& raster, int x, int y) {
    return PixelAt(raster, x, y)[3];
}

std::vector<int> Alphas(const TMarkdownPixelRaster& raster) {
    std::vector<int> result;
    for (size_t i = 3; i < raster.Pixels.size(); i += 4) {
        result.push_back(raster.Pixels[i]);
    }
    return result;
}

TMarkdownPixelRaster Filled(int width, int height, std::array<uint8_t, 4> bgra) {
    TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(width, height);
    for (size_t i = 0; i < raster.Pixels.size(); ++i) {
        raster.Pixels[i] = bgra[i % 4];
    }
    return raster;
}

double SignedArea(const TMarkdownContour& points) {
    double area = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const TLayoutPointF& p = points[i];
        const TLayoutPointF& q = points[(i + 1) % points.size()];
        area += double(p.X) * q.Y - double(p.Y) * q.X;
    }
    return area;
}

} // namespace

TEST(RasterizerCoverageTest, AreaCoverageHorizontallyAndFourSamplesVertically) {
    struct Case {
        const char* Name;
        TMarkdownContour Contour;
        std::vector<int> Expected; // 4 x 4 alphas, row-major
    };
    const Case cases[] = {
        {"full pixels", Rect(1, 1, 3, 3), {0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}},
        {"reversed orientation",
         {{1, 1}, {1, 3}, {3, 3}, {3, 1}},
         {0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}},
        {"half columns", Rect(1.5f, 1, 3.5f, 3), {0, 0, 0, 0, 0, 128, 255, 128, 0, 128, 255, 128, 0, 0, 0, 0}},
        {"half rows", Rect(1, 1.5f, 3, 3.5f), {0, 0, 0, 0, 0, 128, 128, 0, 0, 255, 255, 0, 0, 128, 128, 0}},
        // 0.75 wide and three of four samples: 0.5625 * 255 = 143.4.
        {"partial both ways", Rect(1.25f, 1.25f, 2, 2), {0, 0, 0, 0, 0, 143, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"clipped at the edges", Rect(-10, -10, 0.5f, 0.5f), {64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TMarkdownPixelRaster raster =
            TMarkdownPolygonRasterizer::RenderPolygon(c.Contour, 0xFF000000, 4, 4, Rule::NonZero);
        EXPECT_EQ(Alphas(raster), c.Expected) << c.Name;
    }
}

TEST(RasterizerCoverageTest, CoverageMaskIsRowMajorAlpha) {
    // A non-square size catches a transposed index.
    const std::vector<uint8_t> mask =
        TMarkdownPolygonRasterizer::CoverageMask({Rect(3.5f, 1, 5, 2)}, 5, 3, Rule::NonZero);
    std::vector<uint8_t> expected(15, 0);
    expected[1 * 5 + 3] = 128;
    expected[1 * 5 + 4] = 255;
    EXPECT_EQ(mask, expected);
}

TEST(RasterizerCoverageTest, FewerThanThreePointsOrNoVisibleColourDrawNothing) {
    EXPECT_EQ(Alphas(TMarkdownPolygonRasterizer::RenderPolygon({{0, 0}, {4, 4}}, 0xFF000000, 4, 4, Rule::NonZero)),
              std::vector<int>(16, 0));
    TMarkdownPixelRaster raster = Filled(4, 4, {1, 2, 3, 4});
    const TMarkdownPixelRaster before = raster;
    TMarkdownPolygonRasterizer::FillContours(raster, {Rect(0, 0, 4, 4)}, 0x00FF0000, Rule::NonZero);
    EXPECT_EQ(raster.Pixels, before.Pixels);

    TMarkdownPixelRaster empty = TMarkdownPixelRaster::Create(-5, 4);
    TMarkdownPolygonRasterizer::FillContours(empty, {Rect(0, 0, 4, 4)}, 0xFF000000, Rule::NonZero);
    EXPECT_TRUE(empty.Pixels.empty());
}

TEST(RasterizerFillRuleTest, OverlapsFollowTheRule) {
    // Two squares overlapping in the pixel (2, 1); a third ring pixel (0, 1) is covered by one square only.
    const TMarkdownContours alike = {Rect(0, 1, 3, 2), Rect(2, 1, 5, 2)};
    const TMarkdownContours opposite = {Rect(0, 1, 3, 2), TMarkdownContour{{2, 1}, {2, 2}, {5, 2}, {5, 1}}};
    struct Case {
        const char* Name;
        TMarkdownContours Contours;
        Rule FillRule;
        int OverlapAlpha;
    };
    const Case cases[] = {
        {"non-zero, alike", alike, Rule::NonZero, 255},
        {"non-zero, opposite", opposite, Rule::NonZero, 0},
        {"even-odd, alike", alike, Rule::EvenOdd, 0},
        {"even-odd, opposite", opposite, Rule::EvenOdd, 0},
    };
    for (const Case& c : cases) {
        TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(5, 3);
        TMarkdownPolygonRasterizer::FillContours(raster, c.Contours, 0xFF000000, c.FillRule);
        EXPECT_EQ(AlphaAt(raster, 2, 1), c.OverlapAlpha) << c.Name;
        EXPECT_EQ(AlphaAt(raster, 0, 1), 255) << c.Name;
        EXPECT_EQ(AlphaAt(raster, 4, 1), 255) << c.Name;
    }
}

TEST(RasterizerFillRuleTest, SelfOverlappingStarFillsItsCentreOnlyWithNonZero) {
    // A pentagram drawn as one contour: the centre pentagon has winding 2.
    TMarkdownContour star;
    for (int i = 0; i < 5; ++i) {
        const double angle = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        star.push_back({float(20 + 18 * std::cos(angle)), float(20 + 18 * std::sin(angle))});
    }
    const auto nonZero = TMarkdownPolygonRasterizer::RenderPolygon(star, 0xFF000000, 40, 40, Rule::NonZero);
    const auto evenOdd = TMarkdownPolygonRasterizer::RenderPolygon(star, 0xFF000000, 40, 40, Rule::EvenOdd);
    EXPECT_EQ(AlphaAt(nonZero, 20, 20), 255);
    EXPECT_EQ(AlphaAt(evenOdd, 20, 20), 0);
    // The top point (20, 2) is winding 1 under both rules.
    EXPECT_EQ(AlphaAt(nonZero, 19, 8), 255);
    EXPECT_EQ(AlphaAt(evenOdd, 19, 8), 255);
}

TEST(RasterizerBlendTest, SourceOverRoundsHalfToEven) {
    // The pixel (0, 0) is exactly half covered, so the blend lands on .5 in every case below.
    struct Case {
        uint32_t Source;
        std::array<uint8_t, 4> Destination;
        std::array<uint8_t, 4> Expected;
    };
    const Case cases[] = {
        {0xFF000000, {0, 0, 0, 0}, {0, 0, 0, 128}},               // alpha 127.5 -> 128
        {0xFFFFFFFF, {2, 2, 2, 2}, {128, 128, 128, 128}},         // 128.5 -> 128
        {0xFFFDFDFD, {0, 0, 0, 0}, {126, 126, 126, 128}},         // 126.5 -> 126
        {0xFF000000, {255, 255, 255, 255}, {128, 128, 128, 255}}, // 127.5 -> 128
        {0xFFFF0000, {0, 0, 255, 255}, {0, 0, 255, 255}},         // same colour stays put
    };
    for (const Case& c : cases) {
        TMarkdownPixelRaster raster = Filled(1, 1, c.Destination);
        TMarkdownPolygonRasterizer::FillContours(raster, {Rect(0.5f, 0, 2, 1)}, c.Source, Rule::NonZero);
        EXPECT_EQ(PixelAt(raster, 0, 0), c.Expected) << std::hex << c.Source;
    }
    // Full coverage with a half-transparent source gives the premultiplied form.
    TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(1, 1);
    TMarkdownPolygonRasterizer::FillContours(raster, {Rect(0, 0, 1, 1)}, 0x80FF0000, Rule::NonZero);
    EXPECT_EQ(PixelAt(raster, 0, 0), (std::array<uint8_t, 4>{0, 0, 128, 128}));
}

TEST(RasterizerBlendTest, MaskScalesCoverageOnlyWhenItFitsExactly) {
    const TMarkdownPaint black = TMarkdownPaint::SolidColor(0xFF000000);
    const std::vector<uint8_t> mask = {255, 128, 0, 255, 255, 255};
    TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(3, 2);
    TMarkdownPolygonRasterizer::FillWithPaint(raster, {Rect(0, 0, 3, 2)}, black, Rule::NonZero, mask);
    EXPECT_EQ(Alphas(raster), (std::vector<int>{255, 128, 0, 255, 255, 255}));

    TMarkdownPixelRaster unmasked = TMarkdownPixelRaster::Create(3, 2);
    const std::vector<uint8_t> oneShort(mask.begin(), mask.end() - 1);
    TMarkdownPolygonRasterizer::FillWithPaint(unmasked, {Rect(0, 0, 3, 2)}, black, Rule::NonZero, oneShort);
    EXPECT_EQ(Alphas(unmasked), std::vector<int>(6, 255));
}

TEST(RasterizerBlendTest, PaintsAreSampledAtPixelCentres) {
    // Gradient over x 0..4: the pixel centres sit at t = 0.125, 0.375, 0.625, 0.875.
    TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(4, 1);
    const TMarkdownPaint gradient = TMarkdownPaint::Linear({0, 0}, {4, 0}, {{0, 0xFF000000}, {1, 0xFFFFFFFF}});
    TMarkdownPolygonRasterizer::FillWithPaint(raster, {Rect(0, 0, 4, 1)}, gradient, Rule::NonZero, {});
    const int expected[] = {32, 96, 159, 223};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(PixelAt(raster, x, 0),
                  (std::array<uint8_t, 4>{uint8_t(expected[x]), uint8_t(expected[x]), uint8_t(expected[x]), 255}))
            << x;
    }

    // A transparent tile pixel leaves the destination as it was.
    TMarkdownPixelRaster tiled = Filled(2, 1, {9, 9, 9, 9});
    const TMarkdownPaint tile = TMarkdownPaint::Tiled({0, 0}, 2, 1, {0, 0, 255, 255, 0, 0, 0, 0});
    TMarkdownPolygonRasterizer::FillWithPaint(tiled, {Rect(0, 0, 2, 1)}, tile, Rule::NonZero, {});
    EXPECT_EQ(PixelAt(tiled, 0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(tiled, 1, 0), (std::array<uint8_t, 4>{9, 9, 9, 9}));
}

TEST(RasterizerWorkTest, WorkIsBoundedByTheRasterAndTheShape) {
    constexpr int Width = 64;
    constexpr int Height = 48;
    struct Case {
        const char* Name;
        TMarkdownContours Contours;
        int64_t SampleLines;
        int64_t BlendedPixels;
        int ExpectedAlpha; // of every pixel
    };
    const Case cases[] = {
        // A diagram shape at a huge zoom: the raster is a small window deep inside it.
        {"huge circle",
         {TMarkdownPolygonRasterizer::CirclePoints({-20000, 24}, 25000)},
         Height * 4,
         Width * Height,
         255},
        {"huge rectangle", {Rect(-1e30f, -1e30f, 1e30f, 1e30f)}, Height * 4, Width * Height, 255},
        {"entirely below", {Rect(0, 1e6f, 64, 2e6f)}, 0, 0, 0},
        // Rows beyond the range of int must not be converted to one.
        {"far beyond int", {Rect(0, 1e30f, 64, 2e30f)}, 0, 0, 0},
        {"entirely left", {Rect(-500, 0, -100, 48)}, Height * 4, 0, 0},
    };
    for (const Case& c : cases) {
        TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(Width, Height);
        TMarkdownRasterWork work;
        TMarkdownPolygonRasterizer::FillWithPaint(raster, c.Contours, TMarkdownPaint::SolidColor(0xFF000000),
                                                  Rule::NonZero, {}, &work);
        EXPECT_EQ(work.SampleLines, c.SampleLines) << c.Name;
        EXPECT_LE(work.SpanPixels, int64_t(Width) * Height * 4) << c.Name;
        EXPECT_EQ(work.BlendedPixels, c.BlendedPixels) << c.Name;
        EXPECT_EQ(Alphas(raster), std::vector<int>(Width * Height, c.ExpectedAlpha)) << c.Name;
    }

    // A small shape in a large raster visits only its own rows and columns.
    TMarkdownPixelRaster large = TMarkdownPixelRaster::Create(2000, 2000);
    TMarkdownRasterWork work;
    TMarkdownPolygonRasterizer::FillWithPaint(large, {Rect(10, 10, 12, 12)}, TMarkdownPaint::SolidColor(0xFF000000),
                                              Rule::NonZero, {}, &work);
    EXPECT_EQ(work.SampleLines, 8);
    EXPECT_EQ(work.BlendedPixels, 4);
    EXPECT_EQ(AlphaAt(large, 11, 11), 255);
    EXPECT_EQ(AlphaAt(large, 12, 11), 0);
}

// A sample line tests only the edges that span it: a shape of many short edges (a chart's polyline, a
// finely flattened outline) costs its edges' rows, not every edge on every row.
TEST(RasterizerWorkTest, EdgeTestsFollowTheRowsTheEdgesSpan) {
    for (const int points : {1000, 100000}) {
        TMarkdownContour ring;
        for (int i = 0; i < points; ++i) {
            const double angle = 2 * 3.141592653589793 * i / points;
            ring.push_back({float(200 + 150 * std::cos(angle)), float(200 + 150 * std::sin(angle))});
        }
        TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(400, 400);
        TMarkdownRasterWork work;
        TMarkdownPolygonRasterizer::FillWithPaint(raster, {ring}, TMarkdownPaint::SolidColor(0xFF000000), Rule::NonZero,
                                                  {}, &work);
        EXPECT_LE(work.SampleLines, 301 * 4) << points;
        // Two edges cross each sample line, plus at most one test of each edge as it leaves.
        EXPECT_LE(work.EdgeTests, 2 * work.SampleLines + points) << points;
        EXPECT_EQ(AlphaAt(raster, 200, 200), 255);
        EXPECT_EQ(AlphaAt(raster, 200, 45), 0);
    }
    EXPECT_EQ(TMarkdownPolygonRasterizer::EdgeRows({Rect(0, 0, 10, 10), {{0, -5}, {5, 1e30f}, {9, -5}}}, 20),
              10 + 10 + 20 + 20)
        << "the rows each slanted or upright edge spans within the raster";
}

// A gradient's colours come from a table made once per fill: the work grows with its stops, not with the
// stops times the pixels, and ordinary gradients keep the colours of their stops within rounding.
TEST(RasterizerWorkTest, GradientColoursComeFromATableMadeOncePerFill) {
    const auto steps = [](int stops, int height) {
        std::vector<TMarkdownGradientStop> many;
        for (int i = 0; i < stops; ++i)
            many.push_back({float(i) / float(stops - 1), i % 2 ? 0xFFFF0000u : 0xFF0000FFu});
        TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(200, height);
        TMarkdownRasterWork work;
        TMarkdownPolygonRasterizer::FillWithPaint(raster, {Rect(0, 0, 200, float(height))},
                                                  TMarkdownPaint::Linear({0, 0}, {200, 0}, many), Rule::NonZero, {},
                                                  &work);
        return work.GradientSteps;
    };
    EXPECT_EQ(steps(20000, 200), steps(20000, 50)) << "four times the pixels";
    EXPECT_LE(steps(20000, 200) - steps(2, 200), 2 * 20000) << "each stop a step or two";

    // Three stops, one half transparent and off the samples' grid; a linear and a radial gradient.
    const std::vector<TMarkdownGradientStop> stops = {{0.1f, 0xFF0000FF}, {0.37f, 0x80FFFFFF}, {0.9f, 0xFF20C040}};
    const TMarkdownPaint paints[] = {TMarkdownPaint::Linear({3, 5}, {150, 40}, stops),
                                     TMarkdownPaint::Radial({60, 50}, 70, stops)};
    for (const TMarkdownPaint& paint : paints) {
        TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(160, 100);
        TMarkdownPolygonRasterizer::FillWithPaint(raster, {Rect(0, 0, 160, 100)}, paint, Rule::NonZero, {});
        int worst = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 160; ++x) {
                TMarkdownPixelRaster exact = TMarkdownPixelRaster::Create(1, 1);
                TMarkdownPolygonRasterizer::FillContours(exact, {Rect(0, 0, 1, 1)},
                                                         paint.ColorAt(float(x + 0.5), float(y + 0.5)), Rule::NonZero);
                const std::array<uint8_t, 4> drawn = PixelAt(raster, x, y), wanted = PixelAt(exact, 0, 0);
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, std::abs(int(drawn[size_t(c)]) - int(wanted[size_t(c)])));
            }
        }
        EXPECT_LE(worst, 1) << int(paint.Kind);
    }
}

TEST(RasterizerGeometryTest, CircleSegmentCountAndPoints) {
    const std::pair<float, int> counts[] = {{0, 8},      {1, 8},          {10, 21}, {-10, 21},
                                            {1000, 128}, {INFINITY, 128}, {NAN, 8}};
    for (const auto& [radius, expected] : counts) {
        EXPECT_EQ(TMarkdownPolygonRasterizer::CircleSegmentCount(radius), expected) << radius;
    }
    const TMarkdownContour circle = TMarkdownPolygonRasterizer::CirclePoints({5, 5}, 10);
    ASSERT_EQ(circle.size(), 21u);
    EXPECT_FLOAT_EQ(circle[0].X, 15);
    EXPECT_FLOAT_EQ(circle[0].Y, 5);
    EXPECT_GT(circle[1].Y, 5); // clockwise on screen: y grows first
    EXPECT_GT(SignedArea(circle), 0);
}

TEST(RasterizerGeometryTest, NormalizeOrientationReversesOnlyNegativeArea) {
    const TMarkdownContour positive = Rect(0, 0, 2, 1);
    const TMarkdownContour negative(positive.rbegin(), positive.rend());
    EXPECT_EQ(TMarkdownPolygonRasterizer::NormalizeOrientation(positive), positive);
    EXPECT_EQ(TMarkdownPolygonRasterizer::NormalizeOrientation(negative), positive);
    const TMarkdownContour pair = {{1, 0}, {0, 0}};
    EXPECT_EQ(TMarkdownPolygonRasterizer::NormalizeOrientation(pair), pair);
}

// The outline is one contour (two loops when closed) through the corners of the segments: where they turn a
// little it runs on through the miter, where they turn sharply it goes round the outer side (an arc, the
// miter or the bevel) and through the vertex on the inner side. A flattened curve is not a piece per
// segment and a circle per joint.
TEST(RasterizerStrokeTest, PiecesPerShape) {
    TMarkdownContour flattenedCircle;
    for (int i = 0; i < 72; ++i) {
        const double angle = 2 * std::numbers::pi * i / 72;
        flattenedCircle.push_back({float(30 + 20 * std::cos(angle)), float(30 + 20 * std::sin(angle))});
    }
    TMarkdownContour flattenedArc(flattenedCircle.begin(), flattenedCircle.begin() + 30);
    struct Case {
        const char* Name;
        TMarkdownContour Points;
        bool Closed, RoundJoins, RoundCaps;
        size_t Pieces;
        int64_t StrokePoints;
    };
    const Case cases[] = {
        {"single point", {{1, 1}}, false, false, true, 0, 0},
        {"equal points", {{1, 1}, {1, 1}}, false, false, false, 0, 0},
        {"equal points, round caps", {{1, 1}, {1, 1}}, false, false, true, 2, 16},
        {"collinear: no join", {{0, 0}, {5, 0}, {10, 0}}, false, false, false, 1, 6},
        {"a repeated point is passed over", {{0, 0}, {5, 0}, {5, 0}, {10, 0}}, false, true, false, 1, 6},
        {"right angle: runs on through the miter", {{0, 0}, {10, 0}, {10, 10}}, false, false, false, 1, 6},
        // The ends, a quarter arc of the 8-segment circle outside (2 steps, 3 points), the vertex inside and
        // two caps.
        {"right angle, round join and caps", {{0, 0}, {10, 0}, {10, 10}}, false, true, true, 3, 4 + 3 + 3 + 16},
        // Too short to hold the corner: the miter outside, and a bevel triangle of its own inside.
        {"short corner", {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}}, false, false, false, 2, 4 + 3 + 3 + 3},
        {"turning back: bevel only", {{0, 0}, {10, 0}, {0, 0.5f}}, false, false, false, 1, 4 + 2 + 3},
        {"closed square: a ring", Rect(0, 0, 10, 10), true, false, false, 2, 8},
        {"closed square, round joins", Rect(0, 0, 10, 10), true, true, true, 2, 4 * (3 + 3)},
        {"closed, first point again", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true, false, false, 2, 8},
        {"flattened circle: a ring", flattenedCircle, true, true, false, 2, 144},
        {"flattened arc: one run", flattenedArc, false, true, false, 1, 60},
    };
    for (const Case& c : cases) {
        const TMarkdownContours pieces =
            TMarkdownPolygonRasterizer::StrokeContours(c.Points, c.Closed, c.RoundJoins, 1, c.RoundCaps);
        EXPECT_EQ(pieces.size(), c.Pieces) << c.Name;
        int64_t points = 0;
        double area = 0;
        for (const TMarkdownContour& piece : pieces) {
            points += int64_t(piece.size());
            area += SignedArea(piece);
        }
        EXPECT_EQ(points, c.StrokePoints) << c.Name;
        EXPECT_GE(area, 0) << c.Name;
        // What a caller would hold and scan is known before the pieces are built.
        const TMarkdownStrokeSize size =
            TMarkdownPolygonRasterizer::StrokeSize(c.Points, c.Closed, c.RoundJoins, 1, c.RoundCaps, 12);
        EXPECT_EQ(size.Points, points) << c.Name;
        EXPECT_EQ(size.EdgeRows, TMarkdownPolygonRasterizer::EdgeRows(pieces, 12)) << c.Name;
    }
}

// With round joins and caps the stroke is every point within the half width of the polyline: nothing is
// missing on the outer side of a turn or inside a tight bend of short pieces, nothing stands out.
TEST(RasterizerStrokeTest, RoundStrokeCoversWhatLiesWithinTheHalfWidth) {
    TMarkdownContour spiral; // short pieces bending ever tighter, thicker than their length
    for (int i = 0; i <= 120; ++i) {
        const double angle = i * 0.12;
        const double radius = 30 - i * 0.2;
        spiral.push_back({float(40 + radius * std::cos(angle)), float(40 + radius * std::sin(angle))});
    }
    struct Case {
        const char* Name;
        TMarkdownContour Points;
        bool Closed;
        float HalfWidth;
    };
    const Case cases[] = {
        {"zigzag", {{5, 10}, {30, 60}, {45, 12}, {60, 70}, {75, 20}}, false, 4},
        {"turning back", {{10, 40}, {70, 40}, {12, 44}}, false, 5},
        {"spiral of short pieces", spiral, false, 7},
        {"closed triangle", {{10, 10}, {70, 20}, {30, 70}}, true, 6},
    };
    for (const Case& c : cases) {
        TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(80, 80);
        TMarkdownPolygonRasterizer::FillContours(
            raster, TMarkdownPolygonRasterizer::StrokeContours(c.Points, c.Closed, true, c.HalfWidth, true), 0xFF000000,
            Rule::NonZero);
        const size_t segments = c.Closed ? c.Points.size() : c.Points.size() - 1;
        int missing = 0, outside = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 80; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double distance = INFINITY;
                for (size_t i = 0; i < segments; ++i) {
                    const TLayoutPointF& a = c.Points[i];
                    const TLayoutPointF& b = c.Points[(i + 1) % c.Points.size()];
                    const double dx = b.X - a.X, dy = b.Y - a.Y;
                    const double t = std::clamp(((px - a.X) * dx + (py - a.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                    distance = std::min(distance, std::hypot(px - a.X - t * dx, py - a.Y - t * dy));
                }
                const int alpha = AlphaAt(raster, x, y);
                missing += distance <= c.HalfWidth - 0.75 && alpha < 255;
                outside += distance >= c.HalfWidth + 0.75 && alpha > 0;
            }
        }
        EXPECT_EQ(missing, 0) << c.Name;
        EXPECT_EQ(outside, 0) << c.Name;
    }
}

TEST(RasterizerStrokeTest, FilledStrokeCoversTheOutline) {
    // Butt ends: a horizontal line from (1, 2) to (5, 2) with half width 1 covers exactly x 1..5, y 1..3.
    const TMarkdownContours line = TMarkdownPolygonRasterizer::StrokeContours({{1, 2}, {5, 2}}, false, false, 1, false);
    TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(7, 4);
    TMarkdownPolygonRasterizer::FillContours(raster, line, 0xFF000000, Rule::NonZero);
    EXPECT_EQ(Alphas(raster), (std::vector<int>{0, 0,   0,   0,   0,   0, 0, //
                                                0, 255, 255, 255, 255, 0, 0, //
                                                0, 255, 255, 255, 255, 0, 0, //
                                                0, 0,   0,   0,   0,   0, 0}));

    // The outer corner pixel of a right angle is full with a miter, partly covered with a round join.
    const TMarkdownContour corner = {{2, 2}, {12, 2}, {12, 12}};
    const auto cornerAlpha = [&](bool roundJoins) {
        TMarkdownPixelRaster r = TMarkdownPixelRaster::Create(16, 16);
        TMarkdownPolygonRasterizer::FillContours(
            r, TMarkdownPolygonRasterizer::StrokeContours(corner, false, roundJoins, 1, false), 0xFF000000,
            Rule::NonZero);
        return AlphaAt(r, 12, 1);
    };
    EXPECT_EQ(cornerAlpha(false), 255);
    EXPECT_GT(cornerAlpha(true), 150);
    EXPECT_LT(cornerAlpha(true), 230);
}
