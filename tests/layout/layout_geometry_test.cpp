/*
 * Checks that a rectangle built from origin and size is half-open: its left and top edges belong
 * to it.
 */
#include "lumora/layout/display/layout_geometry.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

TEST(LayoutGeometryTest, RectanglesExcludeTheirRightAndBottomEdges) {
    const auto rect = TLayoutRectF::CreateFromOrigin(TLayoutPointF::Create(10, 20), TLayoutSizeF::Create(30, 5));
    EXPECT_EQ(rect, TLayoutRectF::Create(10, 20, 40, 25));
    EXPECT_FLOAT_EQ(rect.Width(), 30);
    EXPECT_FLOAT_EQ(rect.Height(), 5);
    EXPECT_TRUE(rect.Contains({10, 20}));
    EXPECT_TRUE(rect.Contains({39.9f, 24.9f}));
    // Left 10 plus width 30 puts the right edge at 40, so this point is already outside.
    EXPECT_FALSE(rect.Contains({40, 22}));
    EXPECT_FALSE(rect.Contains({20, 25}));
    EXPECT_FALSE(rect.Contains({9.99f, 22}));
}

} // namespace
