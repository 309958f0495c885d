/*
 * Draws an SVG text into a pixel raster by reading its tags in order, without building a tree.
 * Render settles the size and the budget, gathers paint servers and definitions, and hands the
 * text to RenderFragment, which keeps a stack of frames holding matrix, style and mask. Shapes,
 * text and images are drawn with the top frame into FRaster; masks, pattern tiles and filter
 * layers put another raster in its place for a while. References run RenderFragment again on the
 * text of the definition. Work and memory are charged to FBudget, and passing a limit throws,
 * which TryRenderNativeSvg reports as failure.
 */
#include "lumora/graphics/svg/image_svg_native.h"

#include "lumora/core/base/format.h"
#include "lumora/graphics/images/image_decoder.h"
#include "lumora/graphics/images/image_glyphs.h"
#include "lumora/graphics/svg/image_filters.h"
#include "lumora/graphics/svg/image_svg_shapes.h"
#include "lumora/graphics/svg/image_svg_values.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

namespace {

// Elements whose content is drawn only through references.
constexpr const char* DefinitionElements[] = {"defs", "clippath", "mask", "marker", "filter", "style", "pattern"};

// The table is in lower case, so the name must be lowered before the call, as RenderFragment does.
bool IsDefinitionElement(const QString& lowerName) {
    for (const char* name : DefinitionElements)
        if (lowerName == QLatin1String(name))
            return true;
    return false;
}

// A missing attribute and one that does not parse both give the fallback, while a parsed zero or
// negative length is returned and left to the caller to judge.
float LengthOr(const TSvgXmlElement& element, const char* name, float fallback) {
    QString text;
    float value = 0;
    return element.TryAttribute(QLatin1String(name), text) && TSvgValues::ParseLength(text, value) ? value : fallback;
}

// When the attribute is missing the value stays as the caller set it, which TryPatternPaint relies
// on for x and y.
bool TryNumberOrPercent(const TSvgXmlElement& element, const char* name, float& value) {
    QString text;
    return element.TryAttribute(QLatin1String(name), text) && TSvgValues::ParseNumberOrPercent(text, value);
}

// A plain href wins over xlink:href, even when it is empty. The leading # is taken off, so "#a"
// looks up "a".
QString Reference(const TSvgXmlElement& element) {
    QString href;
    if (!element.TryAttribute(QLatin1String("href"), href))
        href = element.Attribute(QLatin1String("xlink:href"));
    QStringView id = QStringView(href).trimmed();
    if (id.startsWith(u'#'))
        id = id.mid(1);
    return id.toString();
}

// False both when the element lacks the property and when its value does not parse as a url
// reference, so callers treat the two alike.
bool ReferencedId(const TSvgXmlElement& element, const char* property, QString& id) {
    QString value;
    return TSvgValues::PresentationValue(element, QLatin1String(property), value) &&
           TSvgValues::ParseUrlReference(value, id);
}

// The text between the first ">" and the last "<" of an element's source.
QStringView InnerContent(QStringView source) {
    const qsizetype open = source.indexOf(u'>');
    const qsizetype close = source.lastIndexOf(u'<');
    // A self-closing element has no content: in "<g/>" the last "<" stands before the first ">".
    // For "<g><b/></g>" the result is "<b/>".
    if (open < 0 || close <= open)
        return {};
    return source.mid(open + 1, close - open - 1);
}

// Rows and columns of the raster that a fill of these bounds visits, as the rasterizer clips them.
int64_t VisitedSpan(float low, float high, int size) {
    // Clamping happens in double, before the conversion to an integer, so huge bounds cannot
    // overflow. Bounds from -5 to 2.5 in a size of 10 visit pixels 0 to 2, a span of 3.
    const double first = std::clamp(std::floor(double(low)), 0.0, double(size));
    const double end = std::clamp(std::ceil(double(high)), 0.0, double(size));
    return end > first ? int64_t(end - first) : 0;
}

TMarkdownContour Mapped(const std::vector<TLayoutPointF>& points, const TSvgMatrix& matrix) {
    TMarkdownContour contour;
    contour.reserve(points.size());
    for (const TLayoutPointF& point : points)
        contour.push_back(matrix.Apply(point));
    return contour;
}

// A pixel side or count from a positive size in double, rounded half to even and at least 1.
double PixelSize(double size) {
    return std::max(1.0, std::nearbyint(size));
}

} // namespace

TNativeSvgRenderer::~TNativeSvgRenderer() = default;

// Counts elements as they are walked, so a definition drawn through several references counts
// again each time.
void TNativeSvgRenderer::ChargeElement() {
    if (++FBudget.Elements > TSvgRenderBudget::MaxElements)
        throw ESvgUnsupported(QStringLiteral("too many elements"));
}

// A limit for one fill, not a running total; nothing is added to the budget.
void TNativeSvgRenderer::CheckFillPoints(int64_t points) const {
    if (points > FBudget.MaxFillPoints)
        throw ESvgUnsupported(QStringLiteral("too much to draw"));
}

// Only tests. Fill adds the rows itself, so a stroke can be tested ahead of its outline without
// being counted twice.
void TNativeSvgRenderer::CheckEdgeRows(int64_t rows) const {
    if (FBudget.EdgeRows + rows > FBudget.MaxEdgeRows)
        throw ESvgUnsupported(QStringLiteral("too much to draw"));
}

void TNativeSvgRenderer::ChargePixels(int64_t pixels) {
    FBudget.Pixels += pixels;
    if (FBudget.Pixels > FBudget.MaxPixels)
        throw ESvgUnsupported(QStringLiteral("too much to draw"));
}

