#pragma once

#include "lumora/graphics/raster/pixel_raster.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

namespace Lumora {

// The largest picture any decoder or rasterizer may produce: a side of at most 16384 pixels and at most
// 64 megapixels (256 MiB of pixels). Decoders check the size an image declares before allocating.
constexpr int MaxDecodedImageSide = 16384;
constexpr int64_t MaxDecodedImagePixels = int64_t(64) * 1024 * 1024;

// Positive sides within both limits.
bool IsDecodableImageSize(int64_t width, int64_t height);

using TMarkdownImageDecoder = std::function<bool(const QByteArray& bytes, TMarkdownPixelRaster& raster)>;

// The process-wide raster-image hook. An empty function clears it.
void RegisterImageDecoder(TMarkdownImageDecoder hook);
bool IsImageDecoderRegistered();
// False without a hook or bytes; otherwise the hook's answer (an exception in it counts as false).
bool TryDecodeImage(const QByteArray& bytes, TMarkdownPixelRaster& raster);

} // namespace Lumora
