/*
 * Builds each alert icon as a short list of display items made of rings, dots, bars and outlines.
 * Build picks the shapes in coordinates of the 16 x 16 grid; the helpers turn them into layout
 * units through At and append them to FItems, which Build finally hands over. Positions and
 * lengths are both scaled, so an icon keeps its proportions at any size.
 */
#include "lumora/layout/engine/alert_icons.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/layout/display/display_item_arena.h"

#include <cmath>
#include <numbers>

namespace Lumora {

TAlertIconBuilder::TAlertIconBuilder(float left, float top, float size, uint32_t color, IMarkdownNodePtr node)
    : FLeft(left), FTop(top), FScale(size / 16), FColor(color), FNode(std::move(node)) {}

// With left 10, top 20 and size 32 the scale is 2, and grid point (8, 4.75) lands at (26, 29.5).
TLayoutPointF TAlertIconBuilder::At(float x, float y) const {
    return TLayoutPointF::Create(FLeft + x * FScale, FTop + y * FScale);
}

TLayoutRectF TAlertIconBuilder::Square() const {
    return TLayoutRectF::Create(FLeft, FTop, FLeft + 16 * FScale, FTop + 16 * FScale);
}

// The bounds are the whole icon square, not the ring's own box, so the items of one icon share the
// same bounds. Radii are lengths: they are scaled but not shifted by the origin.
void TAlertIconBuilder::Ring(float cx, float cy, float outer, float inner) {
    FItems.push_back(MakeDisplayItem<TDisplayWedge>(Square(), FNode, At(cx, cy), outer * FScale, inner * FScale, 0, 360,
                                                    FColor, 0, 0));
}

void TAlertIconBuilder::Bar(float l, float t, float r, float b) {
    FItems.push_back(MakeDisplayItem<TDisplayPolygon>(
        Square(), FNode, std::vector<TLayoutPointF>{At(l, t), At(r, t), At(r, b), At(l, b)}, FColor, 0, 0));
}

// The reverse of Bar: fill colour 0 and a stroke in the icon's colour, 1.5 grid units wide like
// the rings and bars of the Note icon.
void TAlertIconBuilder::Outline(const std::vector<TLayoutPointF>& designPoints) {
    std::vector<TLayoutPointF> points;
    points.reserve(designPoints.size());
    for (const TLayoutPointF& point : designPoints)
        points.push_back(At(point.X, point.Y));
    FItems.push_back(MakeDisplayItem<TDisplayPolygon>(Square(), FNode, std::move(points), 0, FColor, 1.5f * FScale));
}

void TAlertIconBuilder::Exclamation(float top, float bottom, float dotY) {
    Bar(7.25f, top, 8.75f, bottom);
    Dot(8, dotY, 0.9f);
}

std::vector<IDisplayItemPtr> TAlertIconBuilder::Build(TMarkdownAlertKind kind) {
    using P = TLayoutPointF;
    // Starts from an empty list, so one builder can build several icons in turn; after the move at
    // the end the member's content is not to be relied on.
    FItems.clear();
    switch (kind) {
    case TMarkdownAlertKind::Note:
        Ring(8, 8, 7, 5.5f);
        Dot(8, 4.75f, 1);
        Bar(7.25f, 6.75f, 8.75f, 11.5f);
        break;
    case TMarkdownAlertKind::Tip:
        // The ring reaches down to 6.25 + 5.25 = 11.5 and the first bar starts at 11.25, so the
        // two join; the second bar is set off by a gap of 1.
        Ring(8, 6.25f, 5.25f, 3.75f);
        Bar(6, 11.25f, 10, 12.5f);
        Bar(6.75f, 13.5f, 9.25f, 14.75f);
        break;
    case TMarkdownAlertKind::Important:
        Outline({P::Create(1.75f, 2.25f), P::Create(14.25f, 2.25f), P::Create(14.25f, 11), P::Create(8.5f, 11),
                 P::Create(5.25f, 14), P::Create(5.25f, 11), P::Create(1.75f, 11)});
        Exclamation(4.25f, 7.75f, 9.25f);
        break;
    case TMarkdownAlertKind::Warning:
        Outline({P::Create(8, 1.75f), P::Create(14.75f, 13.75f), P::Create(1.25f, 13.75f)});
        Exclamation(5.75f, 9.5f, 11.5f);
        break;
    case TMarkdownAlertKind::Caution: {
        std::vector<P> octagon;
        for (int i = 0; i < 8; ++i) {
            // Starting at 22.5 degrees gives flat sides at the top, bottom, left and right: the
            // first corner is about (14.24, 10.58) and the last (14.24, 5.42), which makes the
            // right side vertical.
            const double theta = (22.5 + i * 45.0) * std::numbers::pi / 180.0;
            octagon.push_back(P::Create(static_cast<float>(8 + 6.75 * std::cos(theta)),
                                        static_cast<float>(8 + 6.75 * std::sin(theta))));
        }
        Outline(octagon);
        Exclamation(4.5f, 8.75f, 10.75f);
        break;
    }
    default:
        throw EMarkdownError(FormatText(QStringLiteral("Unsupported alert kind: %d"), {static_cast<int64_t>(kind)}));
    }
    // A member is not moved implicitly on return; without std::move the list would be copied.
    return std::move(FItems);
}

} // namespace Lumora
