/*
 * Serves Windows font names through Qt's substitution table. InstallFontSubstitutions hands the
 * pairs to QFont and IsFontFamilyAvailable asks QFont for them, so a name that is not installed
 * itself counts as available only after that call.
 */
#include "lumora/viewer/shared/font_mapping.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <mutex>

namespace Lumora {

const std::vector<TFontSubstitution>& FontSubstitutions() {
    static const std::vector<TFontSubstitution> table = {
        {QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")},
        {QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")},
        {QStringLiteral("Georgia"), QStringLiteral("DejaVu Serif"), QStringLiteral("serif")},
        {QStringLiteral("Cambria Math"), QStringLiteral("STIX Math"), QStringLiteral("serif")},
    };
    return table;
}

void InstallFontSubstitutions() {
    static std::once_flag once;
    // Concurrent callers wait here until the first has registered the whole table, so each returns
    // with the substitutions in place.
    std::call_once(once, [] {
        for (const TFontSubstitution& substitution : FontSubstitutions())
            QFont::insertSubstitution(substitution.Family, substitution.InstalledFamily);
    });
}

bool IsFontFamilyAvailable(const QString& familyName) {
    if (!QFont::substitutes(familyName).isEmpty())
        return true;
    return QFontDatabase::families().contains(familyName, Qt::CaseInsensitive);
}

} // namespace Lumora
