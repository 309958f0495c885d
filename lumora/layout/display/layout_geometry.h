/*
 * Plain value types for positions, sizes and rectangles, compared field by field with exact float
 * equality. A rectangle stores its four edges, not a size.
 */
#pragma once

namespace Lumora {

// Layout units are pixels at the theme's scale; y grows downwards.
struct TLayoutPointF {
    float X = 0;
    float Y = 0;

    static TLayoutPointF Create(float x, float y) { return {x, y}; }
    bool operator==(const TLayoutPointF&) const = default;
};

struct TLayoutSizeF {
    float Width = 0;
    float Height = 0;

    static TLayoutSizeF Create(float width, float height) { return {width, height}; }
    bool operator==(const TLayoutSizeF&) const = default;
};

struct TLayoutRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;

    static TLayoutRectF Create(float left, float top, float right, float bottom) { return {left, top, right, bottom}; }
    static TLayoutRectF CreateFromOrigin(const TLayoutPointF& origin, const TLayoutSizeF& size) {
        return {origin.X, origin.Y, origin.X + size.Width, origin.Y + size.Height};
    }
    // Nothing orders the edges, so the result is negative when Right lies left of Left; the same
    // holds for Height.
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    // The right and bottom edges are outside.
    bool Contains(const TLayoutPointF& point) const {
        // Of two rectangles meeting at x = 10 only the right one contains a point there, and one
        // of zero width contains none.
        return Left <= point.X && point.X < Right && Top <= point.Y && point.Y < Bottom;
    }
    bool operator==(const TLayoutRectF&) const = default;
};

} // namespace Lumora
