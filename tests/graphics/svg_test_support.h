#pragma once

#include "lumora/graphics/svg/image_svg_native.h"

#include <QString>
#include <array>
#include <cstdint>

namespace Lumora::Testing {

using TBgra = std::array<int, 4>;

inline TMarkdownSvgRaster RenderSvg(const QString& svg, float maxWidth = 0, float maxHeight = 0) {
    TNativeSvgRenderer renderer;
    return renderer.Render(svg, maxWidth, maxHeight);
}

// The renderer's message for a picture that fails; empty when it renders.
inline QString RenderError(const QString& svg) {
    try {
        RenderSvg(svg);
    } catch (const ESvgUnsupported& error) {
        return error.Message();
    }
    return {};
}

inline TBgra PixelOf(const TMarkdownSvgRaster& raster, int x, int y) {
    const uint8_t* p = raster.Pixels.data() + (int64_t(y) * raster.Width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A document of the given pixel size around the content.
inline QString Svg(int width, int height, const QString& content) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">%3</svg>")
        .arg(width)
        .arg(height)
        .arg(content);
}

constexpr TBgra Transparent{0, 0, 0, 0};
constexpr TBgra Red{0, 0, 255, 255};
constexpr TBgra Blue{255, 0, 0, 255};
constexpr TBgra Black{0, 0, 0, 255};
constexpr TBgra White{255, 255, 255, 255};

} // namespace Lumora::Testing
