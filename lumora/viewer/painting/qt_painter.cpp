/*
 * Measures text and draws text, rectangles, lines, images, wedges and polygons through a QPainter.
 * A font record is resolved to a cached TFontEntry, which measuring and drawing share. Rectangles
 * and lines are snapped to whole pixels and drawn without antialiasing, while wedges and polygons
 * become antialiased paths. Drawing calls do nothing without a canvas. SaveState and RestoreState
 * must pair up, and restoring also makes the painter forget which font it last set on the canvas.
 */
#include "lumora/viewer/painting/qt_painter.h"

#include "lumora/core/base/defines.h"
#include "lumora/viewer/shared/font_mapping.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Lumora {

namespace {

constexpr float ArcStepDegrees = 1.5f;

// Half to even, as everything handed to the device is snapped to whole pixels edge by edge. A theme may
// hold any length, so values beyond the int range saturate instead of being cast.
int Round(float value) {
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. The limits are compared in
    // double because a float cannot hold 2147483647 exactly.
    const double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (rounded <= -2147483648.0)
        return std::numeric_limits<int>::min();
    // NaN is the one value unequal to itself; it passes both range checks and becomes 0, as
    // casting it would be undefined.
    return rounded == rounded ? static_cast<int>(rounded) : 0;
}

QPoint RoundedPoint(const TLayoutPointF& point) {
    return {Round(point.X), Round(point.Y)};
}

QRect RoundedRect(const TLayoutRectF& bounds) {
    const int left = Round(bounds.Left);
    const int top = Round(bounds.Top);
    return {left, top, Round(bounds.Right) - left, Round(bounds.Bottom) - top};
}

// A filled rectangle thinner than a pixel, such as the rule of a fraction, still covers the one row or column
// its middle lies in; snapping its two edges alone could make it vanish.
QRect FilledRect(const TLayoutRectF& bounds) {
    QRect rect = RoundedRect(bounds);
    // With top 10.6 and bottom 11.2 both edges round to 11 and the height is 0; the middle is
    // 10.9, so row 10 is filled. A height that is zero to begin with stays empty.
    if (rect.height() == 0 && bounds.Height() > 0)
        rect = QRect(rect.left(), static_cast<int>(std::floor((bounds.Top + bounds.Bottom) / 2)), rect.width(), 1);
    if (rect.width() == 0 && bounds.Width() > 0)
        rect = QRect(static_cast<int>(std::floor((bounds.Left + bounds.Right) / 2)), rect.top(), 1, rect.height());
    return rect;
}

// Drops translucency: 0x80FF0000 comes out as solid red. Callers that skip invisible colours must
// test the original value, since the result no longer tells.
QColor OpaqueColor(uint32_t color) {
    return QColor::fromRgb(color | 0xFF000000u);
}

// Pens are at least one pixel wide, so that a hairline still shows.
int PenWidth(float strokeWidth) {
    return std::max(1, Round(strokeWidth));
}

// Gives 360 / 1.5 = 240 points. The first one is not repeated at the end, because StrokeContours
// closes the contour itself.
std::vector<TLayoutPointF> CirclePoints(const TLayoutPointF& center, float radius) {
    const int count = static_cast<int>(std::ceil(360.0f / ArcStepDegrees));
    std::vector<TLayoutPointF> points;
    points.reserve(count);
    for (int k = 0; k < count; ++k) {
        const double angle = 2 * std::numbers::pi * k / count;
        points.push_back({center.X + radius * static_cast<float>(std::cos(angle)),
                          center.Y + radius * static_cast<float>(std::sin(angle))});
    }
    return points;
}

QPolygonF ToPolygon(const std::vector<TLayoutPointF>& points) {
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const TLayoutPointF& point : points)
        polygon.append(QPointF(point.X, point.Y));
    return polygon;
}

} // namespace

TMarkdownQtPainter::TMarkdownQtPainter(QPainter* canvas, int pixelsPerInch)
    : FCanvas(canvas), FPixelsPerInch(pixelsPerInch) {}

TMarkdownQtPainter::~TMarkdownQtPainter() = default;

std::shared_ptr<TMarkdownQtPainter> TMarkdownQtPainter::CreateMeasurer(int pixelsPerInch) {
    auto image = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::transparent);
    auto canvas = std::make_unique<QPainter>(image.get());
    // The constructor keeps only the raw canvas pointer. It stays valid because moving the two
    // unique_ptrs below changes the owner, not the address of the image or the QPainter.
    auto painter = std::make_shared<TMarkdownQtPainter>(canvas.get(), pixelsPerInch);
    painter->FOwnedImage = std::move(image);
    painter->FOwnedPainter = std::move(canvas);
    return painter;
}