// The test comes before the addition, so a refused request leaves the count unchanged. What is
// charged here has to be given back through ReleaseLive with the same number.
void TNativeSvgRenderer::ChargeLive(int64_t bytes) {
    if (FBudget.LiveBytes + bytes > TSvgRenderBudget::MaxLiveBytes)
        throw ESvgUnsupported(QStringLiteral("too much memory"));
    FBudget.LiveBytes += bytes;
}

// The limits only shrink the picture, and a limit of 0 or less means none. The order of the steps
// matters: the size is checked before the raster is made, and budget, servers, definitions and
// raster must exist before the root's frame is pushed, since that may already draw a clip or mask.
TMarkdownSvgRaster TNativeSvgRenderer::Render(const QString& svg, float maxWidth, float maxHeight) {
    // Definitions are kept as offsets into this text and fragments as views of it, so it must stay
    // unchanged until drawing ends.
    FText = svg;
    TSvgXmlScanner scanner(FText);
    TSvgXmlElement root;
    bool found = false;
    while (!found && scanner.ReadElement(root))
        found = !root.IsClosing && SameSvgName(root.Name, QLatin1String("svg"));
    if (!found)
        throw ESvgUnsupported(QStringLiteral("no svg element"));

    std::vector<float> viewBox = TSvgValues::NumberList(root.Attribute(QLatin1String("viewBox")));
    // A short or missing list is padded with zeros, which the size test below rejects, so width
    // and height take over.
    viewBox.resize(4, 0.0f);
    const float width = LengthOr(root, "width", 0);
    const float height = LengthOr(root, "height", 0);
    float boxWidth = viewBox[2], boxHeight = viewBox[3];
    // The negated comparisons also catch NaN, which would pass a test for <= 0.
    if (!(boxWidth > 0) || !(boxHeight > 0)) {
        boxWidth = width;
        boxHeight = height;
    }
    if (!(boxWidth > 0) || !(boxHeight > 0))
        throw ESvgUnsupported(QStringLiteral("no intrinsic size"));
    double intrinsicWidth = width, intrinsicHeight = height;
    // One usable side is not enough: a width of 200 without a height and a view box of 50 x 20
    // give 50 x 20.
    if (!(width > 0) || !(height > 0)) {
        intrinsicWidth = boxWidth;
        intrinsicHeight = boxHeight;
    }
    double scale = 1;
    if (maxWidth > 0 && maxWidth < intrinsicWidth)
        scale = maxWidth / intrinsicWidth;
    // Height is compared after the width's scaling. A 400 x 300 picture limited to 200 x 100 is
    // first halved to a height of 150, then scaled by 1/3 to 133 x 100.
    if (maxHeight > 0 && maxHeight < intrinsicHeight * scale)
        scale = maxHeight / intrinsicHeight;
    const double rasterWidth = PixelSize(intrinsicWidth * scale);
    const double rasterHeight = PixelSize(intrinsicHeight * scale);
    // Refused before anything is allocated, with the decoder's own limits.
    if (!(rasterWidth <= MaxDecodedImageSide && rasterHeight <= MaxDecodedImageSide &&
          IsDecodableImageSize(int64_t(rasterWidth), int64_t(rasterHeight))))
        throw ESvgUnsupported(
            FormatText(QStringLiteral("picture of %s x %s pixels is too large"),
                       {QString::number(rasterWidth, 'g', 12), QString::number(rasterHeight, 'g', 12)}));

    // The budget is reset first because the paint servers are collected against its point limit,
    // which grows with the length of the text.
    FBudget = TSvgRenderBudget{};
    FBudget.MaxFillPoints = TSvgRenderBudget::BaseFillPoints + FText.size() / TSvgRenderBudget::CharsPerFillPoint;
    // Clip paths are held for the whole picture: together they hold at most what one fill may.
    TSvgPointBudget clipPoints{FBudget.MaxFillPoints};
    FServers = CollectPaintServers(FText, &clipPoints);
    if (clipPoints.Exceeded)
        throw ESvgUnsupported(QStringLiteral("too much to draw"));
    // A document with more elements than may be walked is refused before anything is drawn.
    if (CollectDefinitions(root.IsSelfClosing ? FText.size() : root.Stop) > TSvgRenderBudget::MaxElements)
        throw ESvgUnsupported(QStringLiteral("too many elements"));
    FRaster = TMarkdownPixelRaster::Create(int(rasterWidth), int(rasterHeight));
    const int64_t rasterPixels = int64_t(FRaster.Width) * FRaster.Height;
    // Row and pixel limits grow with the raster's area, so they can be set only now that its size
    // is known.
    FBudget.MaxEdgeRows = TSvgRenderBudget::BaseEdgeRows + TSvgRenderBudget::EdgeRowsPerPixel * rasterPixels;
    FBudget.MaxPixels = TSvgRenderBudget::BasePixels + TSvgRenderBudget::PixelsPerPixel * rasterPixels;

    TSvgFrame rootFrame;
    // The left matrix applies first: the view box origin moves to 0, then each axis is stretched
    // by itself. With view box 10 10 100 50 on 200 x 100 pixels, the point (60, 35) becomes (50,
    // 25) and then (100, 50).
    rootFrame.Matrix =
        TSvgMatrix::Translation(-viewBox[0], -viewBox[1])
            .Multiply(TSvgMatrix::Scaling(float(rasterWidth / boxWidth), float(rasterHeight / boxHeight)));
    FStack.assign(1, rootFrame);
    FDepth = 0;
    if (!root.IsSelfClosing)
        ++FDepth;
    // The root's own style, transform, clip and mask go into a second frame above the base one.
    PushFrame(root);
    // A self-closing root is a valid, empty picture of its size.
    if (!root.IsSelfClosing)
        RenderFragment(QStringView(FText).mid(root.Stop));
    TMarkdownSvgRaster result;
    result.Width = FRaster.Width;
    result.Height = FRaster.Height;
    result.Pixels = std::move(FRaster.Pixels);
    FRaster = TMarkdownPixelRaster{};
    return result;
}

