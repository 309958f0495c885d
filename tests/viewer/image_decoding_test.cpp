/*
 * Checks how Qt turns encoded picture bytes into pixels and text into glyph contours. The pictures
 * are made in memory, either by Qt's own writer or byte by byte where Qt cannot write the format
 * or the header has to claim a false size. The tests then compare raster bytes, size limits and
 * failures. Each test makes sure of an application object first, which Qt's fonts need. The
 * registered decoder is shared by the whole process, so the test that changes it leaves Qt's
 * decoder in place for whatever runs later.
 */
#include "lumora/graphics/images/image_decoder.h"
#include "lumora/graphics/images/image_glyphs.h"
#include "lumora/viewer/painting/image_glyphs_qt.h"
#include "lumora/viewer/painting/qt_image_decoder.h"

#include "tests/support/test_application.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace Lumora {
namespace {

using Testing::EnsureApplication;

// 6 x 4 opaque blue with one half-transparent red pixel at (1, 1).
QImage FixtureImage() {
    // This format is not premultiplied, so the red pixel is stored as 255 with alpha 128. The
    // decoder has to scale it: 255 * 128 / 255 gives the 128 expected later.
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255));
    image.setPixel(1, 1, qRgba(255, 0, 0, 128));
    return image;
}

// A 1 x 1 GIF whose only pixel is red; Qt reads GIF but cannot write it.
QByteArray RedPixelGif() {
    static const unsigned char bytes[] = {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0,    0, 0,   0,
                                          0,   0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B};
    // The length is passed because the array contains zero bytes, at which a plain C string would
    // end.
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

uint32_t Crc32(const QByteArray& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= uint8_t(byte);
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray PngChunk(const QByteArray& type, const QByteArray& data) {
    char length[4], crc[4];
    // The length counts the data alone, while the checksum covers type and data. A wrong checksum
    // could get the file refused before its claimed size matters.
    qToBigEndian(uint32_t(data.size()), length);
    qToBigEndian(Crc32(type + data), crc);
    return QByteArray(length, 4) + type + data + QByteArray(crc, 4);
}

// A PNG of a few dozen bytes that claims its size and holds no pixels at all.
QByteArray PngHeaderClaiming(uint32_t width, uint32_t height) {
    char numbers[8];
    qToBigEndian(width, numbers);
    qToBigEndian(height, numbers + 4);
    const QByteArray header = QByteArray(numbers, 8) + QByteArray("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", QByteArray()) +
           PngChunk("IEND", QByteArray());
}

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // At 100 Qt's WebP writer is lossless, which the exact comparison of the webp case needs. For
    // JPEG it keeps the loss small.
    writer.setQuality(100);
    // An empty result means that the format could not be written, which the format test turns into
    // a skip.
    return writer.write(image) ? bytes : QByteArray();
}

// The caller owns the returned reader and must keep the buffer alive as long, since the reader
// only points to it. The buffer has to arrive closed, because an open QBuffer does not take new
// data.
QImageReader* ReaderOver(QBuffer& buffer, const QByteArray& bytes) {
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return new QImageReader(&buffer);
}

struct TFormatCase {
    const char* Format;
    // Widens the allowed difference from 0 to 40 and leaves out the check of the translucent
    // pixel.
    bool Lossy;
};

// GoogleTest finds this function by the type of its argument and uses it to describe the parameter
// in its messages.
void PrintTo(const TFormatCase& c, std::ostream* out) {
    *out << c.Format << (c.Lossy ? " (lossy)" : "");
}

class ImageFormatTest : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(ImageFormatTest, DecodesToPremultipliedBgraRows) {
    EnsureApplication();
    const TFormatCase& c = GetParam();
    if (!QImageReader::supportedImageFormats().contains(c.Format))
        GTEST_SKIP() << "no Qt image plugin reads " << c.Format;
    const bool gif = qstrcmp(c.Format, "gif") == 0;
    const QByteArray bytes = gif ? RedPixelGif() : Encoded(FixtureImage(), c.Format);
    if (bytes.isEmpty())
        GTEST_SKIP() << "no Qt image plugin writes " << c.Format;

    TMarkdownPixelRaster raster;
    ASSERT_TRUE(TryDecodeQtImageRaster(bytes, raster));
    // Rows follow each other without padding, four bytes a pixel. In the picture 6 wide, pixel (4,
    // 2) starts at byte (2 * 6 + 4) * 4 = 64.
    const auto near = [&](int x, int y, int channel, int expected) {
        const int value = raster.Pixels[size_t((y * raster.Width + x) * 4 + channel)];
        EXPECT_NEAR(value, expected, c.Lossy ? 40 : 0) << c.Format << " pixel " << x << "," << y << " byte " << channel;
    };
    if (gif) {
        ASSERT_EQ(raster.Width, 1);
        ASSERT_EQ(raster.Height, 1);
        near(0, 0, 0, 0), near(0, 0, 1, 0), near(0, 0, 2, 255), near(0, 0, 3, 255);
        return;
    }
    ASSERT_EQ(raster.Width, 6);
    ASSERT_EQ(raster.Height, 4);
    ASSERT_EQ(raster.Pixels.size(), 6u * 4u * 4u);
    // Blue, green, red, alpha in memory order.
    near(4, 2, 0, 255), near(4, 2, 1, 0), near(4, 2, 2, 0), near(4, 2, 3, 255);
    QBuffer buffer;
    // Reading the bytes back tells whether the format kept the alpha channel. Without it there is
    // no premultiplied value to expect.
    const bool hasAlpha = std::unique_ptr<QImageReader>(ReaderOver(buffer, bytes))->read().hasAlphaChannel();
    if (hasAlpha && !c.Lossy) {
        // Half-transparent red, premultiplied.
        near(1, 1, 0, 0), near(1, 1, 1, 0), near(1, 1, 2, 128), near(1, 1, 3, 128);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageFormatTest,
                         ::testing::Values(TFormatCase{"png", false}, TFormatCase{"jpeg", true},
                                           TFormatCase{"gif", false}, TFormatCase{"bmp", false},
                                           TFormatCase{"webp", false}),
                         [](const auto& info) { return std::string(info.param.Format); });

TEST(ImageDecodingTest, DeclaredSizesBeyondTheLimitAreRefusedBeforeDecoding) {
    EnsureApplication();
    QImage image;
    // At four bytes a pixel this claim would need 40 GB, so the refusal has to come from the
    // header alone.
    const QByteArray bomb = PngHeaderClaiming(100000, 100000);
    QBuffer buffer;
    ASSERT_EQ(std::unique_ptr<QImageReader>(ReaderOver(buffer, bomb))->size(), QSize(100000, 100000))
        << "the fixture must declare its size";
    EXPECT_FALSE(TryDecodeQtImage(bomb, image));
    EXPECT_TRUE(image.isNull());
    TMarkdownPixelRaster raster;
    EXPECT_FALSE(TryDecodeQtImageRaster(bomb, raster));
    EXPECT_TRUE(raster.IsEmpty());
    // The side limit holds on its own, for a picture of few pixels.
    EXPECT_FALSE(TryDecodeQtImage(PngHeaderClaiming(MaxDecodedImageSide + 1, 1), image));

    // A side of exactly the limit is accepted, one pixel more was refused above.
    QImage strip(MaxDecodedImageSide, 1, QImage::Format_RGB32);
    strip.fill(Qt::white);
    EXPECT_TRUE(TryDecodeQtImage(Encoded(strip, "png"), image));
    EXPECT_EQ(image.width(), MaxDecodedImageSide);
}

TEST(ImageDecodingTest, GarbageAndEmptyBytesFail) {
    EnsureApplication();
    QImage image;
    EXPECT_FALSE(TryDecodeQtImage(QByteArray(), image));
    EXPECT_FALSE(TryDecodeQtImage("not a picture at all", image));
    const QByteArray png = Encoded(FixtureImage(), "png");
    EXPECT_FALSE(TryDecodeQtImage(png.left(png.size() / 2), image)) << "a truncated file";
    EXPECT_FALSE(TryLoadQtImageFile(QStringLiteral("/nonexistent/picture.png"), image));
}

TEST(ImageDecodingTest, QtDecoderJoinsOnlyWhereNoneIsRegistered) {
    EnsureApplication();
    // A decoder that always fails makes the outcome visible: had Qt's replaced it, the PNG below
    // would decode.
    RegisterImageDecoder([](const QByteArray&, TMarkdownPixelRaster&) { return false; });
    RegisterQtImageDecoder();
    TMarkdownPixelRaster raster;
    EXPECT_FALSE(TryDecodeImage(Encoded(FixtureImage(), "png"), raster)) << "the earlier decoder stays";
    // Null empties the registration, so Qt's decoder can now take the place.
    RegisterImageDecoder(nullptr);
    RegisterQtImageDecoder();
    EXPECT_TRUE(TryDecodeImage(Encoded(FixtureImage(), "png"), raster));
}

TEST(GlyphOutlineTest, BlanksOnlyAdvanceThePen) {
    EnsureApplication();
    const QString family = QStringLiteral("DejaVu Sans");
    TMarkdownGlyphRun one, two;
    ASSERT_TRUE(TryOutlineQtText(family, false, false, 32, QStringLiteral("H"), one));
    ASSERT_TRUE(TryOutlineQtText(family, false, false, 32, QStringLiteral("H H"), two));
    ASSERT_FALSE(one.Contours.empty());
    EXPECT_EQ(one.Advance, std::nearbyint(one.Advance)) << "whole-pixel advances";
    ASSERT_EQ(two.Contours.size(), 2 * one.Contours.size()) << "the space adds no contour";
    // Compares the first point of the second "H" with the same point of the first, which gives the
    // distance the pen moved in between.
    const float shift = two.Contours[one.Contours.size()][0].X - one.Contours[0][0].X;
    TMarkdownGlyphRun space;
    // False here means only that there is nothing to draw. The advance is filled in all the same
    // and must not be ignored.
    EXPECT_FALSE(TryOutlineQtText(family, false, false, 32, QStringLiteral(" "), space)) << "no contour at all";
    EXPECT_GT(space.Advance, 0);
    EXPECT_FLOAT_EQ(shift, one.Advance + space.Advance);
    EXPECT_FLOAT_EQ(two.Advance, 2 * one.Advance + space.Advance);
    for (size_t i = 0; i < one.Contours.size(); ++i)
        for (size_t k = 0; k < one.Contours[i].size(); ++k)
            EXPECT_FLOAT_EQ(two.Contours[one.Contours.size() + i][k].Y, one.Contours[i][k].Y);

    // Above the baseline is negative y, and an "H" of 32 pixels stands about 23 pixels tall.
    float top = 0, bottom = -100;
    // The top starts on the baseline and the bottom far above the letter, so the loop moves both
    // out to the letter's outermost points.
    for (const auto& contour : one.Contours)
        for (const TLayoutPointF& point : contour) {
            top = std::min(top, point.Y);
            bottom = std::max(bottom, point.Y);
        }
    EXPECT_NEAR(top, -23.3f, 1.5f);
    EXPECT_NEAR(bottom, 0, 0.01f);

    TMarkdownGlyphRun bold;
    ASSERT_TRUE(TryOutlineQtText(family, true, false, 32, QStringLiteral("H"), bold));
    EXPECT_GT(bold.Advance, one.Advance);
}

TEST(GlyphOutlineTest, CurvesAreFlattenedIntoShortPieces) {
    EnsureApplication();
    TMarkdownGlyphRun run;
    ASSERT_TRUE(TryOutlineQtText(QStringLiteral("DejaVu Sans"), false, false, 40, QStringLiteral("O"), run));
    ASSERT_EQ(run.Contours.size(), 2u) << "outer and inner ring";
    for (const auto& contour : run.Contours) {
        EXPECT_GT(contour.size(), 20u);
        EXPECT_NE(contour.front(), contour.back()) << "the closing point is implied, not repeated";
    }
}

} // namespace
} // namespace Lumora
