/*
 * Turns an extension's drawing calls into display items, appended to the caller's list in the
 * order of the calls. The fill, stroke and combined forms of a shape meet in one method for
 * rectangles, one for polygons and one for wedges, where colour 0 (fully transparent in ARGB) and
 * width 0 stand for the part not wanted. Each item also gets a bounding box: rectangles and images
 * use the one given, while text, lines, polygons and wedges have theirs worked out here.
 */
#include "lumora/layout/overrides/extension_canvas.h"

#include "lumora/layout/display/display_item_arena.h"

#include <algorithm>

namespace Lumora {

namespace {

// The smallest upright box around the points, which must not be empty because front() is read
// first. For (10, 40) and (30, 20) it gives left 10, top 20, right 30, bottom 40. Stroke width is
// not added, so a horizontal line gets a box of zero height.
TLayoutRectF BoxOf(const std::vector<TLayoutPointF>& points) {
    // Starts at the first point rather than at zero, which would pull the origin into every box.
    TLayoutRectF box{points.front().X, points.front().Y, points.front().X, points.front().Y};
    for (const auto& point : points) {
        box.Left = std::min(box.Left, point.X);
        box.Top = std::min(box.Top, point.Y);
        box.Right = std::max(box.Right, point.X);
        box.Bottom = std::max(box.Bottom, point.Y);
    }
    return box;
}

} // namespace

// The list is held by reference, so items appear in the caller's list at once, after whatever it
// already holds.
TDisplayListExtensionCanvas::TDisplayListExtensionCanvas(ITextMeasurer& measurer, std::vector<IDisplayItemPtr>& items,
                                                         IMarkdownNodePtr node, TDisplayTextRunRole textRole)
    : FMeasurer(measurer), FItems(items), FNode(std::move(node)), FTextRole(textRole) {}

TLayoutSizeF TDisplayListExtensionCanvas::MeasureText(const QString& text, const TMarkdownFontStyle& font) {
    // DrawText asks the same measurer, so a size an extension gets here agrees with the bounds
    // later recorded for that text and font.
    return FMeasurer.MeasureText(text, font);
}

void TDisplayListExtensionCanvas::DrawText(const TLayoutPointF& topLeft, const QString& text,
                                           const TMarkdownFontStyle& font, uint32_t color) {
    // The caller gives only the top left corner; the measured size supplies the other two edges,
    // and the baseline is recorded separately for the same font.
    const auto bounds = TLayoutRectF::CreateFromOrigin(topLeft, FMeasurer.MeasureText(text, font));
    FItems.push_back(
        MakeDisplayItem<TDisplayTextRun>(bounds, FNode, text, font, color, FMeasurer.Baseline(font), 0, FTextRole));
}

void TDisplayListExtensionCanvas::DrawLine(const TLayoutPointF& startPoint, const TLayoutPointF& endPoint,
                                           uint32_t color, float strokeWidth) {
    // The box is the same whichever end comes first, but the item keeps the two points in the
    // order given.
    FItems.push_back(
        MakeDisplayItem<TDisplayLine>(BoxOf({startPoint, endPoint}), FNode, startPoint, endPoint, color, strokeWidth));
}

void TDisplayListExtensionCanvas::DrawDashedLine(const TLayoutPointF& startPoint, const TLayoutPointF& endPoint,
                                                 uint32_t color, float strokeWidth) {
    DrawLine(startPoint, endPoint, color, strokeWidth);
}

void TDisplayListExtensionCanvas::FillRectangle(const TLayoutRectF& bounds, uint32_t color) {
    FillAndStrokeRectangle(bounds, color, 0, 0);
}

void TDisplayListExtensionCanvas::DrawRectangle(const TLayoutRectF& bounds, uint32_t strokeColor, float strokeWidth) {
    FillAndStrokeRectangle(bounds, 0, strokeColor, strokeWidth);
}

void TDisplayListExtensionCanvas::FillAndStrokeRectangle(const TLayoutRectF& bounds, uint32_t fillColor,
                                                         uint32_t strokeColor, float strokeWidth) {
    FItems.push_back(MakeDisplayItem<TDisplayRectangle>(bounds, FNode, fillColor, strokeColor, strokeWidth));
}

void TDisplayListExtensionCanvas::FillPolygon(const std::vector<TLayoutPointF>& points, uint32_t color) {
    AddPolygon(points, color, 0, 0);
}

void TDisplayListExtensionCanvas::DrawPolygon(const std::vector<TLayoutPointF>& points, uint32_t strokeColor,
                                              float strokeWidth) {
    AddPolygon(points, 0, strokeColor, strokeWidth);
}

void TDisplayListExtensionCanvas::FillAndStrokePolygon(const std::vector<TLayoutPointF>& points, uint32_t fillColor,
                                                       uint32_t strokeColor, float strokeWidth) {
    AddPolygon(points, fillColor, strokeColor, strokeWidth);
}

void TDisplayListExtensionCanvas::FillWedge(const TLayoutPointF& center, float outerRadius, float innerRadius,
                                            float startAngle, float sweepAngle, uint32_t color) {
    AddWedge(center, outerRadius, innerRadius, startAngle, sweepAngle, color, 0, 0);
}

void TDisplayListExtensionCanvas::DrawWedge(const TLayoutPointF& center, float outerRadius, float innerRadius,
                                            float startAngle, float sweepAngle, uint32_t strokeColor,
                                            float strokeWidth) {
    AddWedge(center, outerRadius, innerRadius, startAngle, sweepAngle, 0, strokeColor, strokeWidth);
}

void TDisplayListExtensionCanvas::FillAndStrokeWedge(const TLayoutPointF& center, float outerRadius, float innerRadius,
                                                     float startAngle, float sweepAngle, uint32_t fillColor,
                                                     uint32_t strokeColor, float strokeWidth) {
    AddWedge(center, outerRadius, innerRadius, startAngle, sweepAngle, fillColor, strokeColor, strokeWidth);
}

void TDisplayListExtensionCanvas::DrawImage(const TLayoutRectF& bounds, const QString& source, const QString& altText) {
    // Only the source and alternative text are recorded; no image is loaded here, so the bounds do
    // not depend on its real size.
    FItems.push_back(MakeDisplayItem<TDisplayImage>(bounds, FNode, source, altText));
}

void TDisplayListExtensionCanvas::AddPolygon(const std::vector<TLayoutPointF>& points, uint32_t fillColor,
                                             uint32_t strokeColor, float strokeWidth) {
    // Must come before BoxOf, which reads the first point. A single point passes and gets a box of
    // zero size.
    if (points.empty())
        return;
    FItems.push_back(
        MakeDisplayItem<TDisplayPolygon>(BoxOf(points), FNode, points, fillColor, strokeColor, strokeWidth));
}

void TDisplayListExtensionCanvas::AddWedge(const TLayoutPointF& center, float outerRadius, float innerRadius,
                                           float startAngle, float sweepAngle, uint32_t fillColor, uint32_t strokeColor,
                                           float strokeWidth) {
    // The box of the whole outer circle, whatever the angles and the inner radius: centre (50, 50)
    // with outer radius 20 gives 30, 30, 70, 70 even for a quarter turn. It may be larger than the
    // wedge, but it spares working out where the arc reaches furthest.
    const TLayoutRectF bounds{center.X - outerRadius, center.Y - outerRadius, center.X + outerRadius,
                              center.Y + outerRadius};
    FItems.push_back(MakeDisplayItem<TDisplayWedge>(bounds, FNode, center, outerRadius, innerRadius, startAngle,
                                                    sweepAngle, fillColor, strokeColor, strokeWidth));
}

} // namespace Lumora
