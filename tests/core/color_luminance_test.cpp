#include "lumora/core/base/color_luminance.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

TEST(ColorLuminanceTest, BothWeightingsAreExactAndIgnoreAlpha) {
    const struct {
        uint32_t Color;
        uint32_t Perceived;
        uint32_t Relative;
    } cases[] = {
        {0xFF000000, 0, 0},
        {0xFFFFFFFF, 255000, 2550000},
        {0x00FFFFFF, 255000, 2550000},
        {0xFFFF0000, 299 * 255, 2126 * 255},
        {0xFF00FF00, 587 * 255, 7152 * 255},
        {0xFF0000FF, 114 * 255, 722 * 255},
        {0x80808080, 128000, 1280000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PerceivedBrightnessThousandths(c.Color), c.Perceived) << std::hex << c.Color;
        EXPECT_EQ(RelativeLuminanceTenThousandths(c.Color), c.Relative) << std::hex << c.Color;
    }
}

TEST(ColorLuminanceTest, DarkBelowTheMiddleByEachWeighting) {
    const struct {
        uint32_t Color;
        bool DarkPerceived;
        bool DarkRelative;
    } cases[] = {
        // Mid-grey is the first light colour by both.
        {0xFF808080, false, false},
        {0xFF7F7F7F, true, true},
        // Pure red is dark by both (76 and 54), pure green light by both.
        {0xFFFF0000, true, true},
        {0xFF00FF00, false, false},
        // Magenta with a little green: light by perceived brightness (141), dark by luminance (116).
        {0xFFFF3CFF, false, true},
        {0xFF1E1E1E, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDarkByPerceivedBrightness(c.Color), c.DarkPerceived) << std::hex << c.Color;
        EXPECT_EQ(IsDarkByRelativeLuminance(c.Color), c.DarkRelative) << std::hex << c.Color;
    }
}

} // namespace
