#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/layout/display/display_list.h"

#include <vector>

namespace Lumora {

// Draws an alert's icon from a 16 x 16 design grid, scaled to a square of the given size.
class TAlertIconBuilder {
public:
    TAlertIconBuilder(float left, float top, float size, uint32_t color, IMarkdownNodePtr node);

    // Raises EMarkdownError for a kind outside the five.
    std::vector<IDisplayItemPtr> Build(TMarkdownAlertKind kind);

private:
    TLayoutPointF At(float x, float y) const;
    void Ring(float cx, float cy, float outer, float inner);
    void Dot(float cx, float cy, float r) { Ring(cx, cy, r, 0); }
    void Bar(float l, float t, float r, float b);
    void Outline(const std::vector<TLayoutPointF>& designPoints);
    void Exclamation(float top, float bottom, float dotY);
    TLayoutRectF Square() const;

    float FLeft;
    float FTop;
    float FScale;
    uint32_t FColor;
    IMarkdownNodePtr FNode;
    std::vector<IDisplayItemPtr> FItems;
};

} // namespace Lumora
