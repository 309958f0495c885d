/*
 * Turns the basic SVG shape elements into the flattened subpaths that path data also gives.
 * ShapeSubPaths is the entry by element: it hands a path to the path parser and builds the other
 * shapes from their attributes. Rounded rectangles are written as path text and parsed, while the
 * rest are made as points directly. Unusable sizes give an empty list, not an error.
 */
#include "lumora/graphics/svg/image_svg_shapes.h"

#include "lumora/graphics/svg/image_svg_values.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace Lumora {

namespace {

// Invariant text that the path parser reads back exactly.
QString Number(float value) {
    // Nine significant digits are enough to restore any float; an exponent in the result is part
    // of the parser's number grammar.
    return QString::number(double(value), 'g', 9);
}

// A missing attribute and one that does not parse give the same fallback. Sizes that a shape
// cannot do without go through TryLength instead.
float LengthOr(const TSvgXmlElement& element, const char* name, float fallback) {
    float value = 0;
    QString text;
    return element.TryAttribute(QLatin1String(name), text) && TSvgValues::ParseLength(text, value) ? value : fallback;
}

bool TryLength(const TSvgXmlElement& element, const char* name, float& value) {
    QString text;
    return element.TryAttribute(QLatin1String(name), text) && TSvgValues::ParseLength(text, value);
}

// The basic shapes other than path.
std::vector<TSvgSubPath> OtherShape(const TSvgXmlElement& element, const QString& lowerName) {
    // Names are compared exactly, so the caller must pass the element name in lower case.
    if (lowerName == QLatin1String("rect")) {
        float width = 0, height = 0;
        if (!TryLength(element, "width", width) || !TryLength(element, "height", height))
            return {};
        float rx = LengthOr(element, "rx", 0);
        float ry = LengthOr(element, "ry", 0);
        // An absent radius reads as 0 and takes the other one's value: rx 4 alone rounds by 4 both
        // ways.
        if (ry == 0)
            ry = rx;
        if (rx == 0)
            rx = ry;
        return TSvgShapes::RectPath(LengthOr(element, "x", 0), LengthOr(element, "y", 0), width, height, rx, ry);
    }
    if (lowerName == QLatin1String("circle")) {
        float r = 0;
        if (!TryLength(element, "r", r))
            return {};
        return TSvgShapes::EllipsePath(LengthOr(element, "cx", 0), LengthOr(element, "cy", 0), r, r);
    }
    if (lowerName == QLatin1String("ellipse")) {
        float rx = 0, ry = 0;
        if (!TryLength(element, "rx", rx) || !TryLength(element, "ry", ry))
            return {};
        return TSvgShapes::EllipsePath(LengthOr(element, "cx", 0), LengthOr(element, "cy", 0), rx, ry);
    }
    if (lowerName == QLatin1String("line")) {
        // IsClosed keeps its default, so a line is an open subpath.
        TSvgSubPath path;
        path.Points = {{LengthOr(element, "x1", 0), LengthOr(element, "y1", 0)},
                       {LengthOr(element, "x2", 0), LengthOr(element, "y2", 0)}};
        return {std::move(path)};
    }
    if (lowerName == QLatin1String("polyline") || lowerName == QLatin1String("polygon"))
        return TSvgShapes::PointsPath(element.Attribute(QLatin1String("points")),
                                      lowerName == QLatin1String("polygon"));
    return {};
}

} // namespace

std::vector<TSvgSubPath> TSvgShapes::RectPath(float x, float y, float width, float height, float rx, float ry) {
    // Must come before the clamps, since std::clamp requires its lower bound not to exceed the
    // upper. The negated tests refuse NaN too.
    if (!(width > 0) || !(height > 0))
        return {};
    // Each radius is limited on its own. In a 100 by 20 rectangle, radii of 30 become 30 and 10,
    // so the corners are elliptical.
    rx = std::clamp(rx, 0.0f, width / 2);
    ry = std::clamp(ry, 0.0f, height / 2);
    const float right = x + width, bottom = y + height;
    if (!(rx > 0) || !(ry > 0)) {
        // The path "M x y H right V bottom H x Z", without a round trip through text.
        return {TSvgSubPath{{{x, y}, {right, y}, {right, bottom}, {x, bottom}}, true}};
    }
    // Clockwise from (x + rx, y) with four quarter arcs.
    QString data;
    const auto add = [&data](const char* command, std::initializer_list<float> numbers) {
        data += QLatin1String(command);
        for (const float number : numbers)
            data += u' ' + Number(number);
        data += u' ';
    };
    // The small arc with a positive sweep, which keeps the outline clockwise and bulges the corner
    // outwards.
    const auto corner = [&](float endX, float endY) { add("A", {rx, ry, 0, 0, 1, endX, endY}); };
    add("M", {x + rx, y});
    add("H", {right - rx});
    corner(right, y + ry);
    add("V", {bottom - ry});
    corner(right - rx, bottom);
    add("H", {x + rx});
    corner(x, bottom - ry);
    add("V", {y + ry});
    corner(x + rx, y);
    data += u'Z';
    // Parsed without a budget; ShapeSubPaths charges the finished points. A 100 by 50 rectangle at
    // the origin with radius 10 has 97: the start, four edge ends and 23 for each corner.
    return TSvgPathParser::Parse(data);
}

std::vector<TSvgSubPath> TSvgShapes::EllipsePath(float cx, float cy, float rx, float ry) {
    if (!(rx > 0) || !(ry > 0))
        return {};
    TSvgSubPath path;
    path.IsClosed = true;
    path.Points.reserve(EllipsePoints);
    // Stops one step before the full turn, because IsClosed already joins the last point to the
    // first.
    for (int i = 0; i < EllipsePoints; ++i) {
        const double angle = 2 * std::numbers::pi * i / EllipsePoints;
        path.Points.push_back({float(cx + rx * std::cos(angle)), float(cy + ry * std::sin(angle))});
    }
    return {std::move(path)};
}

std::vector<TSvgSubPath> TSvgShapes::PointsPath(const QString& points, bool closed) {
    const std::vector<float> numbers = TSvgValues::NumberList(points);
    if (numbers.size() < 3)
        return {};
    TSvgSubPath path;
    path.IsClosed = closed;
    // An odd last number becomes an x with y 0: "1 2 3" gives (1, 2) and (3, 0).
    for (size_t i = 0; i < numbers.size(); i += 2)
        path.Points.push_back({numbers[i], i + 1 < numbers.size() ? numbers[i + 1] : 0.0f});
    return {std::move(path)};
}

std::vector<TSvgSubPath> TSvgShapes::ShapeSubPaths(const TSvgXmlElement& element, const QString& lowerName,
                                                   TSvgPointBudget* budget) {
    // The parser charges the budget itself, so a path must not reach the charge below as well.
    if (lowerName == QLatin1String("path"))
        return TSvgPathParser::Parse(element.Attribute(QLatin1String("d")), budget);
    std::vector<TSvgSubPath> shape = OtherShape(element, lowerName);
    if (budget) {
        int64_t points = 0;
        for (const TSvgSubPath& path : shape)
            points += int64_t(path.Points.size());
        // A shape that does not fit is dropped whole, and the budget's Exceeded flag tells the
        // caller why the list is empty.
        if (!budget->Take(points))
            return {};
    }
    return shape;
}

} // namespace Lumora
