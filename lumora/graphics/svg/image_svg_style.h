#pragma once

#include "lumora/graphics/raster/rasterizer.h"
#include "lumora/graphics/svg/image_svg_xml.h"
#include "lumora/layout/display/layout_geometry.h"

#include <QString>
#include <QStringView>
#include <cstdint>

namespace Lumora {

// Maps (x, y) to (A·x + C·y + E, B·x + D·y + F).
struct TSvgMatrix {
    float A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;

    static TSvgMatrix Identity() { return {}; }
    static TSvgMatrix Translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static TSvgMatrix Scaling(float x, float y) { return {x, 0, 0, y, 0, 0}; }
    static TSvgMatrix Rotation(float degrees);
    static TSvgMatrix SkewX(float degrees);
    static TSvgMatrix SkewY(float degrees);
    // A transform list; the rightmost transform applies first. Unknown or unreadable transforms count as
    // the identity.
    static TSvgMatrix Parse(QStringView text);

    // Applies this matrix first and then the other.
    TSvgMatrix Multiply(const TSvgMatrix& other) const;
    TLayoutPointF Apply(const TLayoutPointF& point) const;
    float AverageScale() const;
    bool operator==(const TSvgMatrix&) const = default;
};

// The inherited drawing properties of an element.
struct TSvgStyle {
    uint32_t FillColor = 0xFF000000u; // ARGB
    QString FillPaintId;              // a gradient or pattern; empty for the colour
    bool HasFill = true;
    uint32_t StrokeColor = 0xFF000000u;
    QString StrokePaintId;
    bool HasStroke = false;
    float StrokeWidth = 1;
    TMarkdownFillRule FillRule = TMarkdownFillRule::NonZero;
    float Opacity = 1; // accumulated group opacity
    float FillOpacity = 1;
    float StrokeOpacity = 1;
    bool RoundCaps = false;
    bool RoundJoins = false;
    QString FontFamily;
    float FontSize = 16;
    bool Bold = false;
    bool Italic = false;
    QString Anchor;

    static TSvgStyle Initial() { return {}; }
    // The parent's style with the element's own properties applied; style properties win over attributes.
    // Throws ESvgUnsupported for a fill or stroke it cannot paint.
    static TSvgStyle Read(const TSvgXmlElement& element, const TSvgStyle& parent);
};

} // namespace Lumora
