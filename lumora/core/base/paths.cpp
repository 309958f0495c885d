/*
 * Locates the running program's folder and normalises folder paths so a file name can be appended
 * directly.
 */
#include "lumora/core/base/paths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Lumora {

QString WithTrailingSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

QString ProgramFolder() {
    if (QCoreApplication::instance())
        return WithTrailingSlash(QCoreApplication::applicationDirPath());
    // Without an application object, Linux's link to the running executable gives the path.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return executable.isEmpty() ? QString() : WithTrailingSlash(QFileInfo(executable).path());
}

} // namespace Lumora
