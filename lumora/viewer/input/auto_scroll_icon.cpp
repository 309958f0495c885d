/*
 * Draws the marker as a full-circle wedge with an outline and two triangles, all sized by the
 * scale around the given center.
 */
#include "lumora/viewer/input/auto_scroll_icon.h"

namespace Lumora {

void PaintAutoScrollOrigin(IPainter& painter, const TLayoutPointF& center, uint32_t backgroundColor, uint32_t textColor,
                           float scale) {
    const float s = scale;
    const float cx = center.X;
    const float cy = center.Y;
    // The colour's own alpha is masked off and replaced: 208 of 255 for the disc, 144 for the
    // lines and triangles.
    const uint32_t fill = (backgroundColor & 0x00FFFFFFu) | (208u << 24);
    const uint32_t line = (textColor & 0x00FFFFFFu) | (144u << 24);
    painter.FillWedge(center, 14 * s, 0, 0, 360, fill);
    painter.DrawWedge(center, 14 * s, 0, 0, 360, line, s);
    painter.FillPolygon({{cx, cy - 9 * s}, {cx - 5 * s, cy - 3 * s}, {cx + 5 * s, cy - 3 * s}}, line);
    painter.FillPolygon({{cx, cy + 9 * s}, {cx - 5 * s, cy + 3 * s}, {cx + 5 * s, cy + 3 * s}}, line);
}

} // namespace Lumora
