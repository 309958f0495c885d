/*
 * Paints a display list through the IPainter interface. Render fills the background, clips to the
 * viewport and walks the items in list order, so later items cover earlier ones. Items that reach
 * into the viewport go to PaintItem, which switches on the kind, casts to the matching interface
 * and calls the painter. An unknown kind, or an item lacking the interface of its kind, ends the
 * walk with an EMarkdownError, while TPainterStateGuard still restores the painter's state.
 */
#include "lumora/layout/display/display_list_renderer.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace Lumora {

namespace {

// Pairs SaveState with RestoreState. On unwinding a failing RestoreState is swallowed so that the
// original error propagates; on the normal path its error propagates itself.
class TPainterStateGuard {
public:
    // Remembers the number of exceptions in flight, so a guard created while one is already
    // unwinding still recognises its own normal end: 1 > 1 is false. If SaveState throws, the
    // destructor does not run and no unmatched RestoreState follows.
    explicit TPainterStateGuard(IPainter& painter) : FPainter(painter), FUncaught(std::uncaught_exceptions()) {
        FPainter.SaveState();
    }
    // Destructors are noexcept by default; without noexcept(false) an error from RestoreState
    // would terminate the program.
    ~TPainterStateGuard() noexcept(false) {
        if (std::uncaught_exceptions() > FUncaught) {
            try {
                FPainter.RestoreState();
            } catch (...) {
            }
        } else {
            FPainter.RestoreState();
        }
    }
    TPainterStateGuard(const TPainterStateGuard&) = delete;
    TPainterStateGuard& operator=(const TPainterStateGuard&) = delete;

private:
    IPainter& FPainter;
    int FUncaught;
};

// Relies on the default floating-point rounding mode, in which 2.5 gives 2 and 3.5 gives 4.
float RoundHalfEven(float value) {
    return std::nearbyint(value);
}

[[noreturn]] void RaiseUnhandledKind(TDisplayItemKind kind) {
    throw EMarkdownError(FormatText("Unhandled display item kind: %d", {static_cast<int64_t>(kind)}));
}

// An item whose kind promises an interface it does not provide cannot be painted either.
template <class T> const T& As(const IDisplayItem& item) {
    // The pointer form of the cast yields null on a mismatch, which lets the failure be reported
    // as an EMarkdownError and not as std::bad_cast.
    const auto* typed = dynamic_cast<const T*>(&item);
    if (!typed)
        RaiseUnhandledKind(item.GetKind());
    return *typed;
}

void PaintTextRun(const IDisplayTextRun& run, IPainter& painter) {
    // Source runs stay in the list and in its dump but are not painted.
    if (run.GetRole() == TDisplayTextRunRole::Source)
        return;
    const auto bounds = run.GetBounds();
    const auto font = run.GetFont();
    // Place the painter's own baseline on the run's baseline.
    const float top = bounds.Top + run.GetBaseline() - painter.Baseline(font);
    // With bounds.Top 100, a run baseline of 12 and a painter baseline of 11.5, top is 100.5 and
    // the text still sits at 112.
    painter.DrawTextRun({bounds.Left, top}, run.GetText(), font, run.GetColor());
}

// Fills first so that the outline lies on top of the fill.
void PaintRectangle(const IDisplayRectangle& rect, IPainter& painter) {
    const auto bounds = rect.GetBounds();
    if (ColorIsVisible(rect.GetFillColor()))
        painter.FillRect(bounds, rect.GetFillColor());
    if (rect.GetStrokeWidth() > 0 && ColorIsVisible(rect.GetStrokeColor()))
        painter.DrawRect(bounds, rect.GetStrokeColor(), rect.GetStrokeWidth());
}

void PaintImage(const IDisplayImage& image, IPainter& painter) {
    const auto bounds = image.GetBounds();
    // Confines the clip to this image: the previous state returns before the next item is painted,
    // even if DrawImage throws.
    TPainterStateGuard state(painter);
    painter.SetClip(bounds);
    painter.DrawImage(bounds, image.GetSource(), TLayoutRectF{});
}

// Rounds position and size separately, so equal boxes keep equal sizes wherever they stand. Left
// 10.4 with width 13.3 gives 10 to 23; rounding the right edge 23.7 instead would make this box 14
// wide.
void PaintCheckbox(const IDisplayCheckbox& checkbox, IPainter& painter) {
    const auto bounds = checkbox.GetBounds();
    const float left = RoundHalfEven(bounds.Left);
    const float top = RoundHalfEven(bounds.Top);
    const auto box =
        TLayoutRectF::Create(left, top, left + RoundHalfEven(bounds.Width()), top + RoundHalfEven(bounds.Height()));
    // A sixteenth of the width in whole units, at least 1: width 16 gives 1, width 48 gives 3.
    const float pen = std::max(1.0f, RoundHalfEven(bounds.Width() * 0.0625f));
    painter.DrawRect(box, CheckboxBorderColor, pen);
    if (checkbox.GetChecked() && box.Width() > 0 && box.Height() > 0)
        painter.FillPolygon(TMarkdownDisplayListRenderer::CheckMarkPolygon(box), CheckboxCheckColor);
}

void PaintWedge(const IDisplayWedge& wedge, IPainter& painter) {
    if (ColorIsVisible(wedge.GetFillColor()))
        painter.FillWedge(wedge.GetCenter(), wedge.GetOuterRadius(), wedge.GetInnerRadius(), wedge.GetStartAngle(),
                          wedge.GetSweepAngle(), wedge.GetFillColor());
    if (wedge.GetStrokeWidth() > 0 && ColorIsVisible(wedge.GetStrokeColor()))
        painter.DrawWedge(wedge.GetCenter(), wedge.GetOuterRadius(), wedge.GetInnerRadius(), wedge.GetStartAngle(),
                          wedge.GetSweepAngle(), wedge.GetStrokeColor(), wedge.GetStrokeWidth());
}

void PaintPolygon(const IDisplayPolygon& polygon, IPainter& painter) {
    const bool fill = ColorIsVisible(polygon.GetFillColor());
    const bool stroke = polygon.GetStrokeWidth() > 0 && ColorIsVisible(polygon.GetStrokeColor());
    if (!fill && !stroke)
        return;
    std::vector<TLayoutPointF> points;
    const int count = polygon.GetPointCount();
    // A negative count cast to size_t would become a huge reservation; clamped to 0 it yields no
    // points, as the loop does.
    points.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        points.push_back(polygon.GetPoint(i));
    if (fill)
        painter.FillPolygon(points, polygon.GetFillColor());
    if (stroke)
        painter.DrawPolygon(points, polygon.GetStrokeColor(), polygon.GetStrokeWidth());
}

// For a marker from (10,10) to (20,20), open gives (10,10), (20,10), (15,20) and closed gives
// (10,10), (20,15), (10,20).
void PaintDisclosure(const IDisplayDisclosure& disclosure, IPainter& painter) {
    const auto m = disclosure.GetMarker();
    const float cx = (m.Left + m.Right) / 2;
    const float cy = (m.Top + m.Bottom) / 2;
    // Open points down, closed points right.
    const std::vector<TLayoutPointF> triangle =
        disclosure.GetIsOpen() ? std::vector<TLayoutPointF>{{m.Left, m.Top}, {m.Right, m.Top}, {cx, m.Bottom}}
                               : std::vector<TLayoutPointF>{{m.Left, m.Top}, {m.Right, cy}, {m.Left, m.Bottom}};
    painter.FillPolygon(triangle, disclosure.GetColor());
}

void PaintItem(const IDisplayItem& item, IPainter& painter) {
    switch (item.GetKind()) {
    case TDisplayItemKind::TextRun:
        return PaintTextRun(As<IDisplayTextRun>(item), painter);
    case TDisplayItemKind::Rectangle:
        return PaintRectangle(As<IDisplayRectangle>(item), painter);
    case TDisplayItemKind::Line: {
        const auto& line = As<IDisplayLine>(item);
        return painter.DrawLine(line.GetStartPoint(), line.GetEndPoint(), line.GetColor(), line.GetStrokeWidth());
    }
    case TDisplayItemKind::Image:
        return PaintImage(As<IDisplayImage>(item), painter);
    case TDisplayItemKind::Checkbox:
        return PaintCheckbox(As<IDisplayCheckbox>(item), painter);
    case TDisplayItemKind::Wedge:
        return PaintWedge(As<IDisplayWedge>(item), painter);
    case TDisplayItemKind::Polygon:
        return PaintPolygon(As<IDisplayPolygon>(item), painter);
    case TDisplayItemKind::Disclosure:
        return PaintDisclosure(As<IDisplayDisclosure>(item), painter);
    }
    // Each case returns, so only a value without a case gets here. A new kind needs its own case
    // above.
    RaiseUnhandledKind(item.GetKind());
}

} // namespace

