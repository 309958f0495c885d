#pragma once

#include "lumora/graphics/images/image_svg.h"

namespace Lumora {

// The library's own SVG rasterizer behind the SVG hook. Until the renderer joins, every SVG fails here, so
// that SVG images show the failed-image placeholder instead of going to a platform decoder.
bool TryRenderNativeSvg(const QByteArray& bytes, float maxWidth, float maxHeight, TMarkdownSvgRaster& raster);
void RegisterNativeSvgRasterizer();

} // namespace Lumora
