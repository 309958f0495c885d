/*
 * Builds the two things a drawing needs from an element's attributes: a matrix from a transform
 * list and a complete style. The matrix parser cuts the list into names and numbers, turns each
 * entry into a matrix and folds them into one. The style reader copies the parent's style and
 * overwrites what the element sets itself, so a parent has to be read before its children.
 * Unusable transforms and numbers are passed over, while a fill or stroke that is not understood
 * throws.
 */
#include "lumora/graphics/svg/image_svg_style.h"

#include "lumora/core/base/format.h"
#include "lumora/graphics/svg/image_svg_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Lumora {

namespace {

// Works in double, so that callers round to float just once, after the sine, cosine or tangent.
double Radians(float degrees) {
    return double(degrees) * std::numbers::pi / 180;
}

// NaN needs its own test because std::clamp would hand it back unchanged; it counts as fully
// transparent.
float Clamped01(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

// One transform of a list by its lower-case name and numbers; the identity for anything unusable.
TSvgMatrix Transform(const QString& name, const std::vector<float>& n) {
    if (n.empty())
        return TSvgMatrix::Identity();
    // Supplies omitted trailing numbers: translate(5) moves by (5, 0), and scale(2) scales both
    // axes by 2.
    const auto at = [&n](size_t i, float fallback) { return i < n.size() ? n[i] : fallback; };
    if (name == QLatin1String("translate"))
        return TSvgMatrix::Translation(n[0], at(1, 0));
    if (name == QLatin1String("scale"))
        return TSvgMatrix::Scaling(n[0], at(1, n[0]));
    if (name == QLatin1String("rotate")) {
        // With a centre, the centre is moved to the origin, the rotation applied and the centre
        // moved back. For rotate(90, 10, 0) the point (10, 0) goes to (0, 0), stays there and
        // returns to (10, 0). With two numbers the second is ignored.
        if (n.size() >= 3)
            return TSvgMatrix::Translation(-n[1], -n[2])
                .Multiply(TSvgMatrix::Rotation(n[0]))
                .Multiply(TSvgMatrix::Translation(n[1], n[2]));
        return TSvgMatrix::Rotation(n[0]);
    }
    if (name == QLatin1String("skewx"))
        return TSvgMatrix::SkewX(n[0]);
    if (name == QLatin1String("skewy"))
        return TSvgMatrix::SkewY(n[0]);
    if (name == QLatin1String("matrix") && n.size() >= 6)
        return {n[0], n[1], n[2], n[3], n[4], n[5]};
    return TSvgMatrix::Identity();
}

// A fill or stroke value: none, a paint reference, a colour or currentColor; anything else fails.
void ReadPaint(const QString& value, const char* property, uint32_t& color, QString& paintId, bool& has) {
    const QStringView trimmed = QStringView(value).trimmed();
    QString id;
    uint32_t parsed = 0;
    // Clears just the flag; the inherited colour and reference stay in the style. In the same way
    // currentColor, which matches no branch here, leaves colour, reference and flag as inherited.
    if (SameSvgName(trimmed, QLatin1String("none"))) {
        has = false;
    } else if (TSvgValues::ParseUrlReference(trimmed, id)) {
        paintId = id;
        has = true;
    } else if (TSvgValues::ParseColor(trimmed, parsed)) {
        color = parsed;
        // An inherited reference has to go, because the colour counts only while the id is empty.
        paintId.clear();
        has = true;
    } else if (!SameSvgName(trimmed, QLatin1String("currentcolor"))) {
        throw ESvgUnsupported(FormatText(QStringLiteral("%s \"%s\""), {QString::fromLatin1(property), value}));
    }
}

} // namespace

// At 90 degrees (1, 0) maps to (0, 1): positive angles turn the x axis towards the y axis.
TSvgMatrix TSvgMatrix::Rotation(float degrees) {
    const double angle = Radians(degrees);
    const float c = float(std::cos(angle)), s = float(std::sin(angle));
    return {c, s, -s, c, 0, 0};
}

TSvgMatrix TSvgMatrix::SkewX(float degrees) {
    return {1, 0, float(std::tan(Radians(degrees))), 1, 0, 0};
}

TSvgMatrix TSvgMatrix::SkewY(float degrees) {
    return {1, float(std::tan(Radians(degrees))), 0, 1, 0, 0};
}

// The product is not commutative: the argument's linear part also acts on this matrix's E and F.
// Translation(1, 0) followed by Scaling(2, 2) gives E = 2, the reverse order E = 1.
TSvgMatrix TSvgMatrix::Multiply(const TSvgMatrix& o) const {
    return {o.A * A + o.C * B, o.B * A + o.D * B,       o.A * C + o.C * D,
            o.B * C + o.D * D, o.A * E + o.C * F + o.E, o.B * E + o.D * F + o.F};
}

TLayoutPointF TSvgMatrix::Apply(const TLayoutPointF& p) const {
    return {A * p.X + C * p.Y + E, B * p.X + D * p.Y + F};
}

// The mean length of the images of the two unit vectors: Scaling(2, 4) gives 3, and a pure
// rotation gives 1 up to rounding.
float TSvgMatrix::AverageScale() const {
    return float((std::hypot(double(A), double(B)) + std::hypot(double(C), double(D))) / 2);
}

TSvgMatrix TSvgMatrix::Parse(QStringView text) {
    TSvgMatrix matrix;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(u'(', from);
        if (open < 0)
            break;
        qsizetype close = text.indexOf(u')', open + 1);
        // An unclosed last transform takes everything up to the end as its numbers.
        if (close < 0)
            close = text.size();
        QString name = text.mid(from, open - from).toString();
        // The text before "(" still holds the comma that separates this transform from the one
        // before.
        name.remove(u',');
        name = name.trimmed().toLower();
        const std::vector<float> numbers = TSvgValues::NumberList(text.mid(open + 1, close - open - 1));
        // Each new transform goes in front of those already read, which makes the rightmost one
        // act first. With "translate(10,0) scale(2)" the point (1, 1) is scaled to (2, 2) and then
        // moved to (12, 2).
        matrix = Transform(name, numbers).Multiply(matrix);
        from = close + 1;
        if (from >= text.size())
            break;
    }
    return matrix;
}

