#pragma once

#include <QString>

namespace Lumora {

// The math font the editor carries: STIX Math, embedded at build time.

// Adds the embedded font to the fonts of this process and answers its family as the font database names
// it, or an empty text when the font could not be added. Needs a QGuiApplication.
QString InstallEmbeddedMathFont();

// Registers InstallEmbeddedMathFont as the math font installer; the font is added on the first use of the
// math font. Called once at start-up by the program that carries the font.
void RegisterEmbeddedMathFont();

} // namespace Lumora
