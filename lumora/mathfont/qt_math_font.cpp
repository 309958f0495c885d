/*
 * Loads the font from a resource of the program into Qt's font database, and hands the loading
 * routine on as a callback.
 */
#include "lumora/mathfont/qt_math_font.h"

#include "lumora/layout/math/math_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace Lumora {

namespace {

const QString EmbeddedFontResource = QStringLiteral(":/lumora/fonts/STIXMath-Regular.otf");

} // namespace

QString InstallEmbeddedMathFont() {
    QFile file(EmbeddedFontResource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    // Qt answers -1 for data it cannot load as a font.
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

void RegisterEmbeddedMathFont() {
    TMarkdownMathFont::RegisterInstaller(&InstallEmbeddedMathFont);
}

} // namespace Lumora