// No cache needs clearing here: font requests, recent fonts and text measurements are all looked
// up with the resolution, and the font cache goes by the final pixel size.
void TMarkdownQtPainter::SetPixelsPerInch(int value) {
    FPixelsPerInch = value;
}

// Generic names are tried first, and only other names are checked for availability. The answer is
// kept as long as this painter lives, so a family that becomes available later is not noticed.
QString TMarkdownQtPainter::ResolveFamily(const QString& familyName) {
    auto cached = FFamilyCache.constFind(familyName);
    if (cached != FFamilyCache.constEnd())
        return *cached;
    QString resolved;
    if (!TMarkdownViewerShared::TryResolveGenericFamily(familyName, resolved))
        resolved = IsFontFamilyAvailable(familyName) ? familyName : DefaultFontFamily;
    FFamilyCache.insert(familyName, resolved);
    return resolved;
}

size_t TMarkdownQtPainter::TResolvedFontHash::operator()(const TResolvedFont& font) const {
    return qHashMulti(0, font.Family, font.PixelSize, font.Styles);
}

size_t TMarkdownQtPainter::TFontRequestHash::operator()(const TFontRequest& request) const {
    // The resolution seeds the hash of the font record, as the same record needs a different entry
    // at each resolution.
    return qHash(request.Font, static_cast<size_t>(request.PixelsPerInch));
}

TMarkdownQtPainter::TResolvedFont TMarkdownQtPainter::Resolve(const TMarkdownFontStyle& font) {
    // A size of 16 at 144 pixels per inch gives 144 * 16 / 96 = 24 pixels.
    const int pixelSize = Round(static_cast<float>(FPixelsPerInch) * font.Size / 96.0f);
    const int styles =
        (font.Bold ? 1 : 0) | (font.Italic ? 2 : 0) | (font.Underline ? 4 : 0) | (font.Strikeout ? 8 : 0);
    return {ResolveFamily(font.FamilyName), pixelSize, styles};
}

// A bold italic font of 16 pixels ends in "|16|3", since bold adds 1 and italic 2.
QString TMarkdownQtPainter::FontKey(const TMarkdownFontStyle& font) {
    const TResolvedFont resolved = Resolve(font);
    return resolved.Family + u'|' + QString::number(resolved.PixelSize) + u'|' + QString::number(resolved.Styles);
}

// Looks in three places, cheapest first: the short list of recent fonts, the map of font records
// seen before, and finally AddFontEntry, which resolves the record. The reference returned points
// into FFontCache, from which nothing is removed, so it holds as long as the painter does.
const TMarkdownQtPainter::TFontEntry& TMarkdownQtPainter::FontEntry(const TMarkdownFontStyle& font) {
    for (int i = 0; i < RecentFontCount; ++i) {
        const TRecentFont& recent = FRecentFonts[i];
        if (!recent.Entry || recent.PixelsPerInch != FPixelsPerInch || !recent.Font.SameAs(font))
            continue;
        // The pointer is copied first because the rotation below puts another font into the slot
        // that recent refers to.
        const TFontEntry* entry = recent.Entry;
        // Brings the hit to the front and moves the newer ones back by one: A B C D with a hit on
        // C becomes C A B D.
        if (i > 0)
            std::rotate(FRecentFonts, FRecentFonts + i, FRecentFonts + i + 1);
        return *entry;
    }
    const auto found = FFontRequests.find(TFontRequest{font, FPixelsPerInch});
    const TFontEntry& entry = found != FFontRequests.end() ? *found->second : AddFontEntry(font);
    // Brings the oldest slot to the front, where the next line overwrites it.
    std::rotate(FRecentFonts, FRecentFonts + RecentFontCount - 1, FRecentFonts + RecentFontCount);
    FRecentFonts[0] = TRecentFont{font, FPixelsPerInch, &entry};
    return entry;
}

