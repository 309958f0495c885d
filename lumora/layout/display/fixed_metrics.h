#pragma once

#include "lumora/layout/display/painter.h"

#include <cstdint>

namespace Lumora {

// A font-independent measurer for tests, so that expected positions are exact: every UTF-16 unit advances
// 0.5 x size, a line is 1.25 x size high and the baseline lies 1.0 x size below its top
// (16 px: 8 per character, line 20, baseline 16).
class TFixedMetricsMeasurer : public virtual ITextMeasurer {
public:
    TLayoutSizeF MeasureText(const QString& text, const TMarkdownFontStyle& font) override;
    float LineHeight(const TMarkdownFontStyle& font) override;
    float Baseline(const TMarkdownFontStyle& font) override;

    // How often MeasureText was called and how many UTF-16 units it was given in all, for tests that check
    // work grows linearly (a real measurer shapes every unit it is given).
    int MeasureTextCount() const { return FMeasureTextCount; }
    int64_t MeasuredUnits() const { return FMeasuredUnits; }

private:
    int FMeasureTextCount = 0;
    int64_t FMeasuredUnits = 0;
};

} // namespace Lumora