// Reads the whole text once, noting where each element with an id starts and stops, and counts the
// start tags that the main walk would meet from walkStart on. When an id occurs twice, the element
// whose end is read last wins. An element that is never closed is not recorded.
int64_t TNativeSvgRenderer::CollectDefinitions(qsizetype walkStart) {
    struct TOpenElement {
        qsizetype Start;
        QString Id;
    };
    std::vector<TOpenElement> open;
    FDefinitions.clear();
    // The walk charges every start tag it reads, definitions included, and ends at an svg end tag or at an end
    // tag that closes more than it opened, if not sooner.
    int64_t walked = 0;
    int walkDepth = 0;
    bool walking = walkStart < FText.size();
    TSvgXmlScanner scanner(FText);
    TSvgXmlElement element;
    while (scanner.ReadElement(element)) {
        if (walking && element.Start >= walkStart) {
            if (!element.IsClosing) {
                ++walked;
                if (!element.IsSelfClosing)
                    ++walkDepth;
            } else if (SameSvgName(element.Name, QLatin1String("svg")) || --walkDepth < 0) {
                walking = false;
            }
        }
        if (element.IsClosing) {
            // End tags close the innermost open element whatever their name, and a surplus end tag
            // is passed over.
            if (open.empty())
                continue;
            const TOpenElement top = std::move(open.back());
            open.pop_back();
            if (!top.Id.isEmpty())
                FDefinitions.insert(top.Id, {top.Start, element.Stop});
            continue;
        }
        const QString id = element.Attribute(QLatin1String("id"));
        if (element.IsSelfClosing) {
            if (!id.isEmpty())
                FDefinitions.insert(id, {element.Start, element.Stop});
        } else {
            open.push_back({element.Start, id});
        }
    }
    return walked;
}

// The view covers the element with its own tags, so a referenced element brings its own
// attributes; callers that want only the content take InnerContent of it.
bool TNativeSvgRenderer::FindDefinition(const QString& id, QStringView& text) const {
    const auto found = FDefinitions.constFind(id);
    if (found == FDefinitions.constEnd())
        return false;
    text = QStringView(FText).mid(found->Start, found->Stop - found->Start);
    return true;
}

// Walks one stretch of text, either the document after its root tag or the source of a reference,
// mask or pattern, and draws what it meets on top of the current frame. FDepth counts the open
// elements. Frames, layers, depth and skipping state are back to their entry values on return, so
// a caller can pop its own frame afterwards.
void TNativeSvgRenderer::RenderFragment(QStringView text) {
    // This bound also ends references that lead back to themselves, such as a use inside the
    // element it names.
    if (FFragmentDepth >= MaxFragmentDepth)
        throw ESvgUnsupported(QStringLiteral("nested references"));
    // Text walked again through references counts again, which bounds small definitions used many
    // times.
    FBudget.WalkedText += text.size();
    if (FBudget.WalkedText > TSvgRenderBudget::MaxWalkedText)
        throw ESvgUnsupported(QStringLiteral("too many elements"));
    ++FFragmentDepth;
    // Marks how much belongs to the caller: end tags in this text may close only the frames and
    // layers pushed above these sizes.
    const size_t frames = FStack.size();
    const size_t layers = FLayers.size();
    const int startDepth = FDepth;
    const bool skipping = FSkipping;
    const int skipUntil = FSkipUntilDepth;
    FSkipping = false;

    TSvgXmlScanner scanner(text);
    TSvgXmlElement element;
    while (scanner.ReadElement(element)) {
        const QString name = element.Name.toLower();
        if (element.IsClosing) {
            --FDepth;
            if (FSkipping) {
                // FSkipUntilDepth is the depth inside the skipped element. For defs opened at
                // depth 2 it is 3: closing a child returns to 3 and skipping goes on, closing defs
                // gives 2 and ends it.
                if (FDepth < FSkipUntilDepth)
                    FSkipping = false;
                if (FDepth < startDepth)
                    break;
                continue;
            }
            // A layer remembers the depth inside its element, so it is due once the depth falls
            // below that. End tags of children leave it open.
            while (FLayers.size() > layers && FLayerDepths.back() > FDepth)
                EndFilterLayer();
            if (FStack.size() > frames)
                PopFrame();
            // Content after the first svg end tag, also of a nested svg element, is not drawn.
            if (name == QLatin1String("svg") || FDepth < startDepth)
                break;
            continue;
        }
        // Charged before the skip test, so elements within skipped definitions count as well.
        ChargeElement();
        const bool selfClosing = element.IsSelfClosing;
        if (FSkipping) {
            if (!selfClosing)
                ++FDepth;
            continue;
        }
        if (IsDefinitionElement(name)) {
            // A self-closing definition has no content and no end tag, so neither depth nor
            // skipping may change for it.
            if (!selfClosing) {
                FSkipping = true;
                FSkipUntilDepth = ++FDepth;
            }
            continue;
        }
        if (name == QLatin1String("foreignobject"))
            throw ESvgUnsupported(element.Name);
        // Raised before the frame and the filter layer are made, because both record the depth
        // inside the element.
        if (!selfClosing)
            ++FDepth;
        if (name == QLatin1String("use")) {
            PushFrame(element);
            DrawUse(element);
            if (selfClosing)
                PopFrame();
            continue;
        }
        QString filterId;
        const auto filter = ReferencedId(element, "filter", filterId) ? FServers.Filters.constFind(filterId)
                                                                      : FServers.Filters.constEnd();
        // A filter id that names no known filter leaves the element drawn as if it had none.
        const bool layered = filter != FServers.Filters.constEnd();
        if (layered)
            BeginFilterLayer(filter.value());
        PushFrame(element);
        DrawElement(element, name);
        // An element with content keeps its frame and layer for its children, and its end tag
        // closes them; a self-closing one has no end tag and closes them here.
        if (selfClosing) {
            if (layered)
                EndFilterLayer();
            PopFrame();
        }
    }
    // Elements left open at the end of the text are finished, so that no backdrop is lost.
    while (FLayers.size() > layers)
        EndFilterLayer();
    while (FStack.size() > frames)
        PopFrame();
    // Unbalanced tags in a fragment may have shifted the depth, which would mislead the caller's
    // own end tags.
    FDepth = startDepth;
    FSkipping = skipping;
    FSkipUntilDepth = skipUntil;
    --FFragmentDepth;
}

