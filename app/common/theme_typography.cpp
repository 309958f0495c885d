/*
 * Overwrites the target's fonts and spacings through its setters, value by value, and calls no
 * setter for anything else.
 */
#include "app/common/theme_typography.h"

namespace Vesk {

void CopyThemeTypography(const Lumora::TMarkdownTheme& source, Lumora::TMarkdownTheme& target) {
    target.SetBaseFont(source.BaseFont());
    target.SetCodeFont(source.CodeFont());
    target.SetMathFont(source.MathFont());
    target.SetBlockSpacing(source.BlockSpacing());
    // Levels count from 1, so the last one is HeadingLevelCount itself.
    for (int level = 1; level <= Lumora::TMarkdownTheme::HeadingLevelCount; ++level) {
        target.SetHeadingFont(level, source.GetHeadingFont(level));
        target.SetHeadingSpacingAbove(level, source.GetHeadingSpacingAbove(level));
        target.SetHeadingSpacingBelow(level, source.GetHeadingSpacingBelow(level));
    }
}

} // namespace Vesk
