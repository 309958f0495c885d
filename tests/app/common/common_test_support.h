#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QRect>
#include <QString>
#include <ostream>

namespace Vesk::Testing {

// One widget application for the whole test binary, never destroyed (Qt keeps objects hanging on it).
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "vesk_common_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(bytes);
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace Vesk::Testing

// Readable rectangles in failure messages.
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
