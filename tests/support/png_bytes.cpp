/*
 * Paints a one-colour picture in memory and encodes it through a QBuffer that writes straight into
 * the returned array, without a temporary file.
 */
#include "tests/support/png_bytes.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace Lumora::Testing {

QByteArray PngBytes(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

} // namespace Lumora::Testing
