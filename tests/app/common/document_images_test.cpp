/*
 * Checks how an image source written in a document becomes a data address for HTML or a decoded
 * picture, and which warning a failure leaves. Each test writes its files into a fresh temporary
 * folder and asks a TVeskImages object for them by source text. That object remembers its results
 * and warnings, so tests that need a clean slate make a new one. The SVG rasterizer is shared by
 * all objects and is cleared after each test.
 */
#include "app/common/export/document_images.h"
#include "lumora/core/base/format.h"
#include "lumora/graphics/images/image_decoder.h"
#include "tests/support/png_bytes.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"
#include "tests/support/test_files.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Vesk;

namespace {

using Lumora::Testing::EnsureApplication;
using Lumora::Testing::PngBytes;
using Lumora::Testing::WriteFile;

// The XML declaration and the comment stand before the root element, so recognising this text
// means looking past both. The rectangle names no fill, which SVG draws in opaque black.
const QByteArray Svg = "<?xml version=\"1.0\"?><!-- made by hand --><svg xmlns=\"http://www.w3.org/2000/svg\" "
                       "width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\"/></svg>";

class DocumentImages : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FFolder.isValid()); }
    // The rasterizer is static and may hold references to a finished test's locals, so it must not
    // outlive the test.
    void TearDown() override { TVeskImages::SetSvgRasterizer({}); }
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = FFolder.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    // The file itself is never written; the images are looked up in the folder of this path.
    QString Document() const { return FFolder.filePath(QStringLiteral("doc.md")); }

    QTemporaryDir FFolder;
};

TEST_F(DocumentImages, FolderOfTheDocumentEndsWithASeparator) {
    EXPECT_EQ(TVeskImages(Document(), false).Folder(), FFolder.path() + QLatin1Char('/'));
    EXPECT_EQ(TVeskImages(QString(), false).Folder(), QString());
}

TEST_F(DocumentImages, FailuresBecomeOneWarningPerSource) {
    Write(QStringLiteral("empty.png"), QByteArray());
    Write(QStringLiteral("GIF89"), "GIF89");
    // The sources fail at different stages: a data address without base64, web addresses with
    // loading switched off (the scheme counts in either case), an unknown scheme, an empty file, a
    // NUL that would cut the path short in system calls, and names that are a device or a folder.
    // Reading /dev/zero would never end, so it has to be refused by its kind.
    const struct {
        QString Source;
        QString Warning;
    } cases[] = {
        {QStringLiteral("data:image/png,abcd"), QStringLiteral("data:image/png,abcd: Unbekanntes Bild-Datenformat.")},
        {QStringLiteral("https://example.com/a.png"),
         QStringLiteral("https://example.com/a.png: Laden von Internetbildern ist ausgeschaltet.")},
        {QStringLiteral("HTTP://example.com/a.png"),
         QStringLiteral("HTTP://example.com/a.png: Laden von Internetbildern ist ausgeschaltet.")},
        {QStringLiteral("ftp://example.com/a.png"),
         QStringLiteral("ftp://example.com/a.png: Nicht unterstützte Bildadresse.")},
        {QStringLiteral("empty.png"), QStringLiteral("empty.png: Leere Bilddatei.")},
        {QString(QStringLiteral("bad") + QChar(0) + QStringLiteral(".png")),
         QString(QStringLiteral("bad") + QChar(0) + QStringLiteral(".png: Ungültiger Bildpfad."))},
        {QStringLiteral("/dev/zero"), QStringLiteral("/dev/zero: not a regular file")},
        {QStringLiteral("."), QStringLiteral(".: not a regular file")},
        // Five bytes are too few to be a GIF.
        {QStringLiteral("GIF89"), QStringLiteral("GIF89: Bildformat kann nicht in HTML eingebettet werden.")},
    };
    for (const auto& c : cases) {
        // A new object for each case keeps the list to that case's warning; the second request for
        // the same source must not add another.
        TVeskImages images(Document(), false);
        EXPECT_EQ(images.DataUri(c.Source), QString());
        EXPECT_EQ(images.DataUri(c.Source), QString());
        EXPECT_EQ(images.Warnings(), QStringList{c.Warning});
    }
}

