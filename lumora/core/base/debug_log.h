#pragma once

#include <QString>

namespace Lumora {

// Debug output of the programs and their services: one line on standard error that starts with the
// product and the service ("Quorvel.Vesk language: ...", or "Quorvel.Vesk: ..." without a service).
QString DebugLogLine(const QString& service, const QString& message);
void DebugLog(const QString& service, const QString& message);

} // namespace Lumora
