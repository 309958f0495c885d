/*
 * Pixel operations for the SVG filters and luminance masks, all on four-byte premultiplied pixels.
 * The blur makes three passes, each along the rows and then along the columns, and keeps a running
 * window sum per channel, so its cost does not grow with the radius. The other operations visit
 * each pixel once. Inputs are left unchanged, and an input whose buffer does not fit the operation
 * yields an early result instead of being indexed.
 */
#include "lumora/graphics/svg/image_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Lumora {

namespace {

constexpr int BlurPasses = 3;

// Exact integer quotients of window sums by the window size without a division per byte: with
// m = ceil(2^40 / d), floor(x * m / 2^40) = floor(x / d) for every x <= 255 d while 255 d² < 2^40, that is for
// windows up to 65663 (radii are at most BoxBlurRadius(MaxBlurDeviation)).
struct TWindowDivider {
    // Adding window - 1 before the division rounds the factor up. For a window of 3 and a sum of
    // 765, the rounded-down factor would give 254 where 255 is exact.
    explicit TWindowDivider(int64_t window) : Factor(((uint64_t(1) << 40) + uint64_t(window) - 1) / uint64_t(window)) {}
    // The sum must lie within 0 .. 255 * window, or the quotient does not fit the byte.
    uint8_t operator()(int64_t sum) const { return uint8_t((uint64_t(sum) * Factor) >> 40); }
    uint64_t Factor;
};

// One box blur of radius r along each row: every byte becomes the integer mean of the 2r + 1 bytes around
// it, the end pixels repeating outwards. The window sums run in 64 bits.
void BoxBlurRows(TMarkdownPixelRaster& raster, int64_t r, std::vector<uint8_t>& scratch) {
    const int64_t width = raster.Width;
    const int64_t window = 2 * r + 1;
    const TWindowDivider divide(window);
    // The pixels to the right of pixel 0 that exist within the radius; the rest of the window
    // repeats the last pixel.
    const int64_t inside = std::min(r, width - 1);
    for (int64_t y = 0; y < raster.Height; ++y) {
        uint8_t* line = raster.Pixels.data() + y * width * 4;
        // The row is overwritten from left to right while the window still needs its old bytes, so
        // sums are taken from a copy.
        scratch.assign(line, line + width * 4);
        const uint8_t* first = scratch.data();
        const uint8_t* last = scratch.data() + (width - 1) * 4;
        int64_t sum[4];
        for (int c = 0; c < 4; ++c) {
            // The window around pixel 0: it and the r places to its left all read the first pixel.
            // With r = 2 and two pixels that is 3 firsts, 1 last and 1 repeated last, five in all.
            sum[c] = (r + 1) * first[c] + (r - inside) * last[c];
            for (int64_t i = 1; i <= inside; ++i)
                sum[c] += scratch[size_t(i * 4 + c)];
        }
        for (int64_t x = 0; x < width; ++x) {
            // After pixel x is written the window moves right: the byte at x + r + 1 enters and
            // the one at x - r leaves, both held at the row's ends.
            const uint8_t* add = scratch.data() + std::min(x + r + 1, width - 1) * 4;
            const uint8_t* drop = scratch.data() + std::max<int64_t>(x - r, 0) * 4;
            for (int c = 0; c < 4; ++c) {
                line[x * 4 + c] = divide(sum[c]);
                sum[c] += add[c] - drop[c];
            }
        }
    }
}

// The same along the columns, all columns at once so that memory is read row by row.
void BoxBlurColumns(TMarkdownPixelRaster& raster, int64_t r, std::vector<uint8_t>& scratch) {
    const int64_t width = raster.Width, height = raster.Height;
    const int64_t stride = width * 4;
    const TWindowDivider divide(2 * r + 1);
    const int64_t inside = std::min(r, height - 1);
    // The whole raster is copied, since rows already overwritten are still needed when they leave
    // the window.
    scratch.assign(raster.Pixels.begin(), raster.Pixels.end());
    const uint8_t* source = scratch.data();
    // One running sum for each byte of a row, so that each column and channel has its own.
    std::vector<int64_t> sums(static_cast<size_t>(stride));
    const uint8_t* bottom = source + (height - 1) * stride;
    for (int64_t i = 0; i < stride; ++i)
        sums[size_t(i)] = (r + 1) * source[i] + (r - inside) * bottom[i];
    for (int64_t row = 1; row <= inside; ++row)
        for (int64_t i = 0; i < stride; ++i)
            sums[size_t(i)] += source[row * stride + i];
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* line = raster.Pixels.data() + y * stride;
        const uint8_t* add = source + std::min(y + r + 1, height - 1) * stride;
        const uint8_t* drop = source + std::max<int64_t>(y - r, 0) * stride;
        for (int64_t i = 0; i < stride; ++i) {
            line[i] = divide(sums[size_t(i)]);
            sums[size_t(i)] += add[i] - drop[i];
        }
    }
}

} // namespace

