/*
 * Turns image sources into cache keys, and picture bytes or files into QImages. With an SVG
 * rasterizer registered, data that looks like SVG is rasterized and converted by TryRasterToImage;
 * the rest goes to Qt's decoders. The picture functions clear the output image before anything can
 * fail, so a caller's former picture is not kept on failure.
 */
#include "lumora/viewer/images/viewer_image_loading.h"

#include "lumora/viewer/painting/qt_image_decoder.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include <QFile>
#include <QFileInfo>

namespace Lumora {

namespace {

// Enough of a file to tell SVG from other pictures.
constexpr qint64 SvgSniffLength = 1024;

} // namespace

QString ImageKeyOf(const QString& source, const QString& baseUrl, const QString& documentFolder,
                   bool restrictToDocumentFolder) {
    QString url;
    if (TMarkdownViewerShared::TryResolveImageUrl(source, baseUrl, documentFolder, restrictToDocumentFolder, url))
        return url;
    // The source itself follows the NUL, so different unresolved sources keep different keys.
    return QChar(u'\0') + source;
}

bool IsUnresolvedImageKey(const QString& key) {
    return key.startsWith(QChar(u'\0'));
}

bool TryRasterToImage(const TMarkdownSvgRaster& raster, QImage& image) {
    image = QImage();
    // The size is worked out in 64 bits: 40000 x 40000 x 4 is 6.4 billion bytes, more than a
    // 32-bit int holds.
    if (raster.Width <= 0 || raster.Height <= 0 ||
        int64_t(raster.Pixels.size()) < int64_t(raster.Width) * raster.Height * 4)
        return false;
    QImage result(raster.Width, raster.Height, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return false;
    const uint8_t* source = raster.Pixels.data();
    for (int y = 0; y < raster.Height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        // Source rows follow each other without padding, four bytes per pixel in the order blue,
        // green, red, alpha; 10 20 30 FF becomes qRgba(0x30, 0x20, 0x10, 0xFF).
        for (int x = 0; x < raster.Width; ++x, source += 4)
            row[x] = qRgba(source[2], source[1], source[0], source[3]);
    }
    image = std::move(result);
    return true;
}

bool TryDecodePicture(const QByteArray& bytes, QImage& image) {
    image = QImage();
    if (IsSvgRasterizerRegistered() && LooksLikeSvg(bytes)) {
        TMarkdownSvgRaster raster;
        return TryRasterizeSvg(bytes, 0, 0, raster) && TryRasterToImage(raster, image);
    }
    return TryDecodeQtImage(bytes, image);
}

bool TryLoadPictureFile(const QString& fileName, QImage& image) {
    image = QImage();
    if (!QFileInfo(fileName).isFile())
        return false;
    if (IsSvgRasterizerRegistered()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // peek leaves the read position at the start, so readAll below still gets the whole file.
        if (LooksLikeSvg(file.peek(SvgSniffLength))) {
            TMarkdownSvgRaster raster;
            return TryRasterizeSvg(file.readAll(), 0, 0, raster) && TryRasterToImage(raster, image);
        }
    }
    return TryLoadQtImageFile(fileName, image);
}

} // namespace Lumora
