#pragma once

#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/layout_geometry.h"
#include "lumora/layout/display/painter.h"

#include <cstdint>
#include <vector>

namespace Lumora {

// Colours of the task-list checkbox; fixed, not themed.
constexpr uint32_t CheckboxBorderColor = 0xFF8C959F;
constexpr uint32_t CheckboxCheckColor = 0xFF1F883D;

class TMarkdownDisplayListRenderer {
public:
    // Paints the items that overlap the viewport vertically, clipped to it, over the background (when its
    // alpha is not 0). A null list paints only the background. The painter's state is restored when painting
    // raises; the error then propagates.
    static void Render(const IMarkdownDisplayListPtr& displayList, IPainter& painter, const TLayoutRectF& viewport,
                       uint32_t backgroundColor);

    // The check mark inside a checkbox's box: a stroke of width W/8 through three points with round ends,
    // as one closed outline of 20 points.
    static std::vector<TLayoutPointF> CheckMarkPolygon(const TLayoutRectF& box);
};

} // namespace Lumora
