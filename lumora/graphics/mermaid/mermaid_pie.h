#pragma once

#include "lumora/graphics/mermaid/mermaid_layout.h"

namespace Lumora {

// Draws a pie diagram: the title on top, the legend at the right, the slices centred in what is left, each
// slice of at least 18 degrees labelled with its share.
class TMermaidPieBuilder final : public TMermaidBuilderBase {
public:
    TMermaidPieBuilder(const IMermaidPie& model, const TLayoutRectF& bounds, const TMarkdownTheme& theme,
                       ITextMeasurer& measurer, IExtensionCanvas& canvas);

    // Three quarters of the width.
    static float PreferredHeightForWidth(float availableWidth);

    void Build() override;
    float ContentHeight() const override { return FContentHeight; }

private:
    void DrawTitle();
    void DrawLegend();
    void DrawSlices();
    // The value a slice counts with: negative values and NaN as 0.
    double SliceValue(int index) const;

    const IMermaidPie& FModel;
    float FLeft;
    float FTop;
    float FRight;
    float FBottom;
    float FContentHeight;
};

} // namespace Lumora
