// Any SVG text through the native renderer, fitted into at most 256 x 256 pixels: it draws or fails with a
// message, never anything else. Text and embedded pictures get stand-in hooks, so that their paths run too.
// fuzz-links: lumora_graphics
// fuzz-max-len: 16384
#include "lumora/graphics/images/image_decoder.h"
#include "lumora/graphics/images/image_glyphs.h"
#include "lumora/graphics/svg/image_svg_native.h"

#include <cstdint>
#include <cstdlib>

using namespace Lumora;

namespace {

void RegisterStandInHooks() {
    // A box per character, 0.6 of the size wide.
    RegisterGlyphOutliner([](const QString&, bool, bool, float size, const QString& text, TMarkdownGlyphRun& run) {
        for (qsizetype i = 0; i < text.size() && i < 64; ++i) {
            const float left = float(i) * size * 0.6f;
            run.Contours.push_back({{left, -size}, {left + size * 0.5f, -size}, {left + size * 0.5f, 0}, {left, 0}});
        }
        run.Advance = float(text.size()) * size * 0.6f;
        return !run.Contours.empty();
    });
    // The first two bytes give a picture of up to 16 x 16 pixels, the bytes over and over its pixels.
    RegisterImageDecoder([](const QByteArray& bytes, TMarkdownPixelRaster& raster) {
        if (bytes.size() < 2)
            return false;
        raster = TMarkdownPixelRaster::Create(1 + (uint8_t(bytes[0]) & 15), 1 + (uint8_t(bytes[1]) & 15));
        for (size_t i = 0; i < raster.Pixels.size(); ++i)
            raster.Pixels[i] = uint8_t(bytes[qsizetype(i % size_t(bytes.size()))]);
        return true;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooks = (RegisterStandInHooks(), true);
    (void)hooks;
    TMarkdownSvgRaster raster;
    QString message;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (TryRenderNativeSvg(bytes, 256, 256, raster, &message)) {
        if (raster.Width < 1 || raster.Height < 1 || raster.Width > 256 || raster.Height > 256 ||
            raster.Pixels.size() != size_t(raster.Width) * size_t(raster.Height) * 4)
            abort();
    } else if (message.isEmpty() || !raster.Pixels.empty()) {
        abort();
    }
    return 0;
}
