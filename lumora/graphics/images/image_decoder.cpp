/*
 * Passes encoded bytes to one replaceable decoder function and returns either its raster or an
 * empty one. Each decode holds its own shared pointer, so the function stays alive even if it
 * replaces the hook while running.
 */
#include "lumora/graphics/images/image_decoder.h"

#include <memory>

namespace Lumora {

namespace {

std::shared_ptr<const TMarkdownImageDecoder>& DecoderHook() {
    static std::shared_ptr<const TMarkdownImageDecoder> hook;
    return hook;
}

} // namespace

bool IsDecodableImageSize(int64_t width, int64_t height) {
    // Both sides are bounded before they are multiplied, so the 64-bit product cannot overflow.
    return width > 0 && height > 0 && width <= MaxDecodedImageSide && height <= MaxDecodedImageSide &&
           width * height <= MaxDecodedImagePixels;
}

void RegisterImageDecoder(TMarkdownImageDecoder hook) {
    DecoderHook() = hook ? std::make_shared<const TMarkdownImageDecoder>(std::move(hook)) : nullptr;
}

bool IsImageDecoderRegistered() {
    return DecoderHook() != nullptr;
}

bool TryDecodeImage(const QByteArray& bytes, TMarkdownPixelRaster& raster) {
    raster = TMarkdownPixelRaster{};
    const std::shared_ptr<const TMarkdownImageDecoder> hook = DecoderHook();
    if (!hook || bytes.isEmpty())
        return false;
    try {
        if ((*hook)(bytes, raster))
            return true;
    } catch (...) {
    }
    raster = TMarkdownPixelRaster{};
    return false;
}

} // namespace Lumora
