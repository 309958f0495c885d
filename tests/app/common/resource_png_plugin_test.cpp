#include "app/common/ui/resource_png_plugin.h"
#include "tests/support/png_bytes.h"
#include "tests/support/test_application.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtPlugin>
#include <gtest/gtest.h>

// As in the programs: every picture this binary reads passes the plug-in.
Q_IMPORT_PLUGIN(TResourcePngPlugin)

using Lumora::Testing::EnsureApplication;
using Lumora::Testing::PngBytes;

namespace {

// Qt's own reading of the same bytes: a buffer is no resource file, which the plug-in passes over.
QImage DecodedByQt(const QString& resource, QSize scaledSize = {}) {
    QFile file(resource);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << resource.toStdString();
    QBuffer buffer;
    buffer.setData(file.readAll());
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setScaledSize(scaledSize);
    return reader.read();
}

QStringList StyleGlyphs() {
    QStringList glyphs;
    QDirIterator it(QStringLiteral(":/qt-project.org/styles"), {QStringLiteral("*.png")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        glyphs << it.next();
    return glyphs;
}

TEST(ResourcePngPluginTest, StyleGlyphsReadAsQtReadsTheirBytes) {
    EnsureApplication();
    const QStringList glyphs = StyleGlyphs();
    ASSERT_GT(glyphs.size(), 10);
    for (const QString& glyph : glyphs) {
        SCOPED_TRACE(glyph.toStdString());
        const QImage expected = DecodedByQt(glyph);
        ASSERT_FALSE(expected.isNull());
        // By name, as QIcon and QPixmap read them, and with the reader's size asked first, as QIcon does.
        EXPECT_EQ(QImage(glyph), expected);
        QImageReader reader(glyph);
        EXPECT_EQ(reader.size(), expected.size());
        EXPECT_EQ(reader.format(), "png");
        EXPECT_EQ(reader.read(), expected);
    }
}

TEST(ResourcePngPluginTest, ScaledReadOfAGlyphMatchesQt) {
    EnsureApplication();
    const QString glyph = StyleGlyphs().value(0);
    ASSERT_FALSE(glyph.isEmpty());
    const QSize scaled(7, 5);
    QImageReader reader(glyph);
    reader.setScaledSize(scaled);
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), scaled);
    EXPECT_EQ(image, DecodedByQt(glyph, scaled));
}

// Pictures outside the resources, and writing, keep Qt's usual way: by content, by name and through the
// other formats' plug-ins.
TEST(ResourcePngPluginTest, FilesAndWritingTakeQtsWay) {
    EnsureApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(QSize(6, 4), QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);

    const QString png = folder.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(QImageWriter(png).write(picture));
    EXPECT_EQ(QImage(png), picture);

    QBuffer written;
    written.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&written, "PNG"));
    EXPECT_EQ(QImage::fromData(written.data()), picture);
    EXPECT_EQ(QImage::fromData(PngBytes(3, 2)).size(), QSize(3, 2));

    // A PNG behind another name is found by its bytes.
    const QString misnamed = folder.filePath(QStringLiteral("picture.jpg"));
    QFile file(misnamed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PngBytes(5, 3));
    file.close();
    EXPECT_EQ(QImage(misnamed).size(), QSize(5, 3));

    // A format Qt reads through a plug-in of its own.
    if (QImageWriter::supportedImageFormats().contains("jpeg")) {
        const QString jpeg = folder.filePath(QStringLiteral("picture.jpeg"));
        ASSERT_TRUE(picture.save(jpeg, "JPEG"));
        EXPECT_EQ(QImage(jpeg).size(), picture.size());
    }
}

} // namespace
