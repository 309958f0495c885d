#pragma once

// What the fuzz targets of drawn extensions share: their input (a width, flags and the text of a block) and
// their check that no drawn coordinate, angle or bound is NaN or infinite.
#include "lumora/layout/display/display_list.h"

#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace LumoraFuzz {

struct TDrawnInput {
    float Width = 0;
    uint8_t Flags = 0;
    QString Literal;
};

// The first two bytes give the width, 0 to 2047.75 px in quarters (zero, narrow and fractional widths all
// occur), the third the flags; the rest is the text as UTF-8. False for fewer than three bytes.
inline bool ReadDrawnInput(const uint8_t* data, size_t size, TDrawnInput& input) {
    if (size < 3)
        return false;
    input.Width = static_cast<float>((data[0] | (data[1] << 8)) & 0x1FFF) / 4.0f;
    input.Flags = data[2];
    input.Literal = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
    return true;
}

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
