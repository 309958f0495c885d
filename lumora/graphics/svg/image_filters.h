#pragma once

#include "lumora/graphics/raster/pixel_raster.h"

#include <cstdint>
#include <vector>

namespace Lumora {

// Raster operations of the SVG filters. Every raster is premultiplied BGRA; every result is a new raster of
// the input's size.

// Deviations beyond this blur no differently on any raster the renderer makes; larger ones are clamped.
constexpr float MaxBlurDeviation = 16384;

// The box radius whose three passes approximate a Gaussian of deviation sigma: 0 for sigma <= 0, else at
// least 1.
int BoxBlurRadius(float sigma);
// Three box blurs, each along the rows and then along the columns; edge pixels repeat outwards. Linear in
// the pixel count for any radius.
TMarkdownPixelRaster GaussianBlur(const TMarkdownPixelRaster& source, float sigmaX, float sigmaY);
// The pixel at (x, y) comes from (x - dx, y - dy), or is transparent.
TMarkdownPixelRaster OffsetRaster(const TMarkdownPixelRaster& source, int64_t dx, int64_t dy);
// Every pixel the ARGB colour, premultiplied.
TMarkdownPixelRaster FloodRaster(int width, int height, uint32_t color);
// Top over bottom; a copy of top when the sizes differ.
TMarkdownPixelRaster CompositeOver(const TMarkdownPixelRaster& top, const TMarkdownPixelRaster& bottom);
// The source kept where the mask is opaque; a copy of source when the sizes differ.
TMarkdownPixelRaster CompositeIn(const TMarkdownPixelRaster& source, const TMarkdownPixelRaster& mask);
// One byte a pixel: the luminance of the premultiplied colour, so that transparency darkens.
std::vector<uint8_t> LuminanceMask(const TMarkdownPixelRaster& raster);

} // namespace Lumora
