/*
 * GoogleTest finds a PrintTo overload through the namespace of its argument's type, so these stand
 * in the global namespace beside the Qt types.
 */
#pragma once

// Lets test failures show texts, bytes and rectangles instead of raw object bytes.
#include <QByteArray>
#include <QRect>
#include <QRectF>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// Hex keeps unprintable bytes readable: the two bytes of "AB" print as [41 42].
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '[' << bytes.toHex(' ').constData() << ']';
}
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
inline void PrintTo(const QRectF& rect, std::ostream* out) {
    *out << "QRectF(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
