/*
 * Turns the gradient, clip path and filter definitions of an SVG document into stored data, and
 * that data into paints, coverage masks and filtered rasters when something is drawn.
 * CollectPaintServers walks the tags once and offers each to three collectors, which file finished
 * definitions under their id in one TSvgPaintServers. A collector remembers the id it is inside
 * between calls, so start tags, children and end tags must reach it in document order.
 * GradientPaint, ClipCoverage and ApplyFilterChain then work from the collected data, while
 * CombineMasks joins a new mask with an inherited one.
 */
#include "lumora/graphics/svg/image_svg_paint_servers.h"

#include "lumora/core/base/format.h"
#include "lumora/graphics/svg/image_filters.h"
#include "lumora/graphics/svg/image_svg_shapes.h"
#include "lumora/graphics/svg/image_svg_values.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

namespace {

constexpr uint32_t OpaqueBlack = 0xFF000000u;
// Offsets beyond any raster side move everything out; clamping keeps the conversion to an integer safe.
constexpr double MaxOffset = 1 << 30;

// Replaces a coordinate only when its attribute is present and parses, so the caller must put the
// defaults into point first. X and Y are handled apart: one bad value leaves the other in force.
void ReadPoint(const TSvgXmlElement& element, const char* xName, const char* yName, TLayoutPointF& point) {
    QString text;
    float value = 0;
    if (element.TryAttribute(QLatin1String(xName), text) && TSvgValues::ParseNumberOrPercent(text, value))
        point.X = value;
    if (element.TryAttribute(QLatin1String(yName), text) && TSvgValues::ParseNumberOrPercent(text, value))
        point.Y = value;
}

float ClampedLength(const TSvgXmlElement& element, const char* name, float fallback) {
    QString text;
    float value = 0;
    if (!TSvgValues::PresentationValue(element, QLatin1String(name), text) || !TSvgValues::ParseLength(text, value))
        return fallback;
    // NaN is tested first because it compares false with both bounds, so std::clamp would hand it
    // on. The fallback above is returned as given, without clamping.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

float AttributeLength(const TSvgXmlElement& element, const char* name) {
    QString text;
    float value = 0;
    return element.TryAttribute(QLatin1String(name), text) && TSvgValues::ParseLength(text, value) ? value : 0.0f;
}

// A missing or unreadable color ends as opaque black, whatever a failed parse left in the
// variable. The opacity falls back to 1.
uint32_t ColorOf(const TSvgXmlElement& element, const char* colorName, const char* opacityName) {
    QString text;
    uint32_t color = OpaqueBlack;
    if (!TSvgValues::PresentationValue(element, QLatin1String(colorName), text) || !TSvgValues::ParseColor(text, color))
        color = OpaqueBlack;
    return TSvgValues::ApplyOpacity(color, ClampedLength(element, opacityName, 1));
}

bool IsUserSpace(const TSvgXmlElement& element, const char* unitsName) {
    return SameSvgName(QStringView(element.Attribute(QLatin1String(unitsName))).trimmed(),
                       QLatin1String("userSpaceOnUse"));
}

// Zeroes the first three bytes of each four-byte pixel and keeps the fourth, alpha. Black at the
// same coverage is still a valid premultiplied pixel.
TMarkdownPixelRaster AlphaOnly(const TMarkdownPixelRaster& source) {
    TMarkdownPixelRaster result = source;
    for (size_t i = 0; i + 3 < result.Pixels.size(); i += 4)
        result.Pixels[i] = result.Pixels[i + 1] = result.Pixels[i + 2] = 0;
    return result;
}

// Under the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4. An
// offset of 1e12 is held at 1073741824.
int64_t RoundedOffset(float delta) {
    return int64_t(std::clamp(std::nearbyint(double(delta)), -MaxOffset, MaxOffset));
}

} // namespace

// Returns true when the tag belongs to a gradient and needs no other collector. The gradient is
// built up in FGradient and stored only at its end tag, provided it has an id and at least one
// stop; a self-closing gradient is accepted but stores nothing.
bool TSvgGradientCollector::TryCollect(const TSvgXmlElement& element, const QString& lowerName) {
    const bool linear = lowerName == QLatin1String("lineargradient");
    if (linear || lowerName == QLatin1String("radialgradient")) {
        if (element.IsClosing) {
            if (!FId.isEmpty() && !FGradient.Stops.empty())
                FTarget.insert(FId, FGradient);
            FId.clear();
        } else if (!element.IsSelfClosing) {
            FId = element.Attribute(QLatin1String("id"));
            FGradient = TSvgGradient{};
            // Any value other than userSpaceOnUse, a missing attribute included, selects bounding
            // box units.
            FGradient.OnBoundingBox = !IsUserSpace(element, "gradientUnits");
            if (linear) {
                FGradient.Kind = TMarkdownPaintKind::LinearGradient;
                // The default end point must be set before ReadPoint, which leaves it alone where
                // x2 or y2 is absent.
                FGradient.Second = {1, 0};
                ReadPoint(element, "x1", "y1", FGradient.First);
                ReadPoint(element, "x2", "y2", FGradient.Second);
            } else {
                FGradient.Kind = TMarkdownPaintKind::RadialGradient;
                FGradient.First = {0.5f, 0.5f};
                FGradient.Radius = 0.5f;
                ReadPoint(element, "cx", "cy", FGradient.First);
                QString text;
                float radius = 0;
                if (element.TryAttribute(QLatin1String("r"), text) && TSvgValues::ParseNumberOrPercent(text, radius))
                    FGradient.Radius = radius;
            }
        }
        return true;
    }
    // A stop counts only inside an open gradient with an id. Elsewhere the method returns false
    // and the tag goes on to the next collector.
    if (lowerName == QLatin1String("stop") && !element.IsClosing && !FId.isEmpty()) {
        QString text;
        float offset = 0;
        if (!TSvgValues::PresentationValue(element, QLatin1String("offset"), text) ||
            !TSvgValues::ParseNumberOrPercent(text, offset) || std::isnan(offset))
            offset = 0;
        // Stops keep document order, and offsets are held to 0 to 1: 1.4 is stored as 1. NaN has
        // already become 0 by this point.
        FGradient.Stops.push_back({std::clamp(offset, 0.0f, 1.0f), ColorOf(element, "stop-color", "stop-opacity")});
        return true;
    }
    return false;
}

bool TSvgClipPathCollector::TryCollect(const TSvgXmlElement& element, const QString& lowerName) {
    if (lowerName != QLatin1String("clippath"))
        return false;
    if (element.IsClosing) {
        if (!FId.isEmpty())
            FTarget.insert(FId, std::move(FSubPaths));
        // Clearing both ends the definition: an empty FId makes CollectShape ignore later shapes,
        // and clear gives the moved-from vector a known empty state.
        FId.clear();
        FSubPaths.clear();
    } else if (element.IsSelfClosing) {
        // An empty clip path is still stored, unlike an empty gradient or filter, because it has a
        // meaning of its own: ClipCoverage turns a list without shapes into a mask of zeros.
        const QString id = element.Attribute(QLatin1String("id"));
        if (!id.isEmpty())
            FTarget.insert(id, {});
    } else {
        FId = element.Attribute(QLatin1String("id"));
        FSubPaths.clear();
    }
    return true;
}

// Adds a shape's outlines to the open clip path. End tags are skipped so that a shape written with
// separate start and end tags is not added twice, and nothing more is added once the point budget,
// if there is one, is exceeded.
void TSvgClipPathCollector::CollectShape(const TSvgXmlElement& element, const QString& lowerName) {
    if (FId.isEmpty() || element.IsClosing)
        return;
    if (FBudget && FBudget->Exceeded)
        return;
    std::vector<TSvgSubPath> shape = TSvgShapes::ShapeSubPaths(element, lowerName, FBudget);
    std::move(shape.begin(), shape.end(), std::back_inserter(FSubPaths));
}

// While a filter with an id is open, this claims each tag it meets or throws ESvgUnsupported, so
// nothing inside a filter reaches CollectShape. The children of a filter without an id are left to
// the caller instead.
bool TSvgFilterCollector::TryCollect(const TSvgXmlElement& element, const QString& lowerName) {
    if (lowerName == QLatin1String("filter")) {
        if (element.IsClosing) {
            if (!FId.isEmpty() && !FFilter.empty())
                FTarget.insert(FId, std::move(FFilter));
            FId.clear();
            FFilter.clear();
            FInMerge = false;
        } else if (!element.IsSelfClosing) {
            FId = element.Attribute(QLatin1String("id"));
            FFilter.clear();
            FInMerge = false;
        }
        return true;
    }
    if (FId.isEmpty())
        return false;
    // Steps other than a merge with nodes are complete at their start tag, so their end tags are
    // just swallowed.
    if (element.IsClosing) {
        if (lowerName == QLatin1String("femerge") && FInMerge) {
            FMergeStep.MergeInputs = std::move(FMergeInputs);
            FFilter.push_back(std::move(FMergeStep));
            FMergeInputs.clear();
            FInMerge = false;
        }
        return true;
    }
    // Inputs are kept in node order, which sets the stacking order later. A node outside a merge
    // falls through to the throw below.
    if (lowerName == QLatin1String("femergenode") && FInMerge) {
        FMergeInputs.push_back(element.Attribute(QLatin1String("in")));
        return true;
    }
    TSvgFilterStep step;
    step.Input = element.Attribute(QLatin1String("in"));
    step.SecondInput = element.Attribute(QLatin1String("in2"));
    step.ResultName = element.Attribute(QLatin1String("result"));
    if (lowerName == QLatin1String("femerge")) {
        // The merge joins the steps at its end tag, with the inputs of its nodes; a self-closing one merges
        // nothing.
        step.Kind = TSvgFilterKind::Merge;
        if (!element.IsSelfClosing) {
            // The step is parked here because its inputs are known only after its nodes have been
            // read.
            FMergeStep = std::move(step);
            FInMerge = true;
            FMergeInputs.clear();
            return true;
        }
    } else if (lowerName == QLatin1String("fegaussianblur")) {
        step.Kind = TSvgFilterKind::Blur;
        const std::vector<float> deviation =
            TSvgValues::NumberList(element.Attribute(QLatin1String("stdDeviation"), QStringLiteral("0")));
        // One number serves both axes: "4" blurs by 4 and 4, "4 1" by 4 across and 1 down, and an
        // empty list by 0.
        step.DeviationX = deviation.empty() ? 0.0f : deviation[0];
        step.DeviationY = deviation.size() > 1 ? deviation[1] : step.DeviationX;
    } else if (lowerName == QLatin1String("feoffset")) {
        step.Kind = TSvgFilterKind::Offset;
        step.DeltaX = AttributeLength(element, "dx");
        step.DeltaY = AttributeLength(element, "dy");
    } else if (lowerName == QLatin1String("feflood")) {
        step.Kind = TSvgFilterKind::Flood;
        step.Color = ColorOf(element, "flood-color", "flood-opacity");
    } else if (lowerName == QLatin1String("fecomposite")) {
        step.Kind = TSvgFilterKind::Composite;
        step.Operation = element.Attribute(QLatin1String("operator"), QStringLiteral("over"));
    } else {
        throw ESvgUnsupported(element.Name);
    }
    FFilter.push_back(std::move(step));
    return true;
}

// Stops early once the point budget is exceeded, so the result may then be partial; the caller can
// tell from clipPoints->Exceeded. A null budget sets no limit.
TSvgPaintServers CollectPaintServers(QStringView text, TSvgPointBudget* clipPoints) {
    TSvgPaintServers servers;
    TSvgGradientCollector gradients(servers.Gradients);
    TSvgClipPathCollector clipPaths(servers.ClipPaths, clipPoints);
    TSvgFilterCollector filters(servers.Filters);
    TSvgXmlScanner scanner(text);
    TSvgXmlElement element;
    while (scanner.ReadElement(element) && !(clipPoints && clipPoints->Exceeded)) {
        const QString lowerName = element.Name.toLower();
        // The order matters through short-circuiting: the first collector to accept a tag ends the
        // chain, and only tags refused by all three are tried as clip shapes.
        if (!gradients.TryCollect(element, lowerName) && !clipPaths.TryCollect(element, lowerName) &&
            !filters.TryCollect(element, lowerName))
            clipPaths.CollectShape(element, lowerName);
    }
    return servers;
}

// Finds the box around all points, skipping any with a NaN coordinate. Without a usable point it
// returns false and leaves bounds untouched; a single point gives a box of zero size and true.
bool ContourBounds(const TMarkdownContours& contours, TLayoutRectF& bounds) {
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const TMarkdownContour& contour : contours) {
        for (const TLayoutPointF& p : contour) {
            if (std::isnan(p.X) || std::isnan(p.Y))
                continue;
            left = std::min(left, p.X);
            right = std::max(right, p.X);
            top = std::min(top, p.Y);
            bottom = std::max(bottom, p.Y);
        }
    }
    // With no point taken, left is still positive and right negative infinity, so the comparison
    // fails.
    if (!(left <= right) || !(top <= bottom))
        return false;
    bounds = TLayoutRectF::Create(left, top, right, bottom);
    return true;
}

