#pragma once

#include "lumora/layout/theme.h"

namespace Vesk {

// Copies what a user may change of a theme (base, code and math fonts, block spacing, heading fonts and
// spacings) from Source into Target; colours stay those of Target.
void CopyThemeTypography(const Lumora::TMarkdownTheme& source, Lumora::TMarkdownTheme& target);

} // namespace Vesk