void TMarkdownDisplayListRenderer::Render(const IMarkdownDisplayListPtr& displayList, IPainter& painter,
                                          const TLayoutRectF& viewport, uint32_t backgroundColor) {
    // Comes before the null check, so a missing list still leaves a painted background.
    if (ColorIsVisible(backgroundColor))
        painter.FillRect(viewport, backgroundColor);
    if (!displayList)
        return;
    TPainterStateGuard state(painter);
    painter.SetClip(viewport);
    const int count = displayList->GetItemCount();
    for (int i = 0; i < count; ++i) {
        const auto item = displayList->GetItem(i);
        if (!item)
            continue;
        // Only the vertical extent is tested; both edges count as touching, so that rules on a band's edge
        // are drawn. Anything else that only touches an edge shows nothing and is left out: vector output (a
        // PDF page band) carries no invisible text of the neighbouring rows, and a picture or box that starts
        // where a page ends leaves no strip of itself on that page when the clip is rounded to whole pixels.
        const auto bounds = item->GetBounds();
        if (bounds.Bottom < viewport.Top || viewport.Bottom < bounds.Top)
            continue;
        // With a viewport from 0 to 100, a text run from 100 to 120 is skipped, while a line at
        // 100 or an item of zero height there is still painted.
        if (item->GetKind() != TDisplayItemKind::Line && bounds.Height() > 0 &&
            (bounds.Bottom == viewport.Top || bounds.Top == viewport.Bottom))
            continue;
        PaintItem(*item, painter);
    }
}