TMarkdownPaint GradientPaint(const TSvgGradient& gradient, const TMarkdownContours& contours, const TSvgMatrix& matrix,
                             float opacity) {
    // The stops are copied because the gradient is shared by everything that refers to it, while
    // the opacity belongs to this one drawing.
    std::vector<TMarkdownGradientStop> stops = gradient.Stops;
    for (TMarkdownGradientStop& stop : stops)
        stop.Color = TSvgValues::ApplyOpacity(stop.Color, opacity);
    TLayoutPointF first, second;
    float radius = 0;
    if (gradient.OnBoundingBox) {
        TLayoutRectF box;
        if (!ContourBounds(contours, box))
            box = TLayoutRectF{};
        const float w = box.Width(), h = box.Height();
        // The contours must already be in the space matrix maps to, since the box is used without
        // applying it. With Left 10 and a width of 200, an X of 0.25 lands at 10 + 50 = 60.
        first = {box.Left + w * gradient.First.X, box.Top + h * gradient.First.Y};
        second = {box.Left + w * gradient.Second.X, box.Top + h * gradient.Second.Y};
        // The longer side sets the radius, so the gradient stays a circle: 0.5 on a 200 by 100 box
        // gives 100.
        radius = gradient.Radius * std::max(w, h);
    } else {
        first = matrix.Apply(gradient.First);
        second = matrix.Apply(gradient.Second);
        radius = gradient.Radius * matrix.AverageScale();
    }
    if (gradient.Kind == TMarkdownPaintKind::RadialGradient)
        return TMarkdownPaint::Radial(first, radius, stops);
    return TMarkdownPaint::Linear(first, second, stops);
}

