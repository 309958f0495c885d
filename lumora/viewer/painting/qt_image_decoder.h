#pragma once

#include "lumora/graphics/raster/pixel_raster.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QImageReader;

namespace Lumora {

// Picture decoding through Qt's image readers (PNG, JPEG, GIF, BMP, WebP and every installed format). A
// picture whose declared size exceeds the decoding limit is refused before any pixels are allocated;
// Qt's own allocation limit stays on behind that. The result is in premultiplied ARGB32.
bool TryReadQtImage(QImageReader& reader, QImage& image);
// The format is detected from the data.
bool TryDecodeQtImage(const QByteArray& bytes, QImage& image);
// The format is chosen by the file name's extension, then by the data.
bool TryLoadQtImageFile(const QString& fileName, QImage& image);

// The image-decoder hook's form of TryDecodeQtImage: rows copied into a premultiplied BGRA raster.
bool TryDecodeQtImageRaster(const QByteArray& bytes, TMarkdownPixelRaster& raster);
// Registers TryDecodeQtImageRaster unless some image decoder is registered already.
void RegisterQtImageDecoder();

} // namespace Lumora
