/*
 * Picks a builder by the model's diagram kind, runs it once against a canvas and gives the
 * builders their shared drawing primitives. Draw works in bounds the caller has fixed, while
 * Layout derives them from a corner and a width and then asks the same builder for the height.
 * PreferredHeight and BuildDisplayItems set up a display-list canvas over a local vector: the
 * first keeps only the height, the second returns the items. The primitives pass shapes on to the
 * canvas, except that a dashed line is cut into solid pieces and a circle is drawn as a full
 * wedge.
 */
#include "lumora/graphics/mermaid/mermaid_layout.h"

#include "lumora/graphics/chart/chart_layout.h"
#include "lumora/graphics/mermaid/mermaid_flowchart.h"
#include "lumora/graphics/mermaid/mermaid_pie.h"
#include "lumora/graphics/mermaid/mermaid_sequence.h"
#include "lumora/layout/overrides/extension_canvas.h"

#include <cmath>
#include <memory>

namespace Lumora {

namespace {

// One period is 7 + 4 = 11 units, so a line of length 25 gets dashes at 0 to 7, 11 to 18 and 22 to
// 25.
constexpr float DashLength = 7;
constexpr float DashGap = 4;

// The builder base holds theme, measurer and canvas by reference, so these must outlive the
// returned builder.
std::unique_ptr<TMermaidBuilderBase> CreateBuilder(const IMermaidModel& model, const TLayoutRectF& bounds,
                                                   const TMarkdownTheme& theme, ITextMeasurer& measurer,
                                                   IExtensionCanvas& canvas) {
    switch (model.GetDiagramKind()) {
    case TMermaidDiagramKind::Sequence:
        return std::make_unique<TMermaidSequenceBuilder>(model, bounds, theme, measurer, canvas);
    case TMermaidDiagramKind::Pie:
        return std::make_unique<TMermaidPieBuilder>(model, bounds, theme, measurer, canvas);
    // Flowcharts come here, and so would a new kind that has no case of its own yet.
    default:
        return std::make_unique<TMermaidFlowchartBuilder>(model, bounds, theme, measurer, canvas);
    }
}

// Flowcharts and sequence diagrams get a square to grow in (their height follows from their content), pies
// the height that suits their width.
TLayoutRectF LayoutBounds(const IMermaidModel& model, const TLayoutPointF& topLeft, float availableWidth) {
    const float height = model.GetDiagramKind() == TMermaidDiagramKind::Pie
                             ? TMermaidPieBuilder::PreferredHeightForWidth(availableWidth)
                             : availableWidth;
    // Right and bottom are coordinates, not sizes: a flowchart at (10, 20) with a width of 300
    // gets 10, 20, 310, 320.
    return {topLeft.X, topLeft.Y, topLeft.X + availableWidth, topLeft.Y + height};
}

} // namespace

void TMermaidLayouter::Draw(const IMermaidModel& model, const TLayoutRectF& bounds, const TMarkdownTheme& theme,
                            ITextMeasurer& measurer, IExtensionCanvas& canvas) {
    // The builder is a temporary of this statement and is destroyed as soon as Build has returned.
    CreateBuilder(model, bounds, theme, measurer, canvas)->Build();
}

float TMermaidLayouter::PreferredHeight(const IMermaidModel& model, float availableWidth, const TMarkdownTheme& theme,
                                        ITextMeasurer& measurer) {
    std::vector<IDisplayItemPtr> items;
    // The items are dropped on return, so no node is given for them.
    TDisplayListExtensionCanvas canvas(measurer, items, nullptr, TDisplayTextRunRole::Text);
    // Goes through the same Layout as a real drawing, so measured and drawn height come from the
    // same builder code. The price is a complete drawing per call, which matters to callers that
    // ask often.
    return Layout(model, {0, 0}, availableWidth, theme, measurer, canvas);
}

float TMermaidLayouter::Layout(const IMermaidModel& model, const TLayoutPointF& topLeft, float availableWidth,
                               const TMarkdownTheme& theme, ITextMeasurer& measurer, IExtensionCanvas& canvas) {
    const std::unique_ptr<TMermaidBuilderBase> builder =
        CreateBuilder(model, LayoutBounds(model, topLeft, availableWidth), theme, measurer, canvas);
    builder->Build();
    // Asked after Build and on the same builder, so that the height belongs to the drawing just
    // made.
    return builder->ContentHeight();
}

std::vector<IDisplayItemPtr> TMermaidLayouter::BuildDisplayItems(const IMermaidModel& model, const TLayoutRectF& bounds,
                                                                 const TMarkdownTheme& theme, ITextMeasurer& measurer,
                                                                 const IMarkdownNodePtr& node) {
    std::vector<IDisplayItemPtr> items;
    TDisplayListExtensionCanvas canvas(measurer, items, node, TDisplayTextRunRole::Text);
    // The canvas was given the local vector, so whatever Draw emits ends up in items.
    Draw(model, bounds, theme, measurer, canvas);
    return items;
}

// Static, so the font can be had without making a builder.
TMarkdownFontStyle TMermaidBuilderBase::DiagramFont(const TMarkdownTheme& theme) {
    return TMarkdownFontStyle::Create(theme.BaseFont().FamilyName, 13, false, false);
}

TLayoutSizeF TMermaidBuilderBase::MeasureText(const QString& text, const TMarkdownFontStyle& font) {
    return FMeasurer.MeasureText(text, font);
}

void TMermaidBuilderBase::FillAndStrokeRectangle(const TLayoutRectF& bounds, uint32_t fillColor, uint32_t strokeColor,
                                                 float strokeWidth) {
    FCanvas.FillAndStrokeRectangle(bounds, fillColor, strokeColor, strokeWidth);
}

void TMermaidBuilderBase::FillPolygon(const std::vector<TLayoutPointF>& points, uint32_t color) {
    FCanvas.FillPolygon(points, color);
}

void TMermaidBuilderBase::FillAndStrokePolygon(const std::vector<TLayoutPointF>& points, uint32_t fillColor,
                                               uint32_t strokeColor, float strokeWidth) {
    FCanvas.FillAndStrokePolygon(points, fillColor, strokeColor, strokeWidth);
}

void TMermaidBuilderBase::FillAndStrokeCircle(const TLayoutPointF& center, float radius, uint32_t fillColor,
                                              uint32_t strokeColor, float strokeWidth) {
    // The sweep of 360 degrees closes the wedge into a circle.
    FCanvas.FillAndStrokeWedge(center, radius, 0, 0, 360, fillColor, strokeColor, strokeWidth);
}

void TMermaidBuilderBase::DrawSolidLine(const TLayoutPointF& from, const TLayoutPointF& to, uint32_t color,
                                        float strokeWidth) {
    FCanvas.DrawLine(from, to, color, strokeWidth);
}

void TMermaidBuilderBase::DrawDashedLine(const TLayoutPointF& from, const TLayoutPointF& to, uint32_t color,
                                         float strokeWidth) {
    // Widening one operand first makes the whole subtraction run in double, which keeps float
    // rounding out of the length and the dash positions.
    const double dx = double(to.X) - from.X;
    const double dy = double(to.Y) - from.Y;
    const double length = std::hypot(dx, dy);
    // Written as a negation so that a NaN length is turned away too. A zero length has to stop
    // here because the lambda below divides by it.
    if (!(length > 0))
        return;
    // Here t is a distance from the start, not a fraction: on a line from (0, 0) to (30, 40),
    // whose length is 50, t = 25 gives (15, 20).
    const auto at = [&](double t) {
        return TLayoutPointF{static_cast<float>(from.X + dx * t / length),
                             static_cast<float>(from.Y + dy * t / length)};
    };
    // The minimum cuts the last dash at the end point: length 13 gives 0 to 7 and 11 to 13. Length
    // 10 ends inside a gap and gets one dash only.
    for (double t = 0; t < length; t += DashLength + DashGap)
        FCanvas.DrawLine(at(t), at(std::min(t + DashLength, length)), color, strokeWidth);
}

void TMermaidBuilderBase::DrawLine(const TLayoutPointF& from, const TLayoutPointF& to, uint32_t color,
                                   float strokeWidth, bool dashed) {
    if (dashed)
        DrawDashedLine(from, to, color, strokeWidth);
    else
        DrawSolidLine(from, to, color, strokeWidth);
}

void TMermaidBuilderBase::DrawText(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font,
                                   uint32_t color) {
    DrawCanvasText(FCanvas, topLeft, text, font, color);
}

void TMermaidBuilderBase::DrawCentredText(float centreX, float top, const QString& text, const TMarkdownFontStyle& font,
                                          uint32_t color) {
    // The measurer goes along because centring on centreX needs the width of the text.
    DrawCentredCanvasText(FCanvas, FMeasurer, centreX, top, text, font, color);
}

} // namespace Lumora
