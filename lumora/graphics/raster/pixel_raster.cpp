/*
 * Makes the zeroed pixel buffers that the polygon rasterizer blends into, refusing oversized ones
 * before any pixel memory is allocated.
 */
#include "lumora/graphics/raster/pixel_raster.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"

#include <algorithm>

namespace Lumora {

TMarkdownPixelRaster TMarkdownPixelRaster::Create(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (int64_t(width) * height > MaxPixelCount) {
        throw EMarkdownError(FormatText(QStringLiteral("Raster of %d x %d pixels exceeds the limit of %d pixels"),
                                        {int64_t(width), int64_t(height), MaxPixelCount}));
    }
    TMarkdownPixelRaster raster;
    raster.Width = width;
    raster.Height = height;
    // The check above caps this at 2^30 bytes, which fits even a 32-bit size_t; a zero side leaves
    // Pixels empty, so IsEmpty() holds.
    raster.Pixels.assign(size_t(int64_t(width) * height * 4), 0);
    return raster;
}

} // namespace Lumora
