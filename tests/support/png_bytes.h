#pragma once

#include <QByteArray>
#include <QColor>

namespace Lumora::Testing {

// A PNG file of an opaque picture of that size in one colour.
QByteArray PngBytes(int width, int height, const QColor& color = Qt::darkGreen);

} // namespace Lumora::Testing