// The copy shares the mask but owns none of its bytes, so popping it does not release what the
// original frame will release.
void TNativeSvgRenderer::PushCopy(const TSvgFrame& frame) {
    FStack.push_back(frame);
    FStack.back().OwnedMaskBytes = 0;
}

void TNativeSvgRenderer::SetMask(TSvgFrame& frame, std::vector<uint8_t> mask) {
    const int64_t bytes = int64_t(mask.size());
    // The new mask is charged before the old one is released, since both exist at this moment.
    ChargeLive(bytes);
    ReleaseLive(frame.OwnedMaskBytes);
    frame.OwnedMaskBytes = bytes;
    frame.Mask = std::make_shared<const std::vector<uint8_t>>(std::move(mask));
}

// Builds the frame from its parent in a fixed order: style, then transform, then clip path, which
// is read in the element's own space and so needs the finished matrix. The mask comes last, after
// the push, because MaskFromElement takes matrix, style and clip from the top frame.
void TNativeSvgRenderer::PushFrame(const TSvgXmlElement& element) {
    TSvgFrame frame = FStack.back();
    frame.OwnedMaskBytes = 0;
    frame.Depth = FDepth;
    frame.Style = TSvgStyle::Read(element, frame.Style);
    QString transform;
    // The element's own transform applies first and those of its ancestors after it.
    if (element.TryAttribute(QLatin1String("transform"), transform))
        frame.Matrix = TSvgMatrix::Parse(transform).Multiply(frame.Matrix);
    QString id;
    if (ReferencedId(element, "clip-path", id)) {
        const std::shared_ptr<const std::vector<uint8_t>> clipped = ClipMask(id, frame);
        // An unknown clip path hands back the inherited mask, which another frame has already paid
        // for.
        if (clipped != frame.Mask) {
            // Each frame that takes the clip is charged for it, even when ClipMask returns a kept
            // result, so that every pop releases what its push charged.
            ChargeLive(int64_t(clipped->size()));
            frame.OwnedMaskBytes = int64_t(clipped->size());
            frame.Mask = clipped;
        }
    }
    FStack.push_back(std::move(frame));
    std::vector<uint8_t> mask;
    if (ReferencedId(element, "mask", id) && MaskFromElement(id, mask))
        SetMask(FStack.back(), std::move(mask));
}

void TNativeSvgRenderer::PopFrame() {
    // The bottom frame stays, so FStack.back() remains valid even when the text has too many end
    // tags.
    if (FStack.size() <= 1)
        return;
    ReleaseLive(FStack.back().OwnedMaskBytes);
    FStack.pop_back();
}

// Gives the coverage of the clip path combined with the mask already in force. Only the latest
// result is kept, and it serves again only for the same id, matrix, raster size and inherited
// mask.
std::shared_ptr<const std::vector<uint8_t>> TNativeSvgRenderer::ClipMask(const QString& id, const TSvgFrame& frame) {
    const auto found = FServers.ClipPaths.constFind(id);
    if (found == FServers.ClipPaths.constEnd())
        return frame.Mask; // an undefined clip path clips nothing
    // Drawings often clip run after run of elements with one clip path in one user space.
    if (FLastClip.Result && FLastClip.Id == id && FLastClip.Matrix == frame.Matrix &&
        FLastClip.Width == FRaster.Width && FLastClip.Height == FRaster.Height && FLastClip.Inherited == frame.Mask)
        return FLastClip.Result;
    const int64_t pixels = int64_t(FRaster.Width) * FRaster.Height;
    // The coverage is drawn through a raster of four bytes a pixel.
    ChargePixels(pixels * 2);
    // Four bytes a pixel for the raster and one for the coverage, needed only while the clip is
    // drawn. The byte that lasts is charged by PushFrame.
    ChargeLive(pixels * 5);
    std::vector<uint8_t> coverage = ClipCoverage(found.value(), frame.Matrix, FRaster.Width, FRaster.Height);
    ReleaseLive(pixels * 5);
    auto result = std::make_shared<const std::vector<uint8_t>>(CombineMasks(frame.Mask.get(), std::move(coverage)));
    // Keeping a pointer to the inherited mask holds it alive, so a later mask cannot take its
    // address and be mistaken for it.
    FLastClip = {id, frame.Matrix, FRaster.Width, FRaster.Height, frame.Mask, result};
    return result;
}

// Draws the mask's content offscreen and turns its luminance into coverage. An unknown or empty
// mask gives false, and PushFrame then leaves the element with its earlier mask.
bool TNativeSvgRenderer::MaskFromElement(const QString& id, std::vector<uint8_t>& mask) {
    QStringView source;
    if (!FindDefinition(id, source))
        return false;
    const QStringView content = InnerContent(source);
    if (content.isEmpty())
        return false;
    const TSvgFrame& element = FStack.back();
    // The mask content itself is not clipped by what it masks, and the element's opacity applies once, when
    // the element is drawn, not to its mask as well.
    TSvgFrame frame = element;
    frame.Mask.reset();
    frame.Style.Opacity = 1;
    // Pays for turning the drawn pixels into a mask; RenderOffscreen charges separately for its
    // raster.
    ChargePixels(int64_t(FRaster.Width) * FRaster.Height);
    // The element reference points into FStack, which the offscreen drawing pushes to, so the
    // inherited mask gets a pointer of its own first.
    const std::shared_ptr<const std::vector<uint8_t>> inherited = element.Mask;
    const TMarkdownPixelRaster drawn = RenderOffscreen(FRaster.Width, FRaster.Height, frame, content);
    mask = CombineMasks(inherited.get(), LuminanceMask(drawn));
    return true;
}

