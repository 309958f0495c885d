#pragma once

#include "lumora/graphics/raster/paints.h"
#include "lumora/graphics/raster/pixel_raster.h"
#include "lumora/graphics/raster/rasterizer.h"
#include "lumora/graphics/svg/image_svg_path.h"
#include "lumora/graphics/svg/image_svg_style.h"
#include "lumora/graphics/svg/image_svg_xml.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

namespace Lumora {

struct TSvgGradient {
    TMarkdownPaintKind Kind = TMarkdownPaintKind::LinearGradient; // or RadialGradient
    TLayoutPointF First;                                          // linear start, radial centre
    TLayoutPointF Second;                                         // linear end
    float Radius = 0;
    bool OnBoundingBox = true;                // coordinates are fractions of the shape's bounding box
    std::vector<TMarkdownGradientStop> Stops; // document order
};

enum class TSvgFilterKind : uint8_t { Blur, Offset, Flood, Composite, Merge };

struct TSvgFilterStep {
    TSvgFilterKind Kind = TSvgFilterKind::Blur;
    QString Input;       // in
    QString SecondInput; // in2
    QString ResultName;  // result
    float DeviationX = 0, DeviationY = 0;
    float DeltaX = 0, DeltaY = 0;
    uint32_t Color = 0; // ARGB
    QString Operation;  // composite operator
    std::vector<QString> MergeInputs;
};

// What the first pass over a document collects, by id (case-sensitive).
struct TSvgPaintServers {
    QHash<QString, TSvgGradient> Gradients;
    // A clip path defined without usable shapes is kept with no subpaths: it hides what it clips.
    QHash<QString, std::vector<TSvgSubPath>> ClipPaths;
    QHash<QString, std::vector<TSvgFilterStep>> Filters;
};

class TSvgGradientCollector {
public:
    explicit TSvgGradientCollector(QHash<QString, TSvgGradient>& target) : FTarget(target) {}
    bool TryCollect(const TSvgXmlElement& element, const QString& lowerName);

private:
    QHash<QString, TSvgGradient>& FTarget;
    TSvgGradient FGradient;
    QString FId;
};

class TSvgClipPathCollector {
public:
    // The points of all shapes collected are taken from the budget, when given; once it is exceeded nothing
    // more is collected.
    explicit TSvgClipPathCollector(QHash<QString, std::vector<TSvgSubPath>>& target, TSvgPointBudget* budget = nullptr)
        : FTarget(target), FBudget(budget) {}
    bool TryCollect(const TSvgXmlElement& element, const QString& lowerName);
    // Adds the shape of an element inside an open clip path, as written (no transform or style).
    void CollectShape(const TSvgXmlElement& element, const QString& lowerName);

private:
    QHash<QString, std::vector<TSvgSubPath>>& FTarget;
    TSvgPointBudget* FBudget;
    std::vector<TSvgSubPath> FSubPaths;
    QString FId;
};

class TSvgFilterCollector {
public:
    explicit TSvgFilterCollector(QHash<QString, std::vector<TSvgFilterStep>>& target) : FTarget(target) {}
    // Throws ESvgUnsupported for a filter primitive outside blur, offset, flood, composite and merge.
    bool TryCollect(const TSvgXmlElement& element, const QString& lowerName);

private:
    QHash<QString, std::vector<TSvgFilterStep>>& FTarget;
    std::vector<TSvgFilterStep> FFilter;
    QString FId;
    std::vector<QString> FMergeInputs;
    TSvgFilterStep FMergeStep; // the open merge, with its own in and result
    bool FInMerge = false;
};

// The first pass: gradients, clip paths and filters of the whole text. The clip paths' points are taken from
// the budget, when given; once it is exceeded the pass stops, and the caller refuses the picture.
TSvgPaintServers CollectPaintServers(QStringView text, TSvgPointBudget* clipPoints = nullptr);

// The bounds of the points of all contours; false when there are none (NaN points are left out).
bool ContourBounds(const TMarkdownContours& contours, TLayoutRectF& bounds);

// A gradient as a paint for contours drawn with the element's matrix, the stop alphas times the opacity;
// the stored gradient is not changed.
TMarkdownPaint GradientPaint(const TSvgGradient& gradient, const TMarkdownContours& contours, const TSvgMatrix& matrix,
                             float opacity);

// Coverage of the clip path's subpaths mapped by the matrix, one byte a pixel; all zero for a clip path
// without a usable shape.
std::vector<uint8_t> ClipCoverage(const std::vector<TSvgSubPath>& subPaths, const TSvgMatrix& matrix, int width,
                                  int height);
// inherited × coverage / 255 byte by byte when the lengths agree, otherwise the coverage alone.
std::vector<uint8_t> CombineMasks(const std::vector<uint8_t>* inherited, std::vector<uint8_t> coverage);

// Called before each step with the pixels it will process and the rasters the chain then holds, so that the
// caller can stop a chain that would cost too much.
using TSvgFilterCharge = std::function<void(int64_t pixels, int64_t rasters)>;

// The filter steps over the layer raster; inputs by name ("SourceGraphic", "SourceAlpha", results).
TMarkdownPixelRaster ApplyFilterChain(const TMarkdownPixelRaster& source, const std::vector<TSvgFilterStep>& steps,
                                      const TSvgFilterCharge& charge);

} // namespace Lumora
