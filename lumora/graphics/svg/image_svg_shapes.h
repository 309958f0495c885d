#pragma once

#include "lumora/graphics/svg/image_svg_path.h"
#include "lumora/graphics/svg/image_svg_xml.h"

#include <QString>
#include <vector>

namespace Lumora {

// The geometry of the basic shapes and paths in their own user space.
class TSvgShapes {
public:
    TSvgShapes() = delete;

    static constexpr int EllipsePoints = 72;

    // The subpaths of a path, rect, circle, ellipse, line, polyline or polygon (lowerName is the element's
    // name in lower case); nothing for any other element or an unusable shape. With a budget, their points
    // are taken from it, and a shape that does not fit gives nothing and leaves the budget Exceeded.
    static std::vector<TSvgSubPath> ShapeSubPaths(const TSvgXmlElement& element, const QString& lowerName,
                                                  TSvgPointBudget* budget = nullptr);
    // A rectangle as path data, with four quarter arcs when rx and ry are positive.
    static std::vector<TSvgSubPath> RectPath(float x, float y, float width, float height, float rx, float ry);
    static std::vector<TSvgSubPath> EllipsePath(float cx, float cy, float rx, float ry);
    // Numbers in pairs (a missing last y is 0); fewer than 2 points give nothing.
    static std::vector<TSvgSubPath> PointsPath(const QString& points, bool closed);
};

} // namespace Lumora
