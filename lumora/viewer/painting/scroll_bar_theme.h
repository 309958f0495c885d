#pragma once

#include <QString>
#include <cstdint>

class QScrollBar;

namespace Lumora {

// 0.2126 red + 0.7152 green + 0.0722 blue of an ARGB colour, 0 to 255; alpha is ignored.
float ColorLuminance(uint32_t color);
// "DarkMode_Explorer" for a background darker than the middle of the range, else empty.
QString ScrollBarThemeName(uint32_t color);

// Gives the bar a dark palette on a dark background and its inherited palette otherwise. Does nothing for
// a null bar or while a style sheet styles the application or the bar, since the sheet decides the look.
void ApplyScrollBarTheme(QScrollBar* scrollBar, uint32_t backgroundColor);

} // namespace Lumora
