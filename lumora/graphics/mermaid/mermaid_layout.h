#pragma once

#include "lumora/graphics/mermaid/mermaid_model.h"
#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/layout_geometry.h"
#include "lumora/layout/display/painter.h"
#include "lumora/layout/overrides/block_overrides.h"
#include "lumora/layout/theme/theme.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace Lumora {

// Draws diagram models through an extension canvas, measuring with a text measurer; keeps no state. Diagrams
// keep their natural size: narrower than the bounds they are centred, wider they run past the right edge.
class TMermaidLayouter {
public:
    TMermaidLayouter() = delete;

    // Draws the diagram of the model's kind into bounds.
    static void Draw(const IMermaidModel& model, const TLayoutRectF& bounds, const TMarkdownTheme& theme,
                     ITextMeasurer& measurer, IExtensionCanvas& canvas);
    // The height the diagram takes at that width (drawn once into a throw-away list).
    static float PreferredHeight(const IMermaidModel& model, float availableWidth, const TMarkdownTheme& theme,
                                 ITextMeasurer& measurer);
    // Draws with the top-left corner at topLeft in the available width and returns the height it took: the
    // drawing of Draw into bounds of PreferredHeight, with the diagram laid out once for both.
    static float Layout(const IMermaidModel& model, const TLayoutPointF& topLeft, float availableWidth,
                        const TMarkdownTheme& theme, ITextMeasurer& measurer, IExtensionCanvas& canvas);
    // The drawing as display items for node, in drawing order; text runs get the Text role.
    static std::vector<IDisplayItemPtr> BuildDisplayItems(const IMermaidModel& model, const TLayoutRectF& bounds,
                                                          const TMarkdownTheme& theme, ITextMeasurer& measurer,
                                                          const IMarkdownNodePtr& node);
};

// What the builders of the three diagram kinds share: theme, measurer, canvas and the drawing primitives.
// A builder lives for one drawing.
class TMermaidBuilderBase {
public:
    TMermaidBuilderBase(const TMarkdownTheme& theme, ITextMeasurer& measurer, IExtensionCanvas& canvas)
        : FTheme(theme), FMeasurer(measurer), FCanvas(canvas) {}
    virtual ~TMermaidBuilderBase() = default;
    TMermaidBuilderBase(const TMermaidBuilderBase&) = delete;
    TMermaidBuilderBase& operator=(const TMermaidBuilderBase&) = delete;

    virtual void Build() = 0;
    // The height the drawing takes, margins included.
    virtual float ContentHeight() const = 0;

    // The font of flowchart and sequence-diagram texts: the theme's base family, 13, regular.
    static TMarkdownFontStyle DiagramFont(const TMarkdownTheme& theme);

protected:
    TLayoutSizeF MeasureText(const QString& text, const TMarkdownFontStyle& font);
    void FillAndStrokeRectangle(const TLayoutRectF& bounds, uint32_t fillColor, uint32_t strokeColor,
                                float strokeWidth);
    void FillPolygon(const std::vector<TLayoutPointF>& points, uint32_t color);
    void FillAndStrokePolygon(const std::vector<TLayoutPointF>& points, uint32_t fillColor, uint32_t strokeColor,
                              float strokeWidth);
    void FillAndStrokeCircle(const TLayoutPointF& center, float radius, uint32_t fillColor, uint32_t strokeColor,
                             float strokeWidth);
    void DrawSolidLine(const TLayoutPointF& from, const TLayoutPointF& to, uint32_t color, float strokeWidth);
    // Dashes of 7 with gaps of 4 from `from`, each a solid line (the display list has no dash style).
    void DrawDashedLine(const TLayoutPointF& from, const TLayoutPointF& to, uint32_t color, float strokeWidth);
    void DrawLine(const TLayoutPointF& from, const TLayoutPointF& to, uint32_t color, float strokeWidth, bool dashed);
    // Empty texts are skipped.
    void DrawText(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font, uint32_t color);
    void DrawCentredText(float centreX, float top, const QString& text, const TMarkdownFontStyle& font, uint32_t color);

    const TMarkdownTheme& FTheme;
    ITextMeasurer& FMeasurer;
    IExtensionCanvas& FCanvas;
};

} // namespace Lumora
