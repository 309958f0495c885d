/*
 * Checks the functions that stand between callers and the replaceable hooks for SVG rasterizing,
 * image decoding and glyph outlining. Tests of a hook first call the Try function with none
 * registered, then register a lambda and look at what it was asked and what reached the caller.
 * The Try functions turn down useless input before calling the hook, and report an exception or a
 * refused result as false with the output cleared. Hooks are shared by the whole process, so the
 * fixture removes them after each test.
 */
#include "lumora/graphics/images/image_decoder.h"
#include "lumora/graphics/images/image_glyphs.h"
#include "lumora/graphics/images/image_svg.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace Lumora {
namespace {

// The hooks are process-wide: every test leaves them empty.
class ImageHooksTest : public ::testing::Test {
protected:
    // A hook may hold references to locals of the test body, which are gone by the time this runs,
    // so it must not stay registered for the next test. Passing nullptr unregisters it.
    void TearDown() override {
        RegisterSvgRasterizer(nullptr);
        RegisterImageDecoder(nullptr);
        RegisterGlyphOutliner(nullptr);
    }
};

TEST_F(ImageHooksTest, SvgIsRecognisedByItsTagInTheFirstKilobyteOnly) {
    const QByteArray prolog = "<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n";
    // The length is given because the embedded zero bytes would otherwise end the string after
    // "<". Those zeros also separate the letters, so the tag is not found.
    const QByteArray utf16("<\0s\0v\0g\0>\0", 10);
    const struct {
        QByteArray Bytes;
        bool Svg;
    } cases[] = {
        {prolog + "<SVG xmlns=\"http://www.w3.org/2000/svg\"/>", true},
        {QByteArray(1020, ' ') + "<svg>", true},  // the tag ends at byte 1025
        {QByteArray(1024, ' ') + "<svg>", false}, // the tag starts at byte 1025
        {utf16, false},
        {QByteArray("<sv"), false},
        {QByteArray(), false},
        // Bytes are characters, not UTF-8: a non-ASCII byte before the tag does not hide it.
        {QByteArray("\xC3<svg"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeSvg(c.Bytes), c.Svg) << c.Bytes.left(60).toStdString();
}

TEST_F(ImageHooksTest, SvgRasterizationChecksWhatTheHookReturns) {
    TMarkdownSvgRaster raster;
    EXPECT_FALSE(IsSvgRasterizerRegistered());
    EXPECT_FALSE(TryRasterizeSvg("<svg/>", 0, 0, raster));

    // The hook captures these by reference, so each step below changes its answer without
    // registering it again.
    int width = 10, height = 10;
    // A pixel takes 4 bytes, so 10 x 10 pixels need 400.
    size_t pixelBytes = 399;
    bool answer = true;
    float seenWidth = -1, seenHeight = -1;
    RegisterSvgRasterizer([&](const QByteArray&, float maxWidth, float maxHeight, TMarkdownSvgRaster& out) {
        seenWidth = maxWidth;
        seenHeight = maxHeight;
        out.Width = width;
        out.Height = height;
        out.Pixels.assign(pixelBytes, 0xFF);
        return answer;
    });
    ASSERT_TRUE(IsSvgRasterizerRegistered());
    EXPECT_FALSE(TryRasterizeSvg("<svg/>", 30, 20, raster)) << "one byte short of 10 x 10 pixels";
    EXPECT_EQ(seenWidth, 30);
    EXPECT_EQ(seenHeight, 20);
    // The hook wrote a size and pixels before it was refused; the caller sees neither.
    EXPECT_EQ(raster.Width, 0);
    EXPECT_TRUE(raster.Pixels.empty());

    pixelBytes = 400;
    EXPECT_TRUE(TryRasterizeSvg("<svg/>", 0, 0, raster));
    EXPECT_EQ(raster.Width, 10);
    EXPECT_EQ(raster.Pixels.size(), 400u);

    answer = false;
    EXPECT_FALSE(TryRasterizeSvg("<svg/>", 0, 0, raster));
    // The raster still held 400 bytes from the successful call above, so a failure clears old
    // content too.
    EXPECT_TRUE(raster.Pixels.empty());

    answer = true;
    width = 0;
    EXPECT_FALSE(TryRasterizeSvg("<svg/>", 0, 0, raster)) << "an empty picture is a failure";

    // A picture beyond the decoding limit is refused even when the hook made it.
    width = MaxDecodedImageSide + 1;
    height = 1;
    // The byte count matches the size, which leaves the side length as the one reason to refuse.
    pixelBytes = size_t(width) * 4;
    EXPECT_FALSE(TryRasterizeSvg("<svg/>", 0, 0, raster));

    // The return type is spelled out because the body has no return statement and would otherwise
    // be deduced as void.
    RegisterSvgRasterizer([](const QByteArray&, float, float, TMarkdownSvgRaster& out) -> bool {
        out.Width = 1;
        throw std::runtime_error("malformed");
    });
    EXPECT_FALSE(TryRasterizeSvg("<svg/>", 0, 0, raster));
    EXPECT_EQ(raster.Width, 0);
}

TEST_F(ImageHooksTest, DecoderIsAskedOnlyWithBytesAndMayNotThrow) {
    TMarkdownPixelRaster raster;
    EXPECT_FALSE(TryDecodeImage("x", raster));
    int calls = 0;
    RegisterImageDecoder([&](const QByteArray& bytes, TMarkdownPixelRaster& out) {
        ++calls;
        if (bytes == "throw")
            throw std::runtime_error("corrupt");
        // Filled before the answer is known, so "bad" fails with a raster already written.
        out = TMarkdownPixelRaster::Create(2, 1);
        return bytes == "good";
    });
    EXPECT_TRUE(IsImageDecoderRegistered());
    EXPECT_FALSE(TryDecodeImage(QByteArray(), raster));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(TryDecodeImage("good", raster));
    EXPECT_EQ(raster.Width, 2);
    EXPECT_FALSE(TryDecodeImage("bad", raster));
    EXPECT_TRUE(raster.IsEmpty()) << "a failed decode leaves no half-filled raster";
    EXPECT_FALSE(TryDecodeImage("throw", raster));
    // "good", "bad" and "throw" reached the hook; the empty input did not.
    EXPECT_EQ(calls, 3);
}

TEST_F(ImageHooksTest, DecodableSizesStayWithinBothLimits) {
    EXPECT_TRUE(IsDecodableImageSize(1, 1));
    EXPECT_TRUE(IsDecodableImageSize(8192, 8192)); // exactly 64 megapixels
    // One more row adds 8192 pixels to the limit of 67108864, although both sides are well within
    // 16384.
    EXPECT_FALSE(IsDecodableImageSize(8192, 8193));
    EXPECT_TRUE(IsDecodableImageSize(16384, 16));
    // Few pixels, but one side is a single pixel over the side limit.
    EXPECT_FALSE(IsDecodableImageSize(16385, 1));
    EXPECT_FALSE(IsDecodableImageSize(0, 5));
    EXPECT_FALSE(IsDecodableImageSize(100000, 100000));
}

TEST_F(ImageHooksTest, OutlinerIsNotAskedForNothing) {
    TMarkdownGlyphRun run;
    EXPECT_FALSE(TryOutlineText("Sans", false, false, 12, "A", run)) << "no hook";
    int calls = 0;
    RegisterGlyphOutliner([&](const QString&, bool, bool, float, const QString& text, TMarkdownGlyphRun& out) {
        ++calls;
        if (text == "throw")
            throw std::runtime_error("font");
        out.Contours = {{{0, 0}, {1, 0}, {1, 1}}};
        out.Advance = 7;
        return true;
    });
    EXPECT_FALSE(TryOutlineText("Sans", false, false, 0, "A", run));
    EXPECT_FALSE(TryOutlineText("Sans", false, false, -3, "A", run));
    EXPECT_FALSE(TryOutlineText("Sans", false, false, 12, QString(), run));
    // A size of zero or less and an empty text are all answered without the hook.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(TryOutlineText("Sans", true, true, 12, "A", run));
    EXPECT_EQ(run.Advance, 7);
    EXPECT_FALSE(TryOutlineText("Sans", false, false, 12, "throw", run));
    // The hook throws before it writes anything, so the contour cleared here is the one left by
    // the successful call.
    EXPECT_TRUE(run.Contours.empty());
}

} // namespace
} // namespace Lumora
