#pragma once

#include <cstdint>

namespace Lumora {

// The two brightness weightings of an ARGB colour's red, green and blue (bits 16-23, 8-15 and 0-7; alpha
// is ignored). Both are summed in integers whose weights add up to a power of ten, so that white is exactly
// 255 and a test at the middle of the range is exact: in floating point, mid-grey would sum to just below
// 128.

// Perceived brightness, 0.299 red + 0.587 green + 0.114 blue, in thousandths (0 to 255000). The theme
// chooses its dark preset by it.
constexpr uint32_t PerceivedBrightnessThousandths(uint32_t color) {
    return 299 * ((color >> 16) & 0xFF) + 587 * ((color >> 8) & 0xFF) + 114 * (color & 0xFF);
}

// Relative luminance, 0.2126 red + 0.7152 green + 0.0722 blue, in ten-thousandths (0 to 2550000). The
// scroll-bar theme chooses its dark bars by it.
constexpr uint32_t RelativeLuminanceTenThousandths(uint32_t color) {
    return 2126 * ((color >> 16) & 0xFF) + 7152 * ((color >> 8) & 0xFF) + 722 * (color & 0xFF);
}

// Perceived brightness below 128.
constexpr bool IsDarkByPerceivedBrightness(uint32_t color) {
    return PerceivedBrightnessThousandths(color) < 128 * 1000;
}

// Relative luminance below 128.
constexpr bool IsDarkByRelativeLuminance(uint32_t color) {
    return RelativeLuminanceTenThousandths(color) < 128 * 10000;
}

} // namespace Lumora