// Different records can resolve to the same font, such as an unavailable family and the default
// one that replaces it. They then share one entry in FFontCache, while FFontRequests remembers a
// pointer to it for each record.
const TMarkdownQtPainter::TFontEntry& TMarkdownQtPainter::AddFontEntry(const TMarkdownFontStyle& font) {
    const TResolvedFont resolved = Resolve(font);
    auto found = FFontCache.find(resolved);
    if (found == FFontCache.end()) {
        QFont qfont(resolved.Family);
        // Qt refuses pixel sizes below 1; such text is invisible either way.
        qfont.setPixelSize(std::max(1, resolved.PixelSize));
        qfont.setBold(font.Bold);
        qfont.setItalic(font.Italic);
        qfont.setUnderline(font.Underline);
        qfont.setStrikeOut(font.Strikeout);
        // Metrics for the very device drawn on: hinting and resolution then agree with drawText.
        QPaintDevice* device = FCanvas ? FCanvas->device() : nullptr;
        const QFontMetricsF metrics = device ? QFontMetricsF(qfont, device) : QFontMetricsF(qfont);
        const QFontMetrics lineMetrics = device ? QFontMetrics(qfont, device) : QFontMetrics(qfont);
        // Whole-pixel line metrics keep baselines on the pixel grid.
        found = FFontCache
                    .emplace(resolved, TFontEntry{qfont, metrics, static_cast<float>(lineMetrics.lineSpacing()),
                                                  static_cast<float>(lineMetrics.ascent())})
                    .first;
    }
    FFontRequests.emplace(TFontRequest{font, FPixelsPerInch}, &found->second);
    return found->second;
}

void TMarkdownQtPainter::ApplyFont(const TMarkdownFontStyle& font) {
    const TFontEntry& entry = FontEntry(font);
    // Each resolved font has a single entry, so comparing addresses is enough to skip a needless
    // setFont.
    if (FAppliedFont == &entry)
        return;
    FCanvas->setFont(entry.Font);
    FAppliedFont = &entry;
}

// The cache is created on first use, so a painter that only draws never holds one. Empty text
// measures 0 wide but still a full line high.
TLayoutSizeF TMarkdownQtPainter::MeasureText(const QString& text, const TMarkdownFontStyle& font) {
    if (!FMeasureCache)
        FMeasureCache = std::make_unique<TMarkdownMeasureCache>(TMarkdownMeasureCache::DefaultCapacity);
    return FMeasureCache->Measure(text, font, FPixelsPerInch, [&] {
        const TFontEntry& entry = FontEntry(font);
        return TLayoutSizeF{text.isEmpty() ? 0.0f : static_cast<float>(entry.Metrics.horizontalAdvance(text)),
                            entry.LineHeight};
    });
}

float TMarkdownQtPainter::LineHeight(const TMarkdownFontStyle& font) {
    return FontEntry(font).LineHeight;
}

float TMarkdownQtPainter::Baseline(const TMarkdownFontStyle& font) {
    return FontEntry(font).Ascent;
}

void TMarkdownQtPainter::DrawTextRun(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font,
                                     uint32_t color) {
    if (!FCanvas || text.isEmpty())
        return;
    ApplyFont(font);
    // Text is always opaque; the background stays as it is.
    FCanvas->setPen(OpaqueColor(color));
    FCanvas->setBackgroundMode(Qt::TransparentMode);
    // Advances are fractional (the fonts are not hinted horizontally), so x stays as measured: a run that
    // continues another then lands exactly where the glyphs of one whole run would. The baseline is
    // snapped to a pixel row for crisp horizontal stems.
    const float ascent = FontEntry(font).Ascent;
    // drawText expects the baseline, not the top. A top of 10.3 with an ascent of 12 gives 22.3,
    // drawn on row 22.
    FCanvas->drawText(QPointF(topLeft.X, Round(topLeft.Y + ascent)), text);
}

void TMarkdownQtPainter::FillRect(const TLayoutRectF& bounds, uint32_t color) {
    if (!FCanvas || !ColorIsVisible(color))
        return;
    FCanvas->setRenderHint(QPainter::Antialiasing, false);
    // Unlike frames, lines and text, a fill keeps the alpha of its colour.
    FCanvas->fillRect(FilledRect(bounds), QColor::fromRgba(color));
}