std::vector<uint8_t> ClipCoverage(const std::vector<TSvgSubPath>& subPaths, const TSvgMatrix& matrix, int width,
                                  int height) {
    TMarkdownContours contours;
    for (const TSvgSubPath& path : subPaths) {
        // Fewer than three points enclose no area.
        if (path.Points.size() <= 2)
            continue;
        TMarkdownContour contour;
        contour.reserve(path.Points.size());
        for (const TLayoutPointF& point : path.Points)
            contour.push_back(matrix.Apply(point));
        contours.push_back(std::move(contour));
    }
    // Without an outline nothing is covered, so the mask is all zeros. The size is multiplied in
    // 64 bits to avoid overflowing int.
    if (contours.empty())
        return std::vector<uint8_t>(size_t(int64_t(width) * height), 0);
    return TMarkdownPolygonRasterizer::CoverageMask(contours, width, height, TMarkdownFillRule::NonZero);
}

// Multiplies two masks as fractions of 255, rounding down: 128 and 128 give 16384 / 255 = 64,
// while 255 leaves the other value unchanged. A null or differently sized inherited mask is
// ignored.
std::vector<uint8_t> CombineMasks(const std::vector<uint8_t>* inherited, std::vector<uint8_t> coverage) {
    if (inherited && inherited->size() == coverage.size())
        for (size_t i = 0; i < coverage.size(); ++i)
            coverage[i] = uint8_t(unsigned((*inherited)[i]) * coverage[i] / 255);
    return coverage;
}

