#pragma once

// What the fuzz targets of drawn extensions check: no drawn coordinate, angle or bound is NaN or infinite.
#include "lumora/layout/display/display_list.h"

#include <cmath>
#include <vector>

namespace LumoraFuzz {

inline void CheckFinite(float value) {
    if (!std::isfinite(value))
        __builtin_trap();
}

inline void CheckFinite(const Lumora::TLayoutPointF& point) {
    CheckFinite(point.X);
    CheckFinite(point.Y);
}

inline void CheckFiniteItems(const std::vector<Lumora::IDisplayItemPtr>& items) {
    using namespace Lumora;
    for (const IDisplayItemPtr& item : items) {
        const TLayoutRectF bounds = item->Bounds();
        CheckFinite({bounds.Left, bounds.Top});
        CheckFinite({bounds.Right, bounds.Bottom});
        if (const auto line = std::dynamic_pointer_cast<IDisplayLine>(item)) {
            CheckFinite(line->StartPoint());
            CheckFinite(line->EndPoint());
        } else if (const auto polygon = std::dynamic_pointer_cast<IDisplayPolygon>(item)) {
            for (int i = 0; i < polygon->PointCount(); ++i)
                CheckFinite(polygon->Point(i));
        } else if (const auto wedge = std::dynamic_pointer_cast<IDisplayWedge>(item)) {
            CheckFinite(wedge->Center());
            CheckFinite(wedge->SweepAngle());
            CheckFinite(wedge->StartAngle());
        }
    }
}

} // namespace LumoraFuzz
