/*
 * Checks how a raster is allocated and how channel values become bytes. Create has to give zeroed
 * pixels, treat a negative side as zero and throw for sizes over its cap, while RoundToByte has to
 * bring any double into 0..255.
 */
#include "lumora/graphics/raster/pixel_raster.h"

#include "lumora/core/base/defines.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace Lumora;

TEST(PixelRasterTest, CreateGivesTransparentPixelsAndClampsNegativeSizes) {
    const TMarkdownPixelRaster raster = TMarkdownPixelRaster::Create(3, 2);
    EXPECT_FALSE(raster.IsEmpty());
    // 3 x 2 pixels at four bytes each.
    ASSERT_EQ(raster.Pixels.size(), 24u);
    for (uint8_t byte : raster.Pixels) {
        EXPECT_EQ(byte, 0);
    }

    const TMarkdownPixelRaster negative = TMarkdownPixelRaster::Create(-5, 3);
    EXPECT_EQ(negative.Width, 0);
    EXPECT_EQ(negative.Height, 3);
    EXPECT_TRUE(negative.Pixels.empty());
    EXPECT_TRUE(negative.IsEmpty());

    // A zero dimension allocates nothing, however long the other one is.
    EXPECT_TRUE(TMarkdownPixelRaster::Create(100000000, 0).IsEmpty());
}

TEST(PixelRasterTest, OversizedRequestsAreRefused) {
    struct Case {
        int Width;
        int Height;
    };
    // The size has to be checked in 64 bits: 65536 * 65536 is 2^32, which a 32-bit product would
    // see as 0 and let through.
    const Case cases[] = {
        {16385, 16384},     // one row over the cap
        {65536, 65536},     // the pixel count wraps to 0 in 32 bits
        {65536, 16384 * 4}, // the byte count wraps to 0 in 32 bits
        {INT_MAX, INT_MAX}, {INT_MAX, 1},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(TMarkdownPixelRaster::Create(c.Width, c.Height), EMarkdownError) << c.Width << " x " << c.Height;
    }
}

TEST(PixelRasterTest, RoundToByteRoundsHalfToEvenAndClamps) {
    // Ties go to the even neighbour, so 126.5 gives 126 and 127.5 gives 128. NaN has to give 0.
    const std::pair<double, int> cases[] = {
        {0.5, 0},     {1.5, 2},     {2.5, 2}, {127.5, 128}, {126.5, 126}, {254.5, 254},
        {254.6, 255}, {255.5, 255}, {-3, 0},  {300, 255},   {NAN, 0},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(RoundToByte(value), expected) << value;
    }
}