// Expects the use element's own frame on top, so that the referenced element inherits its style,
// clip and mask. An unknown reference draws nothing.
void TNativeSvgRenderer::DrawUse(const TSvgXmlElement& element) {
    QStringView definition;
    if (!FindDefinition(Reference(element), definition))
        return;
    TSvgFrame frame = FStack.back();
    // The offset applies in the user space of the use element: x = 10 under a scale of 2 moves the
    // content by 20 pixels.
    frame.Matrix = TSvgMatrix::Translation(LengthOr(element, "x", 0), LengthOr(element, "y", 0)).Multiply(frame.Matrix);
    PushCopy(frame);
    RenderFragment(definition);
    PopFrame();
}

void TNativeSvgRenderer::DrawElement(const TSvgXmlElement& element, const QString& lowerName) {
    if (lowerName == QLatin1String("text")) {
        DrawText(element);
    } else if (lowerName == QLatin1String("image")) {
        DrawImage(element);
    } else {
        // The shape's points are charged as they are made, a curve's before it is flattened.
        TSvgPointBudget budget{FBudget.MaxFillPoints};
        std::vector<TSvgSubPath> subPaths = TSvgShapes::ShapeSubPaths(element, lowerName, &budget);
        if (budget.Exceeded)
            throw ESvgUnsupported(QStringLiteral("too much to draw"));
        // An element that yields no sub paths draws nothing itself, yet its frame still serves its
        // children. Lines and polylines are marked as not filled and show only their stroke.
        if (!subPaths.empty())
            DrawSubPaths(std::move(subPaths),
                         lowerName != QLatin1String("line") && lowerName != QLatin1String("polyline"));
    }
}

// Takes the sub paths by value because their points are mapped in place and freed along the way.
void TNativeSvgRenderer::DrawSubPaths(std::vector<TSvgSubPath> subPaths, bool fill) {
    // A copy: drawing a pattern pushes frames of its own.
    const TSvgFrame frame = FStack.back();
    const TSvgStyle& style = frame.Style;
    if (!(fill && style.HasFill) && !style.HasStroke)
        return;
    // Into raster pixels once, for the fill and the stroke alike.
    for (TSvgSubPath& path : subPaths)
        for (TLayoutPointF& point : path.Points)
            point = frame.Matrix.Apply(point);
    if (fill && style.HasFill) {
        // Two points enclose no area, so such paths are left out of the fill. Points are counted
        // first, so that too large a fill is refused before its contours are copied.
        int64_t points = 0;
        for (const TSvgSubPath& path : subPaths)
            if (path.Points.size() > 2)
                points += int64_t(path.Points.size());
        CheckFillPoints(points);
        TMarkdownContours contours;
        for (const TSvgSubPath& path : subPaths)
            if (path.Points.size() > 2)
                contours.push_back(path.Points);
        if (!contours.empty())
            Fill(contours,
                 ResolvePaint(style.FillPaintId, style.FillColor, frame.Matrix, contours,
                              style.Opacity * style.FillOpacity),
                 style.FillRule, frame.Mask);
    }
    // The stroke comes after the fill and so lies over its inner half.
    if (style.HasStroke) {
        // The outline is built in raster pixels, so the width takes the matrix's average scale and
        // stays even when the axes scale differently. A width of 1 at scale 0.02 would be 0.02
        // pixels and is raised to 0.1.
        float width = frame.Matrix.AverageScale() * style.StrokeWidth;
        if (!(width >= 0.1f))
            width = 0.1f; // also NaN
        // Counted, and refused when too much, before a point of the outline is made.
        TMarkdownStrokeSize size;
        for (const TSvgSubPath& path : subPaths) {
            // Stopping here also keeps the remaining limit passed to StrokeSize from going
            // negative.
            if (size.Points > FBudget.MaxFillPoints)
                break;
            const TMarkdownStrokeSize one = TMarkdownPolygonRasterizer::StrokeSize(
                path.Points, path.IsClosed, style.RoundJoins, width / 2, style.RoundCaps, FRaster.Height,
                FBudget.MaxFillPoints - size.Points);
            size.Points += one.Points;
            size.EdgeRows += one.EdgeRows;
        }
        CheckFillPoints(size.Points);
        CheckEdgeRows(size.Points + size.EdgeRows);
        TMarkdownContours pieces;
        for (TSvgSubPath& path : subPaths) {
            TMarkdownContours stroke = TMarkdownPolygonRasterizer::StrokeContours(
                path.Points, path.IsClosed, style.RoundJoins, width / 2, style.RoundCaps);
            // The source points are freed as soon as their outline exists, so the two sets do not
            // pile up.
            path.Points = {};
            std::move(stroke.begin(), stroke.end(), std::back_inserter(pieces));
        }
        // Pieces of a stroke overlap at joins and caps. NonZero paints the overlaps once, where
        // EvenOdd would cut holes in them.
        if (!pieces.empty())
            Fill(pieces,
                 ResolvePaint(style.StrokePaintId, style.StrokeColor, frame.Matrix, pieces,
                              style.Opacity * style.StrokeOpacity),
                 TMarkdownFillRule::NonZero, frame.Mask);
    }
}

