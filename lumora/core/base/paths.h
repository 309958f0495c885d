#pragma once

#include <QString>

namespace Lumora {

// The path with a "/" at its end; the empty path becomes "/".
QString WithTrailingSlash(const QString& path);

// The folder of the running program with a trailing "/", also before the application object exists;
// empty when it cannot be found.
QString ProgramFolder();

} // namespace Lumora
