#pragma once

#include <QString>
#include <functional>

namespace Lumora {

// Makes a font available to the process and answers its family name, or an empty text when that failed.
using TMarkdownMathFontInstaller = std::function<QString()>;

// Which family formulas are drawn with. A program may register an installer for a font of its own; without
// one, or when it fails, the system's "Cambria Math" is used. Used on the user-interface thread.
class TMarkdownMathFont {
public:
    TMarkdownMathFont() = delete;

    static inline const QString FallbackFamily = QStringLiteral("Cambria Math");

    // A new installer gets one attempt.
    static void RegisterInstaller(TMarkdownMathFontInstaller installer);
    // Runs the registered installer once, unless a family is already registered.
    static void EnsureInstalled();
    static void RegisterFamily(const QString& familyName);
    static bool IsRegistered();
    // The registered family after EnsureInstalled, else the fallback.
    static QString ResolvedFamily();
    static void Clear();
};

} // namespace Lumora
