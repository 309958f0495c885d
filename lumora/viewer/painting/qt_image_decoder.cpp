/*
 * Decodes pictures with QImageReader into premultiplied ARGB32 images or BGRA rasters. The byte
 * and file entry points only set up a reader; both end in TryReadQtImage, which holds the size
 * checks and the format conversion. TryDecodeQtImageRaster adds the copy into a raster and is what
 * RegisterQtImageDecoder installs.
 */
#include "lumora/viewer/painting/qt_image_decoder.h"

#include "lumora/graphics/images/image_decoder.h"

#include <QBuffer>
#include <QImageReader>

namespace Lumora {

bool TryReadQtImage(QImageReader& reader, QImage& image) {
    image = QImage();
    // The header's claim is checked before read() allocates anything. A reader that cannot tell its size
    // up front still meets Qt's allocation limit, and the decoded size is checked again below.
    const QSize declared = reader.size();
    if (declared.isValid() && !IsDecodableImageSize(declared.width(), declared.height()))
        return false;
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull() || !IsDecodableImageSize(decoded.width(), decoded.height()))
        return false;
    // The raster copy reads rows as 32-bit QRgb values and relies on this one format.
    image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return !image.isNull();
}

bool TryDecodeQtImage(const QByteArray& bytes, QImage& image) {
    image = QImage();
    if (bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    // The reader only borrows the buffer, which is declared first and therefore outlives it.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return TryReadQtImage(reader, image);
}

bool TryLoadQtImageFile(const QString& fileName, QImage& image) {
    QImageReader reader(fileName);
    return TryReadQtImage(reader, image);
}

bool TryDecodeQtImageRaster(const QByteArray& bytes, TMarkdownPixelRaster& raster) {
    raster = TMarkdownPixelRaster{};
    QImage image;
    if (!TryDecodeQtImage(bytes, image))
        return false;
    raster = TMarkdownPixelRaster::Create(image.width(), image.height());
    if (raster.IsEmpty())
        return false;
    // The pointer runs on from row to row, so the raster's rows must be packed at four bytes a
    // pixel.
    uint8_t* target = raster.Pixels.data();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // QRgb is the number 0xAARRGGBB, so 0x80402010 is written as the bytes 10 20 40 80.
            const QRgb pixel = row[x];
            *target++ = uint8_t(qBlue(pixel));
            *target++ = uint8_t(qGreen(pixel));
            *target++ = uint8_t(qRed(pixel));
            *target++ = uint8_t(qAlpha(pixel));
        }
    }
    return true;
}

void RegisterQtImageDecoder() {
    if (!IsImageDecoderRegistered())
        RegisterImageDecoder(&TryDecodeQtImageRaster);
}

} // namespace Lumora
