#pragma once

#include "lumora/graphics/svg/image_svg_xml.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace Lumora {

// Readers of SVG attribute values. Units are not converted: "10mm" reads as 10, "50%" as 50.
class TSvgValues {
public:
    TSvgValues() = delete;

    // A number with an optional unit suffix (px, pt, pc, mm, cm, in or %), the suffix dropped.
    static bool ParseLength(QStringView text, float& value);
    // A trailing "%" divides by 100.
    static bool ParseNumberOrPercent(QStringView text, float& value);
    // "#rgb", "#rrggbb", "rgb(r, g, b)" or one of the basic colour names; always opaque ARGB.
    static bool ParseColor(QStringView text, uint32_t& color);
    // The id inside "url(#id)", quotes allowed; false for anything else or an empty id.
    static bool ParseUrlReference(QStringView text, QString& id);
    // The property in the element's style attribute, else the attribute of that name: style wins.
    static bool PresentationValue(const TSvgXmlElement& element, QLatin1String name, QString& value);
    // The colour's alpha multiplied by the opacity clamped to 0..1.
    static uint32_t ApplyOpacity(uint32_t color, float opacity);
    // The first usable family of a font-family list, generic names mapped to installed families.
    static QString ResolveFontFamily(QStringView families);
    // Every number of a list, as far as numbers can be read.
    static std::vector<float> NumberList(QStringView text);
};

} // namespace Lumora
