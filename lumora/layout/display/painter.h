#pragma once

#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/layout_geometry.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace Lumora {

// Layout measures through this and never touches a device. Results must be deterministic for a given text
// and font during one layout; implementations may cache, so the operations are not const.
class ITextMeasurer : public virtual IInterface {
public:
    // Width is the advance of the whole text (pieces may be added up); the empty string is 0 wide.
    // Height matters only for boxes of drawn text.
    virtual TLayoutSizeF MeasureText(const QString& text, const TMarkdownFontStyle& font) = 0;
    // From the top of one line to the top of the next.
    virtual float LineHeight(const TMarkdownFontStyle& font) = 0;
    // From the top of a line to its baseline (the ascent).
    virtual float Baseline(const TMarkdownFontStyle& font) = 0;
};

using ITextMeasurerPtr = std::shared_ptr<ITextMeasurer>;

// Colours are ARGB; a painter draws nothing for an alpha of 0. Coordinates are layout units; mapping them to
// device pixels is the painter's business. An operation may raise (RestoreState without a matching
// SaveState, for one); the renderer then passes the error on with every SaveState it made restored.
class IPainter : public virtual ITextMeasurer {
public:
    // TopLeft is the top-left corner of the line box, so the baseline lies at TopLeft.Y + Baseline(font).
    virtual void DrawTextRun(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font,
                             uint32_t color) = 0;
    virtual void FillRect(const TLayoutRectF& bounds, uint32_t color) = 0;
    virtual void DrawRect(const TLayoutRectF& bounds, uint32_t color, float strokeWidth) = 0;
    virtual void DrawLine(const TLayoutPointF& startPoint, const TLayoutPointF& endPoint, uint32_t color,
                          float strokeWidth) = 0;
    // Stretches the picture known under source into bounds; a source rectangle without positive width or
    // height means the whole picture. Draws a placeholder when no picture is available.
    virtual void DrawImage(const TLayoutRectF& bounds, const QString& source, const TLayoutRectF& sourceRect) = 0;
    // Angles in degrees, 0 along +X, positive towards +Y; inner radius 0 is a pie slice, sweep 360 a full ring.
    virtual void FillWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                           float sweepAngle, uint32_t color) = 0;
    virtual void DrawWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                           float sweepAngle, uint32_t color, float strokeWidth) = 0;
    virtual void FillPolygon(const std::vector<TLayoutPointF>& points, uint32_t color) = 0;
    virtual void DrawPolygon(const std::vector<TLayoutPointF>& points, uint32_t color, float strokeWidth) = 0;
    // Pushes the current clip.
    virtual void SaveState() = 0;
    // Restricts drawing to bounds within the current clip.
    virtual void SetClip(const TLayoutRectF& bounds) = 0;
    // Pops to the clip of the matching SaveState.
    virtual void RestoreState() = 0;
};

using IPainterPtr = std::shared_ptr<IPainter>;

} // namespace Lumora
