#pragma once

#include "lumora/layout/display/painter.h"

namespace Lumora {

// A font-independent measurer for tests, so that expected positions are exact: every UTF-16 unit advances
// 0.5 x size, a line is 1.25 x size high and the baseline lies 1.0 x size below its top
// (16 px: 8 per character, line 20, baseline 16).
class TFixedMetricsMeasurer : public virtual ITextMeasurer {
public:
    TLayoutSizeF MeasureText(const QString& text, const TMarkdownFontStyle& font) override;
    float LineHeight(const TMarkdownFontStyle& font) override;
    float Baseline(const TMarkdownFontStyle& font) override;

    // How often MeasureText was called, for tests that check work grows linearly.
    int MeasureTextCount() const { return FMeasureTextCount; }

private:
    int FMeasureTextCount = 0;
};

} // namespace Lumora
