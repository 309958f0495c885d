#pragma once

#include <QString>
#include <vector>

namespace Lumora {

// Themes and documents name Windows fonts; here each is served by an installed font of the same kind.
struct TFontSubstitution {
    QString Family;          // as written in themes
    QString InstalledFamily; // what Qt draws with
    QString GenericFamily;   // the CSS generic family of the same kind
};

// The family used when a requested one is neither generic nor available.
inline const QString DefaultFontFamily = QStringLiteral("Segoe UI");

const std::vector<TFontSubstitution>& FontSubstitutions();

// Registers the table with QFont::insertSubstitution; only the first call in a process does anything.
// The process set-up (SetUpProcess) calls it.
void InstallFontSubstitutions();

// True when Qt can draw with the family: installed, or served through a substitution once installed.
bool IsFontFamilyAvailable(const QString& familyName);

} // namespace Lumora
