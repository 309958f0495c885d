/*
 * Derives text sizes and line metrics from the font size and the number of UTF-16 units alone, and
 * counts the text measuring as it goes.
 */
#include "lumora/layout/display/fixed_metrics.h"

namespace Lumora {

TLayoutSizeF TFixedMetricsMeasurer::MeasureText(const QString& text, const TMarkdownFontStyle& font) {
    ++FMeasureTextCount;
    FMeasuredUnits += text.size();
    return {0.5f * font.Size * static_cast<float>(text.size()), LineHeight(font)};
}

float TFixedMetricsMeasurer::LineHeight(const TMarkdownFontStyle& font) {
    return 1.25f * font.Size;
}

float TFixedMetricsMeasurer::Baseline(const TMarkdownFontStyle& font) {
    return font.Size;
}

} // namespace Lumora
