/*
 * Builds a prefixed line and sends it through Qt's warning output, where noquote keeps the string
 * free of added quotes and escapes.
 */
#include "lumora/core/base/debug_log.h"

#include <QtDebug>

namespace Lumora {

QString DebugLogLine(const QString& service, const QString& message) {
    QString line = QStringLiteral("Quorvel.Vesk");
    if (!service.isEmpty())
        line += u' ' + service;
    return line + QStringLiteral(": ") + message;
}

void DebugLog(const QString& service, const QString& message) {
    qWarning().noquote() << DebugLogLine(service, message);
}

} // namespace Lumora