// The common end of shapes, strokes and text. All charges are made before the rasterizer runs, so
// a refused fill has not touched the raster.
void TNativeSvgRenderer::Fill(const TMarkdownContours& contours, const TMarkdownPaint& paint, TMarkdownFillRule rule,
                              const std::shared_ptr<const std::vector<uint8_t>>& mask) {
    TLayoutRectF bounds;
    if (!ContourBounds(contours, bounds))
        return;
    int64_t points = 0;
    for (const TMarkdownContour& contour : contours)
        points += int64_t(contour.size());
    CheckFillPoints(points);
    const int64_t rows = VisitedSpan(bounds.Top, bounds.Bottom, FRaster.Height);
    // One column more than the bounds is charged, up to the raster's width: bounds from 2.3 to 5.5
    // span 4 columns and are charged as 5.
    const int64_t columns = std::min<int64_t>(VisitedSpan(bounds.Left, bounds.Right, FRaster.Width) + 1, FRaster.Width);
    // Each edge is sorted once and met on the rows it spans.
    const int64_t edgeRows = points + TMarkdownPolygonRasterizer::EdgeRows(contours, FRaster.Height);
    CheckEdgeRows(edgeRows);
    FBudget.EdgeRows += edgeRows;
    ChargePixels(rows * columns);
    // The rasterizer ignores a mask whose length is not the pixel count, so an empty one stands
    // for no mask.
    static const std::vector<uint8_t> noMask;
    TMarkdownPolygonRasterizer::FillWithPaint(FRaster, contours, paint, rule, mask ? *mask : noMask);
}

// Tries the id as a pattern, then as a gradient. If neither fits, or there is no id, the plain
// colour is used with the opacity folded into it.
TMarkdownPaint TNativeSvgRenderer::ResolvePaint(const QString& paintId, uint32_t color, const TSvgMatrix& matrix,
                                                const TMarkdownContours& contours, float opacity) {
    if (!paintId.isEmpty()) {
        TMarkdownPaint pattern;
        if (TryPatternPaint(paintId, matrix, contours, pattern))
            return pattern;
        const auto gradient = FServers.Gradients.constFind(paintId);
        if (gradient != FServers.Gradients.constEnd())
            return GradientPaint(gradient.value(), contours, matrix, opacity);
    }
    return TMarkdownPaint::SolidColor(TSvgValues::ApplyOpacity(color, opacity));
}

// Draws one tile of the pattern and returns it as a repeating paint. False means the id gives no
// usable pattern, and ResolvePaint goes on to gradients; only too large a tile or its content can
// fail the picture.
bool TNativeSvgRenderer::TryPatternPaint(const QString& id, const TSvgMatrix& matrix, const TMarkdownContours& contours,
                                         TMarkdownPaint& paint) {
    QStringView source;
    if (!FindDefinition(id, source))
        return false;
    TSvgXmlScanner scanner(source);
    TSvgXmlElement pattern;
    // Definitions hold elements of every kind under their ids, so the one found may well be a
    // gradient.
    if (!scanner.ReadElement(pattern) || pattern.IsClosing || !SameSvgName(pattern.Name, QLatin1String("pattern")))
        return false;
    float x = 0, y = 0, width = 0, height = 0;
    TryNumberOrPercent(pattern, "x", x);
    TryNumberOrPercent(pattern, "y", y);
    if (!TryNumberOrPercent(pattern, "width", width) || !TryNumberOrPercent(pattern, "height", height))
        return false;
    double tileWidth = 0, tileHeight = 0;
    TLayoutPointF origin;
    // In user space the size is multiplied by the matrix's scale. Otherwise the numbers are
    // fractions of the painted shape's box, which is in pixels already: 0.25 of a box 200 wide
    // gives 50, and x = 0.1 with the box at 40 starts the tile at 60.
    if (SameSvgName(QStringView(pattern.Attribute(QLatin1String("patternUnits"))).trimmed(),
                    QLatin1String("userSpaceOnUse"))) {
        const double scale = matrix.AverageScale();
        tileWidth = scale * width;
        tileHeight = scale * height;
        origin = matrix.Apply({x, y});
    } else {
        TLayoutRectF box;
        if (!ContourBounds(contours, box))
            return false;
        tileWidth = double(box.Width()) * width;
        tileHeight = double(box.Height()) * height;
        origin = {box.Left + box.Width() * x, box.Top + box.Height() * y};
    }
    // A tile is a raster and needs whole pixels; a side that rounds to 0 gives no pattern.
    tileWidth = std::nearbyint(tileWidth);
    tileHeight = std::nearbyint(tileHeight);
    if (!(tileWidth > 0) || !(tileHeight > 0))
        return false;
    // Checked while still in double, so an infinite or huge side is refused before it is converted
    // to an integer.
    if (!(tileWidth <= MaxDecodedImageSide && tileHeight <= MaxDecodedImageSide &&
          IsDecodableImageSize(int64_t(tileWidth), int64_t(tileHeight))))
        throw ESvgUnsupported(QStringLiteral("pattern tile too large"));
    const QStringView content = InnerContent(source);
    if (content.isEmpty())
        return false;
    // The tile starts without a mask, since clipping belongs to the shape that is painted. The
    // scale comes from the rounded size: a width of 10 that gives 20.3 pixels becomes 20 and scale
    // 2, so the content fits the tile exactly.
    TSvgFrame frame;
    frame.Matrix = TSvgMatrix::Scaling(float(tileWidth / width), float(tileHeight / height));
    frame.Style = FStack.back().Style;
    // Content that inherits the fill gets the plain colour, not this pattern again.
    frame.Style.FillPaintId.clear();
    frame.Depth = FDepth;
    const TMarkdownPixelRaster tile = RenderOffscreen(int(tileWidth), int(tileHeight), frame, content);
    paint = TMarkdownPaint::Tiled(origin, tile.Width, tile.Height, tile.Pixels);
    return true;
}

