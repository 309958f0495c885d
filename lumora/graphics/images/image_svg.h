#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <vector>

namespace Lumora {

// Same layout and premultiplied BGRA form as TMarkdownPixelRaster.
struct TMarkdownSvgRaster {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;
};

// Rasterizes SVG bytes to fit maxWidth x maxHeight (0 for no limit).
using TMarkdownSvgRasterizer =
    std::function<bool(const QByteArray& bytes, float maxWidth, float maxHeight, TMarkdownSvgRaster& raster)>;

// The process-wide SVG hook. An empty function clears it.
void RegisterSvgRasterizer(TMarkdownSvgRasterizer hook);
bool IsSvgRasterizerRegistered();
// "<svg" in any case within the first 1024 bytes, each byte read as one character (no decoding).
bool LooksLikeSvg(const QByteArray& bytes);
// False without a hook, when the hook fails or throws, or when its raster is empty, short of pixels or
// larger than a decoded image may be.
bool TryRasterizeSvg(const QByteArray& bytes, float maxWidth, float maxHeight, TMarkdownSvgRaster& raster);

} // namespace Lumora
