#include "lumora/graphics/images/image_svg.h"

#include "lumora/graphics/images/image_decoder.h"

#include <QString>
#include <algorithm>
#include <memory>

namespace Lumora {

namespace {

std::shared_ptr<const TMarkdownSvgRasterizer>& SvgHook() {
    static std::shared_ptr<const TMarkdownSvgRasterizer> hook;
    return hook;
}

} // namespace

void RegisterSvgRasterizer(TMarkdownSvgRasterizer hook) {
    SvgHook() = hook ? std::make_shared<const TMarkdownSvgRasterizer>(std::move(hook)) : nullptr;
}

bool IsSvgRasterizerRegistered() {
    return SvgHook() != nullptr;
}

bool LooksLikeSvg(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return false;
    // Latin-1 maps each byte to the character of the same code, which is what the test wants.
    const QString head = QString::fromLatin1(bytes.constData(), std::min<qsizetype>(bytes.size(), 1024));
    return head.toLower().contains(QLatin1String("<svg"));
}

bool TryRasterizeSvg(const QByteArray& bytes, float maxWidth, float maxHeight, TMarkdownSvgRaster& raster) {
    raster = TMarkdownSvgRaster{};
    // A copy keeps the hook alive even if it is replaced while it runs.
    const std::shared_ptr<const TMarkdownSvgRasterizer> hook = SvgHook();
    if (!hook)
        return false;
    bool result = false;
    try {
        result = (*hook)(bytes, maxWidth, maxHeight, raster);
    } catch (...) {
        result = false;
    }
    if (raster.Width <= 0 || raster.Height <= 0 || !IsDecodableImageSize(raster.Width, raster.Height)) {
        raster = TMarkdownSvgRaster{};
        return false;
    }
    result = result && int64_t(raster.Pixels.size()) >= int64_t(raster.Width) * raster.Height * 4;
    if (!result)
        raster = TMarkdownSvgRaster{};
    return result;
}

} // namespace Lumora
