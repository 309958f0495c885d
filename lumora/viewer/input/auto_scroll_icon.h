#pragma once

#include "lumora/layout/display/layout_geometry.h"
#include "lumora/layout/display/painter.h"

#include <cstdint>

namespace Lumora {

// The origin marker of auto-scrolling: a translucent disc with an up and a down triangle.
void PaintAutoScrollOrigin(IPainter& painter, const TLayoutPointF& center, uint32_t backgroundColor, uint32_t textColor,
                           float scale);

} // namespace Lumora