// Builds the outline of a thick stroke from p1 down to p2 and up to p3, with round ends and a
// mitred corner. In a 16 by 16 box at the origin these are (3.52,8.8), (6.72,11.84) and
// (12.48,4.8), with half a thickness of 1.
std::vector<TLayoutPointF> TMarkdownDisplayListRenderer::CheckMarkPolygon(const TLayoutRectF& box) {
    using std::numbers::pi;
    const double l = box.Left, t = box.Top, w = box.Width(), h = box.Height();
    const double p1x = l + 0.22 * w, p1y = t + 0.55 * h;
    const double p2x = l + 0.42 * w, p2y = t + 0.74 * h;
    const double p3x = l + 0.78 * w, p3y = t + 0.30 * h;
    const double halfThickness = w / 16;

    const double a1 = std::atan2(p2y - p1y, p2x - p1x);
    const double a2 = std::atan2(p3y - p2y, p3x - p2x);
    double turn = a2 - a1;
    // Brings the turn into (-pi, pi], so half stays within a quarter turn. Otherwise cos(half)
    // could be negative and swap the two corner points.
    while (turn <= -pi)
        turn += 2 * pi;
    while (turn > pi)
        turn -= 2 * pi;
    const double half = turn / 2;
    const double bisector = a1 + pi / 2 + half;
    // Distance from p2 to where the offset edges of both strokes meet. In a square box the turn is
    // about -94 degrees, so this is about 1.47 times the half thickness.
    const double miter = halfThickness / std::cos(half);

    std::vector<TLayoutPointF> points;
    // Nine points for each round end and two for the corner.
    points.reserve(20);
    const auto add = [&points](double x, double y) {
        points.push_back({static_cast<float>(x), static_cast<float>(y)});
    };
    // Eight steps of 22.5 degrees lead around the back of p1, from one side of the stroke to the
    // other. The order of all the points below matters: it walks the outline once without crossing
    // itself.
    for (int k = 0; k <= 8; ++k) {
        const double theta = a1 - pi / 2 - k * pi / 8;
        add(p1x + halfThickness * std::cos(theta), p1y + halfThickness * std::sin(theta));
    }
    add(p2x + miter * std::cos(bisector), p2y + miter * std::sin(bisector));
    for (int k = 0; k <= 8; ++k) {
        const double theta = a2 + pi / 2 - k * pi / 8;
        add(p3x + halfThickness * std::cos(theta), p3y + halfThickness * std::sin(theta));
    }
    // The inner side of the corner, opposite the point added between the two ends; the first point
    // is not repeated to close the outline.
    add(p2x - miter * std::cos(bisector), p2y - miter * std::sin(bisector));
    return points;
}

} // namespace Lumora
