#include "lumora/core/base/color_luminance.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

TEST(ColorLuminanceTest, BothWeightingsAreExactIgnoreAlphaAndSplitAtTheMiddle) {
    const struct {
        uint32_t Color;
        uint32_t Perceived;
        uint32_t Relative;
        bool DarkPerceived;
        bool DarkRelative;
    } cases[] = {
        {0xFF000000, 0, 0, true, true},
        {0xFFFFFFFF, 255000, 2550000, false, false},
        {0x00FFFFFF, 255000, 2550000, false, false},
        {0xFFFF0000, 299 * 255, 2126 * 255, true, true},
        {0xFF00FF00, 587 * 255, 7152 * 255, false, false},
        {0xFF0000FF, 114 * 255, 722 * 255, true, true},
        // Mid-grey is exactly 128 by both, the first light colour; one step below is dark.
        {0x80808080, 128000, 1280000, false, false},
        {0xFF7F7F7F, 127000, 1270000, true, true},
        // Magenta with a little green: light by perceived brightness (141), dark by luminance (116).
        {0xFFFF3CFF, 140535, 1155360, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Color);
        EXPECT_EQ(PerceivedBrightnessThousandths(c.Color), c.Perceived);
        EXPECT_EQ(RelativeLuminanceTenThousandths(c.Color), c.Relative);
        EXPECT_EQ(IsDarkByPerceivedBrightness(c.Color), c.DarkPerceived);
        EXPECT_EQ(IsDarkByRelativeLuminance(c.Color), c.DarkRelative);
    }
}

} // namespace