// A deviation of 2 gives 1.88, rounded to radius 2; a deviation of 0.3 gives 0.28, raised to 1 so
// that a small blur still shows. NaN fails the comparison and gives 0.
int BoxBlurRadius(float sigma) {
    if (!(sigma > 0))
        return 0;
    sigma = std::min(sigma, MaxBlurDeviation);
    const double radius = std::nearbyint(double(sigma) * 3 * std::sqrt(2 * std::numbers::pi) / 4 / 2);
    return std::max(1, int(radius));
}

// A raster that is empty or whose buffer does not match its size is returned as it is, because the
// passes index by width and height. A radius of 0 leaves that axis unblurred.
TMarkdownPixelRaster GaussianBlur(const TMarkdownPixelRaster& source, float sigmaX, float sigmaY) {
    TMarkdownPixelRaster result = source;
    if (result.IsEmpty() || result.ByteCount() != int64_t(result.Pixels.size()))
        return result;
    const int rx = BoxBlurRadius(sigmaX), ry = BoxBlurRadius(sigmaY);
    std::vector<uint8_t> scratch;
    for (int pass = 0; pass < BlurPasses; ++pass) {
        if (rx > 0)
            BoxBlurRows(result, rx, scratch);
        if (ry > 0)
            BoxBlurColumns(result, ry, scratch);
    }
    return result;
}

TMarkdownPixelRaster OffsetRaster(const TMarkdownPixelRaster& source, int64_t dx, int64_t dy) {
    TMarkdownPixelRaster result = TMarkdownPixelRaster::Create(source.Width, source.Height);
    if (source.ByteCount() != int64_t(source.Pixels.size()))
        return result;
    const int64_t width = source.Width, height = source.Height;
    for (int64_t y = 0; y < height; ++y) {
        // Pulling from the source fills each target pixel at most once. With dx = 2, columns 0 and
        // 1 have no source and column 2 gets source column 0.
        const int64_t fromY = y - dy;
        if (fromY < 0 || fromY >= height)
            continue;
        for (int64_t x = 0; x < width; ++x) {
            const int64_t fromX = x - dx;
            if (fromX < 0 || fromX >= width)
                continue;
            std::copy_n(source.Pixels.data() + (fromY * width + fromX) * 4, 4,
                        result.Pixels.data() + (y * width + x) * 4);
        }
    }
    return result;
}

TMarkdownPixelRaster FloodRaster(int width, int height, uint32_t color) {
    TMarkdownPixelRaster result = TMarkdownPixelRaster::Create(width, height);
    // The colour channels are scaled by alpha and stored blue first: 0x80FF0000 becomes the bytes
    // 0, 0, 128, 128.
    const double alpha = double(color >> 24);
    const uint8_t pixel[4] = {RoundToByte(alpha / 255 * (color & 0xFF)),
                              RoundToByte(alpha / 255 * ((color >> 8) & 0xFF)),
                              RoundToByte(alpha / 255 * ((color >> 16) & 0xFF)), uint8_t(color >> 24)};
    for (size_t i = 0; i < result.Pixels.size(); ++i)
        result.Pixels[i] = pixel[i % 4];
    return result;
}

TMarkdownPixelRaster CompositeOver(const TMarkdownPixelRaster& top, const TMarkdownPixelRaster& bottom) {
    TMarkdownPixelRaster result = top;
    if (top.Pixels.size() != bottom.Pixels.size())
        return result;
    for (size_t i = 0; i + 3 < result.Pixels.size(); i += 4) {
        // The top is premultiplied already, so only the bottom is weighted. A top byte of 128 with
        // alpha 128 over 255 gives 127 + 128 = 255.
        const double keep = (255.0 - top.Pixels[i + 3]) / 255;
        for (size_t c = 0; c < 4; ++c)
            result.Pixels[i + c] = RoundToByte(keep * bottom.Pixels[i + c] + top.Pixels[i + c]);
    }
    return result;
}

TMarkdownPixelRaster CompositeIn(const TMarkdownPixelRaster& source, const TMarkdownPixelRaster& mask) {
    TMarkdownPixelRaster result = source;
    if (source.Pixels.size() != mask.Pixels.size())
        return result;
    for (size_t i = 0; i + 3 < result.Pixels.size(); i += 4) {
        // Only the mask's alpha counts, not its colour. Scaling all four channels alike keeps the
        // result premultiplied.
        const double keep = mask.Pixels[i + 3] / 255.0;
        for (size_t c = 0; c < 4; ++c)
            result.Pixels[i + c] = RoundToByte(keep * source.Pixels[i + c]);
    }
    return result;
}

std::vector<uint8_t> LuminanceMask(const TMarkdownPixelRaster& raster) {
    std::vector<uint8_t> mask(raster.Pixels.size() / 4);
    for (size_t i = 0; i < mask.size(); ++i) {
        const uint8_t* p = raster.Pixels.data() + i * 4;
        // The bytes are blue, green, red, so red's weight goes with p[2]. The weights add up to 1:
        // opaque white gives 255 and half transparent white, stored as 128, gives 128.
        mask[i] = RoundToByte(0.2126 * p[2] + 0.7152 * p[1] + 0.0722 * p[0]);
    }
    return mask;
}

} // namespace Lumora
