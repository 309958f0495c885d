#include "lumora/graphics/svg/image_svg_native.h"

namespace Lumora {

bool TryRenderNativeSvg(const QByteArray&, float, float, TMarkdownSvgRaster& raster) {
    raster = TMarkdownSvgRaster{};
    return false;
}

void RegisterNativeSvgRasterizer() {
    RegisterSvgRasterizer(&TryRenderNativeSvg);
}

} // namespace Lumora