// Lets the ordinary drawing code work on another raster by putting it in the place of FRaster. The
// caller's raster waits in the local variable until the second swap returns it and leaves the
// finished drawing to be returned.
TMarkdownPixelRaster TNativeSvgRenderer::RenderOffscreen(int width, int height, const TSvgFrame& frame,
                                                         QStringView content) {
    const int64_t bytes = int64_t(width) * height * 4;
    ChargePixels(bytes / 4);
    ChargeLive(bytes);
    TMarkdownPixelRaster drawn = TMarkdownPixelRaster::Create(width, height);
    std::swap(FRaster, drawn);
    PushCopy(frame);
    RenderFragment(content);
    PopFrame();
    std::swap(FRaster, drawn);
    ReleaseLive(bytes);
    return drawn;
}

// Sets the current raster aside as the backdrop and lets the element and its children draw on an
// empty one of the same size. Three stacks grow together here and shrink together in
// EndFilterLayer, innermost layer last.
void TNativeSvgRenderer::BeginFilterLayer(const std::vector<TSvgFilterStep>& steps) {
    const int64_t bytes = FRaster.ByteCount();
    ChargePixels(bytes / 4);
    ChargeLive(bytes);
    TMarkdownPixelRaster layer = TMarkdownPixelRaster::Create(FRaster.Width, FRaster.Height);
    FLayers.push_back(std::move(FRaster));
    FRaster = std::move(layer);
    // Only a pointer is kept, so the filters in FServers must not change while a layer is open.
    FPendingFilters.push_back(&steps);
    FLayerDepths.push_back(FDepth);
}

void TNativeSvgRenderer::EndFilterLayer() {
    const std::vector<TSvgFilterStep>& steps = *FPendingFilters.back();
    FPendingFilters.pop_back();
    FLayerDepths.pop_back();
    // The finished layer has to leave FRaster before the backdrop moves back into it.
    TMarkdownPixelRaster layer = std::move(FRaster);
    FRaster = std::move(FLayers.back());
    FLayers.pop_back();
    const int64_t bytes = layer.ByteCount();
    ReleaseLive(bytes);
    const TMarkdownPixelRaster filtered =
        ApplyFilterChain(layer, steps, [this, bytes](int64_t pixels, int64_t rasters) {
            // Memory is only tested for the rasters the chain holds at once, not added, so nothing
            // has to be given back when the chain ends.
            ChargePixels(pixels);
            if (FBudget.LiveBytes + rasters * bytes > TSvgRenderBudget::MaxLiveBytes)
                throw ESvgUnsupported(QStringLiteral("too much memory"));
        });
    ChargePixels(bytes / 4);
    FRaster = CompositeOver(filtered, FRaster);
}

// Turns the text into glyph outlines and fills them like any shape. If no outlines can be had, the
// whole picture is refused.
void TNativeSvgRenderer::DrawText(const TSvgXmlElement& element) {
    const QString text = element.Text.trimmed();
    if (text.isEmpty())
        return;
    const TSvgFrame frame = FStack.back();
    const TSvgStyle& style = frame.Style;
    TMarkdownGlyphRun run;
    if (!TryOutlineText(TSvgValues::ResolveFontFamily(style.FontFamily), style.Bold, style.Italic, style.FontSize, text,
                        run))
        throw ESvgUnsupported(QStringLiteral("text outlines"));
    float x = LengthOr(element, "x", 0);
    const float y = LengthOr(element, "y", 0);
    float horizontal = 1;
    float textLength = 0;
    QString value;
    // The text is stretched to the wanted length: an advance of 80 with a textLength of 100 gives
    // 1.25. Without any advance the factor stays 1, which avoids a division by zero.
    if (element.TryAttribute(QLatin1String("textLength"), value) && TSvgValues::ParseLength(value, textLength) &&
        run.Advance > 0)
        horizontal = textLength / run.Advance;
    // Anchoring uses the stretched advance, so text 100 long centred on x = 200 starts at 150.
    const float advance = run.Advance * horizontal;
    const QStringView anchor = QStringView(style.Anchor).trimmed();
    if (SameSvgName(anchor, QLatin1String("middle")))
        x -= advance / 2;
    else if (SameSvgName(anchor, QLatin1String("end")))
        x -= advance;
    // The stretch applies before the move to x and y, so it widens the glyphs without shifting
    // where the text starts.
    const TSvgMatrix matrix =
        TSvgMatrix::Scaling(horizontal, 1).Multiply(TSvgMatrix::Translation(x, y)).Multiply(frame.Matrix);
    TMarkdownContours contours;
    for (const TMarkdownContour& glyph : run.Contours)
        if (glyph.size() > 2)
            contours.push_back(Mapped(glyph, matrix));
    if (contours.empty())
        return;
    // Text is always filled, with the fill paint even where the fill is "none", and never stroked.
    Fill(contours,
         ResolvePaint(style.FillPaintId, style.FillColor, frame.Matrix, contours, style.Opacity * style.FillOpacity),
         TMarkdownFillRule::NonZero, frame.Mask);
}

