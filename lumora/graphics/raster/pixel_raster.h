#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace Lumora {

// The one pixel format of the graphics layer: premultiplied BGRA, rows top to bottom, stride Width * 4.
// Half-transparent pure red is stored as 0, 0, 128, 128.
struct TMarkdownPixelRaster {
    // Requests above this many pixels (1 GiB of pixel data) are refused instead of allocated.
    static constexpr int64_t MaxPixelCount = int64_t(16384) * 16384;

    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;

    // A fully transparent raster; negative sizes become 0. Throws EMarkdownError when the pixel count exceeds
    // MaxPixelCount (the size is computed in 64 bits, so a product overflowing int cannot slip through).
    static TMarkdownPixelRaster Create(int width, int height);
    bool IsEmpty() const { return Width < 1 || Height < 1 || Pixels.empty(); }
    // Width * Height * 4 in 64 bits.
    int64_t ByteCount() const { return int64_t(Width) * Height * 4; }
};

// Round half to even, then clamp to a byte; the one rounding rule for channels in this layer.
inline uint8_t RoundToByte(double value) {
    if (!(value > 0)) {
        return 0; // also NaN
    }
    if (value >= 255) {
        return 255;
    }
    // Adding and taking away 1.5 * 2^52 leaves no fraction bits: the sum is rounded to the nearest integer,
    // halves to even, as std::nearbyint rounds in the default mode, without a call per channel.
    constexpr double Shift = 6755399441055744.0;
    return uint8_t((value + Shift) - Shift);
}

} // namespace Lumora
