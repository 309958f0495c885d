/*
 * Interprets the raw text of SVG attributes as lengths, colours, paint ids, font families and
 * number lists. The functions keep no state between calls. A caller first fetches a property's
 * text, from the style attribute or the plain attribute, and then hands it to the reader for the
 * expected type. Most readers report failure through their bool result, so the caller decides
 * whether to keep an inherited value, try another reading or give up.
 */
#include "lumora/graphics/svg/image_svg_values.h"

#include "lumora/core/base/hex_color.h"
#include "lumora/graphics/raster/pixel_raster.h"
#include "lumora/graphics/svg/image_svg_path.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <string>

namespace Lumora {

namespace {

struct TNamedColor {
    const char* Name;
    uint32_t Rgb;
};

// The sixteen basic colours, with the two synonym pairs aqua/cyan and fuchsia/magenta and both spellings
// of grey.
constexpr TNamedColor NamedColors[] = {
    {"black", 0x000000},  {"white", 0xFFFFFF}, {"red", 0xFF0000},    {"lime", 0x00FF00},    {"blue", 0x0000FF},
    {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF},  {"aqua", 0x00FFFF},   {"magenta", 0xFF00FF}, {"fuchsia", 0xFF00FF},
    {"silver", 0xC0C0C0}, {"gray", 0x808080},  {"grey", 0x808080},   {"maroon", 0x800000},  {"green", 0x008000},
    {"navy", 0x000080},   {"olive", 0x808000}, {"purple", 0x800080}, {"teal", 0x008080},
};

// No entry is the ending of another, so the order of the search does not matter.
constexpr const char* LengthSuffixes[] = {"px", "pt", "pc", "mm", "cm", "in", "%"};

bool EndsWithNoCase(QStringView text, QLatin1String suffix) {
    return text.size() >= suffix.size() && SameSvgName(text.right(suffix.size()), suffix);
}

bool StartsWithNoCase(QStringView text, QLatin1String prefix) {
    return text.size() >= prefix.size() && SameSvgName(text.left(prefix.size()), prefix);
}

// Strips one pair of matching quotes. The length test comes first because front() and back() need
// a character, and a lone quote mark is not a pair.
QStringView Unquoted(QStringView text) {
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace

bool TSvgValues::ParseLength(QStringView text, float& value) {
    QStringView number = text.trimmed();
    for (const char* suffix : LengthSuffixes) {
        if (EndsWithNoCase(number, QLatin1String(suffix))) {
            // Trimming again allows a space before the unit: "12 px" becomes "12". At most one
            // suffix is removed.
            number = number.chopped(qsizetype(std::char_traits<char>::length(suffix))).trimmed();
            break;
        }
    }
    return TryParseSvgNumber(number, value);
}

bool TSvgValues::ParseNumberOrPercent(QStringView text, float& value) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.endsWith(u'%')) {
        float percent = 0;
        // Reads into a local first, so the result is assigned only after the division: "25%" gives
        // 0.25.
        if (!TryParseSvgNumber(trimmed.chopped(1), percent))
            return false;
        value = percent / 100;
        return true;
    }
    return TryParseSvgNumber(trimmed, value);
}

bool TSvgValues::ParseColor(QStringView text, uint32_t& color) {
    // Lowering the whole text once makes the prefix test, the hex digits and the colour names
    // independent of case.
    const QString lower = text.trimmed().toString().toLower();
    if (lower.startsWith(u'#'))
        return TryParseHexColor(QStringView(lower).mid(1), false, color);
    if (lower.startsWith(QLatin1String("rgb(")) && lower.endsWith(u')')) {
        // Drops the four characters of "rgb(" and the closing bracket, five in all: "rgb(1,2,3)"
        // leaves "1,2,3".
        const QStringView inside = QStringView(lower).mid(4, lower.size() - 5);
        TSvgNumberReader reader(inside);
        uint32_t rgb = 0;
        for (int i = 0; i < 3; ++i) {
            float channel = 0;
            if (!reader.TryReadNumber(channel))
                return false;
            // Each channel is clamped and pushed in from the right, so red ends up highest: 255,
            // 128, 0 builds 0xFF, 0xFF80 and 0xFF8000. The alpha byte is added only after all
            // three were read.
            rgb = (rgb << 8) | RoundToByte(std::clamp(double(channel), 0.0, 255.0));
        }
        if (!reader.AtEnd())
            return false; // percentages and further values
        color = 0xFF000000u | rgb;
        return true;
    }
    for (const TNamedColor& named : NamedColors) {
        if (lower == QLatin1String(named.Name)) {
            color = 0xFF000000u | named.Rgb;
            return true;
        }
    }
    return false;
}

bool TSvgValues::ParseUrlReference(QStringView text, QString& id) {
    const QStringView trimmed = text.trimmed();
    if (!StartsWithNoCase(trimmed, QLatin1String("url(")) || !trimmed.endsWith(u')'))
        return false;
    // The inner text lies between the four characters of "url(" and the final bracket; "url()"
    // leaves nothing and fails below.
    QStringView inside = trimmed.mid(4, trimmed.size() - 5).trimmed();
    // The "#" may stand inside or outside the quotes: url(#a), url("#a") and url('a') all name "a".
    if (inside.startsWith(u'#'))
        inside = inside.mid(1);
    inside = Unquoted(inside);
    if (inside.startsWith(u'#'))
        inside = inside.mid(1);
    if (inside.isEmpty())
        return false;
    id = inside.toString();
    return true;
}

bool TSvgValues::PresentationValue(const TSvgXmlElement& element, QLatin1String name, QString& value) {
    QString style;
    if (element.TryAttribute(QLatin1String("style"), style)) {
        // The first declaration of the property decides, and pieces without a colon are skipped.
        // Only the first colon separates, so later colons remain part of the value.
        for (const QStringView declaration : QStringView(style).split(u';')) {
            const qsizetype colon = declaration.indexOf(u':');
            if (colon >= 0 && SameSvgName(declaration.left(colon).trimmed(), name)) {
                value = declaration.mid(colon + 1).trimmed().toString();
                return true;
            }
        }
    }
    return element.TryAttribute(name, value);
}

uint32_t TSvgValues::ApplyOpacity(uint32_t color, float opacity) {
    // NaN is turned into 0 before clamping, which would let it through.
    const double factor = std::clamp(std::isnan(opacity) ? 0.0 : double(opacity), 0.0, 1.0);
    // Only the top byte changes; the colour channels are not premultiplied. 0x80FF0000 at opacity
    // 0.5 has its alpha of 128 halved to 64, giving 0x40FF0000.
    return (color & 0x00FFFFFFu) | (uint32_t(RoundToByte(factor * (color >> 24))) << 24);
}

QString TSvgValues::ResolveFontFamily(QStringView families) {
    for (const QStringView entry : families.split(u',')) {
        // The outer trim exposes the quotes, the inner one removes spaces inside them. Empty
        // entries are passed over.
        const QStringView family = Unquoted(entry.trimmed()).trimmed();
        if (family.isEmpty())
            continue;
        if (SameSvgName(family, QLatin1String("sans-serif")))
            return QStringLiteral("Segoe UI");
        if (SameSvgName(family, QLatin1String("serif")))
            return QStringLiteral("Times New Roman");
        if (SameSvgName(family, QLatin1String("monospace")))
            return QStringLiteral("Consolas");
        // The first named family is returned without asking whether it is installed, so the
        // fallbacks after it are not considered.
        return family.toString();
    }
    return QStringLiteral("Segoe UI");
}

std::vector<float> TSvgValues::NumberList(QStringView text) {
    std::vector<float> numbers;
    TSvgNumberReader reader(text);
    float value = 0;
    // Stops at the first thing that is not a number and keeps what came before; an empty list is
    // the only sign of a total failure.
    while (reader.TryReadNumber(value))
        numbers.push_back(value);
    return numbers;
}

} // namespace Lumora