// Draws an embedded image by walking the raster pixels it may cover and looking up the image pixel
// behind each. Only base64 data is accepted; another source fails the picture.
void TNativeSvgRenderer::DrawImage(const TSvgXmlElement& element) {
    QString href;
    if (!element.TryAttribute(QLatin1String("href"), href))
        href = element.Attribute(QLatin1String("xlink:href"));
    const QString source = href.trimmed();
    const qsizetype comma = source.indexOf(u',');
    if (!source.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || comma < 0 ||
        !source.left(comma).toLower().contains(QLatin1String("base64")))
        throw ESvgUnsupported(QStringLiteral("image source"));
    TMarkdownPixelRaster image;
    // The decoded buffer must match its stated size, because the loop below indexes it by width
    // and height.
    if (!TryDecodeImage(QByteArray::fromBase64(QStringView(source).mid(comma + 1).toLatin1()), image) ||
        !IsDecodableImageSize(image.Width, image.Height) || image.ByteCount() != int64_t(image.Pixels.size()))
        throw ESvgUnsupported(QStringLiteral("image format"));
    const float x = LengthOr(element, "x", 0), y = LengthOr(element, "y", 0);
    const float width = LengthOr(element, "width", float(image.Width));
    const float height = LengthOr(element, "height", float(image.Height));
    if (!(width > 0) || !(height > 0))
        return;
    const TSvgFrame frame = FStack.back();
    // Maps image pixels to raster pixels: an image 100 pixels wide shown at width 50 is halved,
    // then moved to x and y, then placed by the frame.
    const TSvgMatrix m = TSvgMatrix::Scaling(width / image.Width, height / image.Height)
                             .Multiply(TSvgMatrix::Translation(x, y))
                             .Multiply(frame.Matrix);
    const double determinant = double(m.A) * m.D - double(m.B) * m.C;
    // A matrix that flattens the image to a line or point has no usable inverse; the negated test
    // also catches NaN.
    if (!(std::fabs(determinant) >= 1e-6))
        return;
    // The inverse maps pixel centres back into the image.
    const double ia = m.D / determinant, ib = -m.B / determinant, ic = -m.C / determinant, id = m.A / determinant;
    // The offset is carried through the inverse too. With scale 2 and offset 10, the factor is 0.5
    // and this term -5, so raster position 20 reads image position 5.
    const double ie = -(ia * m.E + ic * m.F), iff = -(ib * m.E + id * m.F);
    // All four corners are mapped because a rotated image's box is not given by two of them.
    TMarkdownContours corners{{m.Apply({0, 0}), m.Apply({float(image.Width), 0}),
                               m.Apply({float(image.Width), float(image.Height)}), m.Apply({0, float(image.Height)})}};
    TLayoutRectF box;
    if (!ContourBounds(corners, box))
        return;
    // The clamps let first reach the size and last reach -1, so an image wholly outside gives
    // first > last and is skipped. One that ends at -5 gives first 0 and last -1.
    const int firstX = int(std::clamp(std::floor(double(box.Left)), 0.0, double(FRaster.Width)));
    const int lastX = int(std::clamp(std::ceil(double(box.Right)), -1.0, double(FRaster.Width - 1)));
    const int firstY = int(std::clamp(std::floor(double(box.Top)), 0.0, double(FRaster.Height)));
    const int lastY = int(std::clamp(std::ceil(double(box.Bottom)), -1.0, double(FRaster.Height - 1)));
    if (firstX > lastX || firstY > lastY)
        return;
    ChargePixels(int64_t(lastX - firstX + 1) * (lastY - firstY + 1));
    // A clamp passes NaN through, so it is turned into 0 beforehand.
    const double opacity = std::isnan(frame.Style.Opacity) ? 0.0 : std::clamp(double(frame.Style.Opacity), 0.0, 1.0);
    const bool masked = frame.Mask && int64_t(frame.Mask->size()) == int64_t(FRaster.Width) * FRaster.Height;
    for (int py = firstY; py <= lastY; ++py) {
        for (int px = firstX; px <= lastX; ++px) {
            const double cx = px + 0.5, cy = py + 0.5;
            const double ux = ia * cx + ic * cy + ie, uy = ib * cx + id * cy + iff;
            // The box of a rotated image holds pixels outside the image itself, which are passed
            // over here. With negatives gone, the conversion to an integer below rounds down to
            // the pixel that contains the point.
            if (!(ux >= 0 && ux < image.Width && uy >= 0 && uy < image.Height))
                continue;
            const uint8_t* from = image.Pixels.data() + (int64_t(uy) * image.Width + int64_t(ux)) * 4;
            const int64_t index = int64_t(py) * FRaster.Width + px;
            double f = opacity;
            if (masked)
                f = f * (*frame.Mask)[size_t(index)] / 255;
            // Image colours are premultiplied, so they need only the factor f, while the backdrop
            // keeps 1 - a. An opaque value of 200 at half opacity over 100 gives 100 + 50 = 150.
            const double a = from[3] / 255.0 * f;
            if (!(a > 0))
                continue;
            uint8_t* to = FRaster.Pixels.data() + index * 4;
            for (int c = 0; c < 4; ++c)
                to[c] = RoundToByte(from[c] * f + to[c] * (1 - a));
        }
    }
}

// The boundary where drawing errors become a false result. The raster is empty whenever false is
// returned, and the message pointer may be null.
bool TryRenderNativeSvg(const QByteArray& bytes, float maxWidth, float maxHeight, TMarkdownSvgRaster& raster,
                        QString* message) {
    raster = TMarkdownSvgRaster{};
    try {
        // A new renderer for each picture, so one that stopped halfway leaves no frames, layers or
        // budget behind.
        TNativeSvgRenderer renderer;
        raster = renderer.Render(QString::fromUtf8(bytes), maxWidth, maxHeight);
        if (raster.Width > 0 && raster.Height > 0)
            return true;
        if (message)
            *message = QStringLiteral("empty picture");
    } catch (const EMarkdownError& error) {
        if (message)
            *message = error.Message();
    } catch (const std::exception& error) {
        if (message)
            *message = QString::fromUtf8(error.what());
    }
    raster = TMarkdownSvgRaster{};
    return false;
}

// After this call the registered function renders through TryRenderNativeSvg. It passes on only
// success or failure, not the message.
void RegisterNativeSvgRasterizer() {
    RegisterSvgRasterizer([](const QByteArray& bytes, float maxWidth, float maxHeight, TMarkdownSvgRaster& raster) {
        return TryRenderNativeSvg(bytes, maxWidth, maxHeight, raster);
    });
}

} // namespace Lumora
