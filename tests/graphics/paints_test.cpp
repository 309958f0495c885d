#include "lumora/graphics/raster/paints.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

const std::vector<TMarkdownGradientStop> BlackToWhite = {{0, 0xFF000000}, {1, 0xFFFFFFFF}};

} // namespace

TEST(PaintTest, LinearGradientPadsAtTheEndsAndInterpolatesBetween) {
    const TMarkdownPaint paint = TMarkdownPaint::Linear({10, 0}, {20, 0}, BlackToWhite);
    struct Case {
        float X, Y;
        uint32_t Expected;
    };
    const Case cases[] = {
        {5, 0, 0xFF000000},    {10, 0, 0xFF000000}, {20, 0, 0xFFFFFFFF},
        {99, 0, 0xFFFFFFFF},   {15, 0, 0xFF808080}, // 127.5 rounds to the even 128
        {12.5, 0, 0xFF404040},                      // 63.75
        {15, 70, 0xFF808080},                       // only the projection onto the axis counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paint.ColorAt(c.X, c.Y), c.Expected) << c.X << ", " << c.Y;
    }
}

TEST(PaintTest, GradientInterpolatesStraightAlphaPerChannel) {
    // Straight, not premultiplied, interpolation: red stays 255 while alpha fades.
    const TMarkdownPaint paint = TMarkdownPaint::Linear({0, 0}, {0, 10}, {{0, 0x00FF0000}, {1, 0xFFFF0000}});
    EXPECT_EQ(paint.ColorAt(3, 5), 0x80FF0000u);
}

TEST(PaintTest, DegenerateGradientsFallBack) {
    // Coincident end points: t is 0 everywhere.
    EXPECT_EQ(TMarkdownPaint::Linear({4, 4}, {4, 4}, BlackToWhite).ColorAt(100, -3), 0xFF000000u);
    EXPECT_EQ(TMarkdownPaint::Radial({4, 4}, 0, BlackToWhite).ColorAt(100, -3), 0xFF000000u);
    // No stops: the paint's own colour.
    TMarkdownPaint noStops = TMarkdownPaint::Linear({0, 0}, {10, 0}, {});
    EXPECT_EQ(noStops.ColorAt(5, 0), 0u);
    noStops.Color = 0xFF123456;
    EXPECT_EQ(noStops.ColorAt(5, 0), 0xFF123456u);
}

TEST(PaintTest, RadialGradientUsesDistanceOverRadiusAcrossSeveralStops) {
    const TMarkdownPaint paint =
        TMarkdownPaint::Radial({10, 10}, 10, {{0, 0xFFFF0000}, {0.5f, 0xFF00FF00}, {1, 0xFF0000FF}});
    EXPECT_EQ(paint.ColorAt(10, 10), 0xFFFF0000u);
    EXPECT_EQ(paint.ColorAt(13, 14), 0xFF00FF00u);    // distance 5
    EXPECT_EQ(paint.ColorAt(10, 17.5f), 0xFF008080u); // halfway between green and blue: 127.5 -> 128 each
    EXPECT_EQ(paint.ColorAt(40, 10), 0xFF0000FFu);
}

TEST(PaintTest, TileWrapsWithTruncationAndUnpremultiplies) {
    // 2 x 2 tile, premultiplied BGRA.
    const std::vector<uint8_t> pixels = {
        10, 20, 30, 255, /**/ 0, 0, 0,   0,   //
        1,  3,  64, 6,   /**/ 0, 0, 128, 128, //
    };
    const TMarkdownPaint paint = TMarkdownPaint::Tiled({1, 0}, 2, 2, pixels);
    struct Case {
        float X, Y;
        uint32_t Expected;
    };
    const Case cases[] = {
        {1.5f, 0.5f, 0xFF1E140A},
        {2.5f, 0.5f, 0},          // transparent tile pixel
        {3.5f, 2.5f, 0xFF1E140A}, // wrapped once
        {2.5f, 1.5f, 0x80FF0000}, // half-transparent red
        // Blue 1 * 255 / 6 = 42.5 rounds to 42; green 127.5 to 128; red is capped at 255.
        {1.5f, 1.5f, 0x06FF802A},
        // Truncation towards zero: -0.5 still falls in column 0, -1.5 wraps to column 1.
        {0.5f, 0.5f, 0xFF1E140A},
        {-0.5f, 1.5f, 0x80FF0000},
        {1.5f, -1.5f, 0x06FF802A},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paint.ColorAt(c.X, c.Y), c.Expected) << c.X << ", " << c.Y;
    }
}

TEST(PaintTest, MalformedTilesGiveTransparent) {
    EXPECT_EQ(TMarkdownPaint::Tiled({0, 0}, 0, 2, std::vector<uint8_t>(16, 255)).ColorAt(0.5f, 0.5f), 0u);
    // Stated as 2 x 2 but holding one pixel: the missing pixels read as transparent, not out of bounds.
    const TMarkdownPaint shortTile = TMarkdownPaint::Tiled({0, 0}, 2, 2, {1, 2, 3, 255});
    EXPECT_EQ(shortTile.ColorAt(0.5f, 0.5f), 0xFF030201u);
    EXPECT_EQ(shortTile.ColorAt(1.5f, 1.5f), 0u);
}
