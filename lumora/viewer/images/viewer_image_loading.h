#pragma once

#include "lumora/graphics/images/image_svg.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace Lumora {

// The key under which a document image is cached: its resolved address, so that the same relative name in
// documents of different folders stays apart. A source that does not resolve gets a key no address can
// have (a NUL in front of the source), which IsUnresolvedImageKey recognises.
QString ImageKeyOf(const QString& source, const QString& baseUrl, const QString& documentFolder,
                   bool restrictToDocumentFolder);
bool IsUnresolvedImageKey(const QString& key);

// A premultiplied raster as a picture; false for an empty or short one.
bool TryRasterToImage(const TMarkdownSvgRaster& raster, QImage& image);
// SVG bytes (when an SVG rasterizer is registered) through the SVG hook at their own size; anything else
// through Qt's picture decoding with the format detected from the data.
bool TryDecodePicture(const QByteArray& bytes, QImage& image);
// A local picture file: SVG as above, other files with the format chosen by the file name's extension.
bool TryLoadPictureFile(const QString& fileName, QImage& image);

} // namespace Lumora
