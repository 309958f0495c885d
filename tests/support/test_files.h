#pragma once

#include <QByteArray>
#include <QString>

namespace Lumora::Testing {

// Writes a fixture file whole; false when it could not.
bool WriteFile(const QString& fileName, const QByteArray& bytes);

// The file's bytes; empty when it cannot be read.
QByteArray ReadFile(const QString& fileName);

} // namespace Lumora::Testing
