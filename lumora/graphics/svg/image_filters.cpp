#include "lumora/graphics/svg/image_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Lumora {

namespace {

constexpr int BlurPasses = 3;

// One box blur of radius r over count pixels starting at line, stride pixels apart, all four channels. The
// window sum runs in 64 bits; neighbours beyond either end repeat the end pixel.
void BoxBlurLine(uint8_t* line, int64_t count, int64_t stride, int64_t r, std::vector<uint8_t>& scratch) {
    if (r <= 0 || count <= 0)
        return;
    scratch.resize(size_t(count) * 4);
    for (int64_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            scratch[size_t(i * 4 + c)] = line[i * stride * 4 + c];
    const auto at = [&scratch, count](int64_t i, int c) -> int64_t {
        return scratch[size_t(std::clamp<int64_t>(i, 0, count - 1) * 4 + c)];
    };
    const int64_t window = 2 * r + 1;
    for (int c = 0; c < 4; ++c) {
        // The window around pixel 0: r + 1 copies of the first pixel, then the pixels to its right.
        int64_t sum = (r + 1) * at(0, c);
        const int64_t inside = std::min(r, count - 1);
        for (int64_t i = 1; i <= inside; ++i)
            sum += at(i, c);
        sum += (r - inside) * at(count - 1, c);
        for (int64_t x = 0; x < count; ++x) {
            line[x * stride * 4 + c] = uint8_t(sum / window);
            sum += at(x + r + 1, c) - at(x - r, c);
        }
    }
}

} // namespace

int BoxBlurRadius(float sigma) {
    if (!(sigma > 0))
        return 0;
    sigma = std::min(sigma, MaxBlurDeviation);
    const double radius = std::nearbyint(double(sigma) * 3 * std::sqrt(2 * std::numbers::pi) / 4 / 2);
    return std::max(1, int(radius));
}

TMarkdownPixelRaster GaussianBlur(const TMarkdownPixelRaster& source, float sigmaX, float sigmaY) {
    TMarkdownPixelRaster result = source;
    const int64_t width = result.Width, height = result.Height;
    if (result.IsEmpty() || result.ByteCount() != int64_t(result.Pixels.size()))
        return result;
    const int rx = BoxBlurRadius(sigmaX), ry = BoxBlurRadius(sigmaY);
    std::vector<uint8_t> scratch;
    uint8_t* pixels = result.Pixels.data();
    for (int pass = 0; pass < BlurPasses; ++pass) {
        if (rx > 0)
            for (int64_t y = 0; y < height; ++y)
                BoxBlurLine(pixels + y * width * 4, width, 1, rx, scratch);
        if (ry > 0)
            for (int64_t x = 0; x < width; ++x)
                BoxBlurLine(pixels + x * 4, height, width, ry, scratch);
    }
    return result;
}

TMarkdownPixelRaster OffsetRaster(const TMarkdownPixelRaster& source, int64_t dx, int64_t dy) {
    TMarkdownPixelRaster result = TMarkdownPixelRaster::Create(source.Width, source.Height);
    if (source.ByteCount() != int64_t(source.Pixels.size()))
        return result;
    const int64_t width = source.Width, height = source.Height;
    for (int64_t y = 0; y < height; ++y) {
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
        mask[i] = RoundToByte(0.2126 * p[2] + 0.7152 * p[1] + 0.0722 * p[0]);
    }
    return mask;
}

} // namespace Lumora