TSvgStyle TSvgStyle::Read(const TSvgXmlElement& element, const TSvgStyle& parent) {
    TSvgStyle style = parent;
    QString value;
    float number = 0;
    // Both helpers write to the shared value, so each result must be used before the next call.
    const auto present = [&element, &value](const char* name) {
        return TSvgValues::PresentationValue(element, QLatin1String(name), value);
    };
    // False for a missing property as well as for an unreadable number; either way the inherited
    // setting stays.
    const auto length = [&present, &value, &number](const char* name) {
        return present(name) && TSvgValues::ParseLength(value, number);
    };
    if (present("fill"))
        ReadPaint(value, "fill", style.FillColor, style.FillPaintId, style.HasFill);
    if (present("stroke"))
        ReadPaint(value, "stroke", style.StrokeColor, style.StrokePaintId, style.HasStroke);
    if (length("stroke-width"))
        style.StrokeWidth = number;
    // Multiplies where the other properties replace, since nested groups fade together: 0.5 inside
    // 0.5 gives 0.25. The fill and stroke opacities below do not accumulate.
    if (length("opacity"))
        style.Opacity = parent.Opacity * Clamped01(number);
    if (length("fill-opacity"))
        style.FillOpacity = Clamped01(number);
    if (length("stroke-opacity"))
        style.StrokeOpacity = Clamped01(number);
    if (present("fill-rule")) {
        const QStringView rule = QStringView(value).trimmed();
        // An unknown rule leaves the inherited one in force.
        if (SameSvgName(rule, QLatin1String("evenodd")))
            style.FillRule = TMarkdownFillRule::EvenOdd;
        else if (SameSvgName(rule, QLatin1String("nonzero")))
            style.FillRule = TMarkdownFillRule::NonZero;
    }
    // Line caps belong to the element alone.
    style.RoundCaps = present("stroke-linecap") && SameSvgName(QStringView(value).trimmed(), QLatin1String("round"));
    // Inherited when absent, but a value other than "round" switches an inherited round join off.
    if (present("stroke-linejoin"))
        style.RoundJoins = SameSvgName(QStringView(value).trimmed(), QLatin1String("round"));
    if (present("font-family"))
        style.FontFamily = value;
    if (length("font-size"))
        style.FontSize = number;
    if (present("font-weight")) {
        const QStringView weight = QStringView(value).trimmed();
        style.Bold = SameSvgName(weight, QLatin1String("bold")) || SameSvgName(weight, QLatin1String("bolder")) ||
                     weight == u"700" || weight == u"800" || weight == u"900";
    }
    if (present("font-style")) {
        const QStringView slant = QStringView(value).trimmed();
        style.Italic = SameSvgName(slant, QLatin1String("italic")) || SameSvgName(slant, QLatin1String("oblique"));
    }
    if (present("text-anchor"))
        style.Anchor = value;
    return style;
}

} // namespace Lumora
