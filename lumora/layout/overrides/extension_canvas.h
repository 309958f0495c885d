#pragma once

#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/painter.h"
#include "lumora/layout/overrides/block_overrides.h"

#include <vector>

namespace Lumora {

// Records an extension's drawing as display items appended to a list it does not own. Positions are kept
// unchanged (no translation); clipping is not part of the display list, so the state operations do nothing.
// Every item carries Node; text runs get TextRole. Measurer and items must outlive the canvas.
class TDisplayListExtensionCanvas final : public IExtensionCanvas {
public:
    TDisplayListExtensionCanvas(ITextMeasurer& measurer, std::vector<IDisplayItemPtr>& items, IMarkdownNodePtr node,
                                TDisplayTextRunRole textRole);

    TLayoutSizeF MeasureText(const QString& text, const TMarkdownFontStyle& font) override;
    void DrawText(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font,
                  uint32_t color) override;
    void DrawLine(const TLayoutPointF& startPoint, const TLayoutPointF& endPoint, uint32_t color,
                  float strokeWidth) override;
    // Recorded as a solid line: display items have no dash style.
    void DrawDashedLine(const TLayoutPointF& startPoint, const TLayoutPointF& endPoint, uint32_t color,
                        float strokeWidth) override;
    void FillRectangle(const TLayoutRectF& bounds, uint32_t color) override;
    void DrawRectangle(const TLayoutRectF& bounds, uint32_t strokeColor, float strokeWidth) override;
    void FillAndStrokeRectangle(const TLayoutRectF& bounds, uint32_t fillColor, uint32_t strokeColor,
                                float strokeWidth) override;
    // An empty point list adds nothing.
    void FillPolygon(const std::vector<TLayoutPointF>& points, uint32_t color) override;
    void DrawPolygon(const std::vector<TLayoutPointF>& points, uint32_t strokeColor, float strokeWidth) override;
    void FillAndStrokePolygon(const std::vector<TLayoutPointF>& points, uint32_t fillColor, uint32_t strokeColor,
                              float strokeWidth) override;
    void FillWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                   float sweepAngle, uint32_t color) override;
    void DrawWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                   float sweepAngle, uint32_t strokeColor, float strokeWidth) override;
    void FillAndStrokeWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                            float sweepAngle, uint32_t fillColor, uint32_t strokeColor, float strokeWidth) override;
    void DrawImage(const TLayoutRectF& bounds, const QString& source, const QString& altText) override;
    void SaveState() override {}
    void SetClip(const TLayoutRectF&) override {}
    void RestoreState() override {}

private:
    void AddPolygon(const std::vector<TLayoutPointF>& points, uint32_t fillColor, uint32_t strokeColor,
                    float strokeWidth);
    void AddWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle, float sweepAngle,
                  uint32_t fillColor, uint32_t strokeColor, float strokeWidth);

    ITextMeasurer& FMeasurer;
    std::vector<IDisplayItemPtr>& FItems;
    IMarkdownNodePtr FNode;
    TDisplayTextRunRole FTextRole;
};

} // namespace Lumora