// Runs the steps in order, each producing a new raster that becomes the running result and, if
// named, can be read by later steps. An empty chain returns a copy of the source.
TMarkdownPixelRaster ApplyFilterChain(const TMarkdownPixelRaster& source, const std::vector<TSvgFilterStep>& steps,
                                      const TSvgFilterCharge& charge) {
    const int64_t pixels = int64_t(source.Width) * source.Height;
    QHash<QString, TMarkdownPixelRaster> results;
    results.insert(QStringLiteral("SourceGraphic"), source);
    results.insert(QStringLiteral("SourceAlpha"), AlphaOnly(source));
    // The pointer returned leads into the hash, and an insertion may move its entries, so it must
    // not be used after a result has been inserted.
    const auto named = [&results](const QString& name) -> const TMarkdownPixelRaster* {
        const auto found = results.constFind(name);
        return name.isEmpty() || found == results.constEnd() ? nullptr : &found.value();
    };
    TMarkdownPixelRaster running = source;
    // The charge comes before the work, so one that throws stops the step before its output is
    // made. For 100 by 50 pixels a blur is charged 30000 and other kinds 10000. The second figure
    // counts the named rasters plus the running one and the output.
    for (const TSvgFilterStep& step : steps) {
        // Each step reads and writes every pixel once or a few times; the blur six times.
        if (charge)
            charge(pixels * (step.Kind == TSvgFilterKind::Blur ? 6 : 2), int64_t(results.size()) + 2);
        // An empty or unknown name means the previous step's result, which for the first step is
        // the source.
        const TMarkdownPixelRaster* found = named(step.Input);
        const TMarkdownPixelRaster& input = found ? *found : running;
        TMarkdownPixelRaster output;
        switch (step.Kind) {
        case TSvgFilterKind::Blur:
            output = GaussianBlur(input, step.DeviationX, step.DeviationY);
            break;
        case TSvgFilterKind::Offset:
            output = OffsetRaster(input, RoundedOffset(step.DeltaX), RoundedOffset(step.DeltaY));
            break;
        case TSvgFilterKind::Flood:
            output = FloodRaster(source.Width, source.Height, step.Color);
            break;
        case TSvgFilterKind::Composite: {
            const TMarkdownPixelRaster* second = named(step.SecondInput);
            // The second input falls back to the source picture, not to the running result as the
            // first one does.
            const TMarkdownPixelRaster& other = second ? *second : source;
            output = SameSvgName(QStringView(step.Operation).trimmed(), QLatin1String("in"))
                         ? CompositeIn(input, other)
                         : CompositeOver(input, other);
            break;
        }
        case TSvgFilterKind::Merge:
            output = TMarkdownPixelRaster::Create(source.Width, source.Height);
            for (const QString& name : step.MergeInputs) {
                // Here an empty name means the source, and an unknown name is skipped. Each layer
                // goes over those before it, so the last node ends on top.
                const TMarkdownPixelRaster* layer = name.isEmpty() ? &source : named(name);
                if (layer)
                    output = CompositeOver(*layer, output);
            }
            break;
        default:
            throw ESvgUnsupported(FormatText(QStringLiteral("Unhandled filter kind: %d"), {int64_t(step.Kind)}));
        }
        // The named copy must be taken before output is moved away below. Reusing a name replaces
        // the earlier raster for the steps that follow.
        if (!step.ResultName.isEmpty())
            results.insert(step.ResultName, output);
        running = std::move(output);
    }
    return running;
}

} // namespace Lumora
