/*
 * Reads and writes whole fixture files.
 */
#include "tests/support/test_files.h"

#include <QFile>

namespace Lumora::Testing {

bool WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    // A short write also returns false, since the count written must equal the size.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    // An empty file gives the same result as an unreadable one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace Lumora::Testing