TEST_F(DocumentImages, LocalNamesKeepPlusSignsAndDecodeEscapes) {
    const QByteArray png = PngBytes(2, 2);
    Write(QStringLiteral("a+b.png"), png);
    Write(QStringLiteral("c d.png"), png);
    TVeskImages images(Document(), false);
    const QString expected = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    // Decoding the name as form data would turn the plus into a space and look for "a b.png".
    EXPECT_EQ(images.DataUri(QStringLiteral("a+b.png")), expected);
    EXPECT_EQ(images.DataUri(QStringLiteral("c%20d.png")), expected);
    // An absolute path is taken as it is, and its plain space needs no escape.
    EXPECT_EQ(images.DataUri(FFolder.filePath(QStringLiteral("c d.png"))), expected);
    EXPECT_TRUE(images.Warnings().isEmpty()) << images.Warnings().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DocumentImages, OnlyBytesThatDecodeAreEmbedded) {
    // A signature is not an image: the bytes after it must decode too.
    Write(QStringLiteral("fake.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + "garbage garbage");
    Write(QStringLiteral("fake.svg"), "<svg but not xml");
    Write(QStringLiteral("real.svg"), Svg);
    TVeskImages images(Document(), false);
    EXPECT_EQ(images.DataUri(QStringLiteral("fake.png")), QString());
    EXPECT_EQ(images.DataUri(QStringLiteral("fake.svg")), QString());
    EXPECT_EQ(images.DataUri(QStringLiteral("real.svg")),
              QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(Svg.toBase64()));
    // Both files pass the signature check and fail in decoding, hence a different text from the
    // one for an unknown format. The warnings stand in the order of the requests.
    EXPECT_EQ(images.Warnings(), (QStringList{QStringLiteral("fake.png: Bildformat konnte nicht gelesen werden."),
                                              QStringLiteral("fake.svg: Bildformat konnte nicht gelesen werden.")}));

    // Data addresses in the document are kept as written, but only when they hold an image.
    const QString goodData = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(PngBytes(1, 1).toBase64());
    // The base64 is valid and the signature is right, so the four bytes after it are what makes
    // this fail.
    const QString badData = QStringLiteral("data:image/png;base64,") +
                            QString::fromLatin1((QByteArray("\x89PNG\r\n\x1a\n", 8) + "xxxx").toBase64());
    EXPECT_EQ(images.DataUri(goodData), goodData);
    EXPECT_EQ(images.DataUri(badData), QString());
}

TEST_F(DocumentImages, MediaTypesBySignature) {
    // Several cases stop one byte short: 7 of the 8 PNG bytes, 5 of the 6 for GIF, 11 of the 12 up
    // to the end of WEBP. The 1025 spaces put the svg tag beyond the part that is searched.
    // Lengths are given where the bytes hold NULs, since a plain C string would end after RIFF.
    const struct {
        QByteArray Bytes;
        const char* Type;
    } cases[] = {
        {Svg, "image/svg+xml"},
        {QByteArray("\x89PNG\r\n\x1a\n", 8), "image/png"},
        {QByteArray("\x89PNG\r\n\x1a", 7), ""},
        {QByteArray("\xFF\xD8\xFF", 3), "image/jpeg"},
        {"GIF89a", "image/gif"},
        {"GIF89", ""},
        {"BMxx", "image/bmp"},
        {QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
        {QByteArray("RIFF\0\0\0\0WEB", 11), ""},
        {QByteArray(1025, ' ') + "<svg>", ""},
        {"<?xml?><SVG>", "image/svg+xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TVeskImages::MediaTypeOf(c.Bytes), QLatin1String(c.Type)) << c.Bytes.left(20).toStdString();
}

TEST_F(DocumentImages, PicturesAreDecodedOnceAndCached) {
    Write(QStringLiteral("dot.png"), PngBytes(5, 4));
    TVeskImages images(Document(), false);
    const QImage* picture = images.Picture(QStringLiteral("dot.png"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), QSize(5, 4));
    // The same address, not just an equal picture, shows that the second request decoded nothing.
    EXPECT_EQ(images.Picture(QStringLiteral("dot.png")), picture);
    EXPECT_EQ(images.Graphic(QStringLiteral("dot.png")).size(), QSize(5, 4));
    EXPECT_EQ(images.Picture(QStringLiteral("DOT.PNG")), nullptr); // sources are exact texts
    EXPECT_TRUE(images.Graphic(QStringLiteral("missing.png")).isNull());
    EXPECT_TRUE(images.Graphic(QStringLiteral("missing.png")).isNull());
    // One warning is for DOT.PNG and one for missing.png, although the latter was asked for twice.
    EXPECT_EQ(images.Warnings().size(), 2);
}

TEST_F(DocumentImages, SvgPicturesAreDrawnByTheNativeRendererWithinALimit) {
    EnsureApplication(); // and with it the process set-up, which installs the SVG hook
    Write(QStringLiteral("a.svg"), Svg);
    Write(QStringLiteral("broken.svg"), "<svg width=\"10\" height=\"10\"><rect fill=\"bogus\"/></svg>");
    {
        // This object has its own scope because it caches a.svg; the replaced rasterizer below is
        // reached through a new object.
        TVeskImages images(Document(), false);
        const QImage* picture = images.Picture(QStringLiteral("a.svg"));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->size(), QSize(10, 10));
        EXPECT_EQ(picture->pixel(5, 5), 0xFF000000u);
        // The longer side sets the scale: 4800 to 2400 is one half, so the height goes from 100 to
        // 50.
        Write(QStringLiteral("wide.svg"), "<svg width=\"4800\" height=\"100\"/>");
        const QImage* wide = images.Picture(QStringLiteral("wide.svg"));
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(wide->size(), QSize(2400, 50)) << "fitted into 2400 pixels";
        EXPECT_EQ(images.Picture(QStringLiteral("broken.svg")), nullptr);
        EXPECT_EQ(images.Warnings(), QStringList{QStringLiteral("broken.svg: SVG konnte nicht dargestellt werden.")});
    }
    int askedWidth = 0;
    int askedHeight = 0;
    TVeskImages::SetSvgRasterizer([&](const QByteArray& bytes, int maxWidth, int maxHeight, QImage& picture) {
        askedWidth = maxWidth;
        askedHeight = maxHeight;
        picture = QImage(10, 10, QImage::Format_ARGB32);
        picture.fill(Qt::black);
        return bytes == Svg;
    });
    TVeskImages images(Document(), false);
    const QImage* picture = images.Picture(QStringLiteral("a.svg"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(askedWidth, 2400);
    EXPECT_EQ(askedHeight, 2400);
}

// A bitmap header that claims width x height pixels of 24 bits, followed by no pixels at all.
QByteArray BmpHeader(int32_t width, int32_t height) {
    QByteArray bytes(54, '\0');
    // Writes the lowest byte first, as bitmap files want it: 10000 is 0x2710 and becomes 10 27 00
    // 00 in four bytes.
    const auto put = [&bytes](int offset, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The file size is 54 header bytes plus three per pixel, 300000054 for 10000 x 10000, which
    // still fits 32 bits. Rows of 30000 bytes divide by four and need no padding.
    put(2, 54 + uint32_t(width) * uint32_t(height) * 3, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    return bytes;
}

TEST_F(DocumentImages, HugePicturesAreRefusedBeforeDecoding) {
    // 10000 x 10000 pixels would need 400 MB before a single pixel is known to exist.
    Write(QStringLiteral("huge.bmp"), BmpHeader(10000, 10000));
    TVeskImages images(Document(), false);
    EXPECT_EQ(images.Picture(QStringLiteral("huge.bmp")), nullptr);
    EXPECT_EQ(images.DataUri(QStringLiteral("huge.bmp")), QString());
    // The warning names the claimed size, so the header alone led to the refusal; decoding the
    // missing pixels would have ended in a different text. Both requests share the one warning.
    EXPECT_EQ(images.Warnings(), QStringList{QStringLiteral("huge.bmp: Das Bild ist zu groß (10000 × 10000 Pixel).")});
}

TEST_F(DocumentImages, PicturesFollowTheViewersSideLimit) {
    // The limit itself is still allowed and one pixel more is not. A height of 1 keeps the pixel
    // count small, so the side length alone decides.
    Write(QStringLiteral("widest.png"), PngBytes(Lumora::MaxDecodedImageSide, 1));
    Write(QStringLiteral("too-wide.png"), PngBytes(Lumora::MaxDecodedImageSide + 1, 1));
    TVeskImages images(Document(), false);
    ASSERT_NE(images.Picture(QStringLiteral("widest.png")), nullptr);
    EXPECT_EQ(images.Picture(QStringLiteral("too-wide.png")), nullptr);
    EXPECT_EQ(images.Warnings(),
              QStringList{Lumora::FormatText(QStringLiteral("too-wide.png: Das Bild ist zu groß (%d × 1 Pixel)."),
                                             {int64_t(Lumora::MaxDecodedImageSide + 1)})});
}

} // namespace