void TMarkdownQtPainter::DrawRect(const TLayoutRectF& bounds, uint32_t color, float strokeWidth) {
    if (!FCanvas || !ColorIsVisible(color) || strokeWidth <= 0)
        return;
    const QRect rect = RoundedRect(bounds);
    if (rect.isEmpty())
        return;
    // The frame lies inside the bounds, so that a clip to the bounds keeps all of it.
    const int width = PenWidth(strokeWidth);
    const QColor qcolor = OpaqueColor(color);
    FCanvas->setRenderHint(QPainter::Antialiasing, false);
    // The bars would meet or overlap, and the side bars would have no height left: a frame 3 wide
    // in a rectangle 5 high needs 6 rows. The whole rectangle is filled instead.
    if (2 * width >= rect.width() || 2 * width >= rect.height()) {
        FCanvas->fillRect(rect, qcolor);
        return;
    }
    // The top and bottom bars take the full width and the side bars fit between them, so no pixel
    // is painted twice.
    FCanvas->fillRect(QRect(rect.left(), rect.top(), rect.width(), width), qcolor);
    // QRect::bottom() is the last row inside, hence the + 1. With top 10, height 20 and width 2 it
    // is 29, and the bar starts at row 28.
    FCanvas->fillRect(QRect(rect.left(), rect.bottom() + 1 - width, rect.width(), width), qcolor);
    FCanvas->fillRect(QRect(rect.left(), rect.top() + width, width, rect.height() - 2 * width), qcolor);
    FCanvas->fillRect(QRect(rect.right() + 1 - width, rect.top() + width, width, rect.height() - 2 * width), qcolor);
}

void TMarkdownQtPainter::DrawLine(const TLayoutPointF& startPoint, const TLayoutPointF& endPoint, uint32_t color,
                                  float strokeWidth) {
    if (!FCanvas || !ColorIsVisible(color))
        return;
    FCanvas->setRenderHint(QPainter::Antialiasing, false);
    // A stroke width of zero or less still draws one pixel here, whereas DrawRect draws nothing
    // for it.
    FCanvas->setPen(QPen(OpaqueColor(color), PenWidth(strokeWidth), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    FCanvas->drawLine(RoundedPoint(startPoint), RoundedPoint(endPoint));
}

void TMarkdownQtPainter::DrawImage(const TLayoutRectF& bounds, const QString& source, const TLayoutRectF& sourceRect) {
    if (!FCanvas)
        return;
    const QImage picture = FImageResolver ? FImageResolver(source) : QImage();
    if (!picture.isNull()) {
        // A source rectangle without area stands for the whole picture.
        const QRect from = sourceRect.Width() > 0 && sourceRect.Height() > 0 ? RoundedRect(sourceRect) : picture.rect();
        FCanvas->setRenderHint(QPainter::SmoothPixmapTransform, true);
        FCanvas->drawImage(RoundedRect(bounds), picture, from);
        return;
    }
    // No picture: a frame while it loads, crossed out when it failed.
    DrawRect(bounds, ImagePlaceholderFrameColor, 1);
    // Without a query set, a missing picture counts as still loading and gets the frame alone.
    if (FBrokenImageQuery && FBrokenImageQuery(source)) {
        DrawLine({bounds.Left, bounds.Top}, {bounds.Right, bounds.Bottom}, ImagePlaceholderCrossColor, 1);
        DrawLine({bounds.Right, bounds.Top}, {bounds.Left, bounds.Bottom}, ImagePlaceholderCrossColor, 1);
    }
}

// Angles are in degrees, and with y pointing down a positive sweep runs clockwise. A sweep of 90
// takes 60 steps, so 61 points on the outer arc and, for a ring segment, 61 more on the inner one.
std::vector<TLayoutPointF> TMarkdownQtPainter::WedgeOutline(const TLayoutPointF& center, float outerRadius,
                                                            float innerRadius, float startAngle, float sweepAngle) {
    // Rounding up keeps each step within the limit, and at least one step avoids a division by
    // zero when the sweep is 0.
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweepAngle) / ArcStepDegrees)));
    auto arcPoint = [&](int k, float radius) {
        // Each angle is worked out from the start rather than added up, so errors do not build up
        // and the last point falls on the end of the sweep.
        const double angle = (startAngle + static_cast<double>(sweepAngle) * k / n) * std::numbers::pi / 180.0;
        return TLayoutPointF{center.X + radius * static_cast<float>(std::cos(angle)),
                             center.Y + radius * static_cast<float>(std::sin(angle))};
    };
    std::vector<TLayoutPointF> points;
    points.reserve(innerRadius > 0 ? 2 * n + 2 : n + 2);
    for (int k = 0; k <= n; ++k)
        points.push_back(arcPoint(k, outerRadius));
    if (innerRadius > 0) {
        // Going back along the inner arc keeps the outline from crossing itself. In a full ring
        // the two arcs then wind in opposite directions and cancel out inside the hole, which
        // stays empty under the winding rule.
        for (int k = n; k >= 0; --k)
            points.push_back(arcPoint(k, innerRadius));
    } else {
        points.push_back(center);
    }
    return points;
}

// Callers must have checked the canvas already. Antialiasing is switched on here, and the
// rectangle and line methods switch it off for themselves.
void TMarkdownQtPainter::FillPath(const QPainterPath& path, uint32_t color) {
    FCanvas->setRenderHint(QPainter::Antialiasing, true);
    FCanvas->fillPath(path, QColor::fromRgba(color));
}

// All outlines are stroked into one non-zero path and filled once, so that translucent strokes do not
// darken where they meet.
void TMarkdownQtPainter::StrokeContours(const std::vector<std::vector<TLayoutPointF>>& contours, uint32_t color,
                                        float strokeWidth) {
    QPainterPath outline;
    for (const std::vector<TLayoutPointF>& contour : contours) {
        outline.addPolygon(ToPolygon(contour));
        // Closing joins the last point to the first with a mitre; an open outline would end in two
        // flat caps there.
        outline.closeSubpath();
    }
    QPainterPathStroker stroker;
    // The width stays fractional here, unlike PenWidth, so a thin stroke shows as partly covered
    // pixels.
    stroker.setWidth(strokeWidth);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setCapStyle(Qt::FlatCap);
    QPainterPath stroke = stroker.createStroke(outline);
    // Under the default odd-even rule, areas where parts of the stroke overlap would cancel out
    // and leave holes.
    stroke.setFillRule(Qt::WindingFill);
    FillPath(stroke, color);
}

void TMarkdownQtPainter::FillWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                                   float sweepAngle, uint32_t color) {
    if (!FCanvas || !ColorIsVisible(color) || outerRadius <= 0 || sweepAngle == 0)
        return;
    FillPolygon(WedgeOutline(center, outerRadius, innerRadius, startAngle, sweepAngle), color);
}

void TMarkdownQtPainter::DrawWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                                   float sweepAngle, uint32_t color, float strokeWidth) {
    if (!FCanvas || !ColorIsVisible(color) || strokeWidth <= 0 || outerRadius <= 0 || sweepAngle == 0)
        return;
    std::vector<std::vector<TLayoutPointF>> contours;
    // A full turn is stroked as separate circles. WedgeOutline would add the line joining the
    // outer arc to the inner one or to the centre, which would show as a spoke.
    if (std::fabs(sweepAngle) >= 360) {
        contours.push_back(CirclePoints(center, outerRadius));
        if (innerRadius > 0)
            contours.push_back(CirclePoints(center, innerRadius));
    } else {
        contours.push_back(WedgeOutline(center, outerRadius, innerRadius, startAngle, sweepAngle));
    }
    StrokeContours(contours, color, strokeWidth);
}

void TMarkdownQtPainter::FillPolygon(const std::vector<TLayoutPointF>& points, uint32_t color) {
    if (!FCanvas || !ColorIsVisible(color) || points.size() < 3)
        return;
    QPainterPath path;
    // Where a polygon crosses itself, areas wound twice in the same direction stay filled.
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(ToPolygon(points));
    path.closeSubpath();
    FillPath(path, color);
}

void TMarkdownQtPainter::DrawPolygon(const std::vector<TLayoutPointF>& points, uint32_t color, float strokeWidth) {
    if (!FCanvas || !ColorIsVisible(color) || strokeWidth <= 0 || points.size() < 3)
        return;
    StrokeContours({points}, color, strokeWidth);
}

void TMarkdownQtPainter::SaveState() {
    if (FCanvas)
        FCanvas->save();
    // Counted even without a canvas, so that RestoreState judges the pairing the same way in both
    // cases.
    ++FSavedStates;
}

void TMarkdownQtPainter::SetClip(const TLayoutRectF& bounds) {
    // Intersecting means that nested clips can only shrink the area; it grows again only when
    // RestoreState brings back an earlier state.
    if (FCanvas)
        FCanvas->setClipRect(RoundedRect(bounds), Qt::IntersectClip);
}

void TMarkdownQtPainter::RestoreState() {
    // Checked before anything changes, so a surplus call leaves the counter at 0 and the canvas
    // untouched.
    if (FSavedStates == 0)
        throw EMarkdownError(QStringLiteral("RestoreState called without a matching SaveState"));
    --FSavedStates;
    if (FCanvas) {
        FCanvas->restore();
        // The restored state brings back an older font.
        FAppliedFont = nullptr;
    }
}

} // namespace Lumora
