/*
 * Checks that drawing calls on a display list canvas become the right display items. The fixture
 * gives the canvas a measurer, a list and a source node; a test draws through the canvas, reads
 * the list back, casts the items to the expected type and compares their boxes, colours and
 * strokes. Items land in the list in call order, so tests find them by index. Measuring text,
 * clipping, saving state and drawing empty polygons leave the list as it was.
 */
#include "lumora/core/ast/ast.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/overrides/extension_canvas.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

// The two colours differ, so a fill stored as a stroke, or the reverse, fails the comparison.
constexpr uint32_t Fill = 0xFF336699;
constexpr uint32_t Stroke = 0xFF102030;

class ExtensionCanvasTest : public ::testing::Test {
protected:
    // Gives back the sole item as T, or null when the count is not one or the item has another
    // type, so callers assert on the result before using it. The count is checked with EXPECT and
    // a plain return because the ASSERT macros work only in functions that return void.
    template <class T> std::shared_ptr<T> Only() {
        EXPECT_EQ(FItems.size(), 1u);
        if (FItems.size() != 1)
            return nullptr;
        EXPECT_EQ(FItems[0]->Node(), FNode);
        return std::dynamic_pointer_cast<T>(FItems[0]);
    }

    TFixedMetricsMeasurer FMeasurer;
    std::vector<IDisplayItemPtr> FItems;
    IMarkdownNodePtr FNode = MakeNode<TMarkdownCodeBlockNode>("pie\n", "chart", true);
    // Members are initialised in declaration order, so the measurer, list and node must stay above
    // the canvas that is built from them.
    TDisplayListExtensionCanvas FCanvas{FMeasurer, FItems, FNode, TDisplayTextRunRole::Drawing};
    TMarkdownFontStyle FFont = TMarkdownFontStyle::Create("Sans", 16, false, false);
};

TEST_F(ExtensionCanvasTest, TextIsMeasuredAndPlacedAtItsTopLeft) {
    // Three characters measure 24 wide, which is 8 per character at size 16, and the line is 20
    // high.
    EXPECT_EQ(FCanvas.MeasureText("abc", FFont), TLayoutSizeF::Create(24, 20));
    EXPECT_TRUE(FItems.empty());

    FCanvas.DrawText({10, 300}, "abc", FFont, Fill);
    auto run = Only<IDisplayTextRun>();
    ASSERT_NE(run, nullptr);
    // The point passed in is the top left corner: 10 + 24 = 34 and 300 + 20 = 320. The baseline of
    // 16 counts from the top of this box, not from the canvas origin.
    EXPECT_EQ(run->Bounds(), TLayoutRectF::Create(10, 300, 34, 320));
    EXPECT_EQ(run->Baseline(), 16);
    EXPECT_EQ(run->Text(), "abc");
    EXPECT_EQ(run->Color(), Fill);
    EXPECT_EQ(run->Font(), FFont);
    EXPECT_EQ(run->Role(), TDisplayTextRunRole::Drawing);
    EXPECT_EQ(run->StartOffset(), 0);
    EXPECT_EQ(run->SourceNode(), FNode);
}

TEST_F(ExtensionCanvasTest, LinesKeepTheirDirectionAndBoundTheirPoints) {
    // Right-to-left and bottom-to-top, so a box taken from start to end would come out inverted.
    FCanvas.DrawLine({50, 40}, {10, 5}, Stroke, 2);
    FCanvas.DrawDashedLine({0, 7}, {30, 7}, Fill, 1);
    ASSERT_EQ(FItems.size(), 2u);

    auto solid = std::dynamic_pointer_cast<IDisplayLine>(FItems[0]);
    ASSERT_NE(solid, nullptr);
    // The box takes the smaller and the larger value on each axis, while the start and end points
    // stay as they were drawn.
    EXPECT_EQ(solid->Bounds(), TLayoutRectF::Create(10, 5, 50, 40));
    EXPECT_EQ(solid->StartPoint(), TLayoutPointF::Create(50, 40));
    EXPECT_EQ(solid->EndPoint(), TLayoutPointF::Create(10, 5));
    EXPECT_EQ(solid->Color(), Stroke);
    EXPECT_EQ(solid->StrokeWidth(), 2);

    auto dashed = std::dynamic_pointer_cast<IDisplayLine>(FItems[1]);
    ASSERT_NE(dashed, nullptr);
    EXPECT_EQ(dashed->Kind(), TDisplayItemKind::Line);
    // A level line gives a box without height, with top and bottom both 7; the stroke width does
    // not widen it.
    EXPECT_EQ(dashed->Bounds(), TLayoutRectF::Create(0, 7, 30, 7));
    EXPECT_EQ(dashed->Color(), Fill);
}

TEST_F(ExtensionCanvasTest, RectanglesLeaveAbsentFillOrStrokeAtZero) {
    const TLayoutRectF bounds{1, 2, 30, 40};
    FCanvas.FillRectangle(bounds, Fill);
    FCanvas.DrawRectangle(bounds, Stroke, 1.5f);
    FCanvas.FillAndStrokeRectangle(bounds, Fill, Stroke, 3);

    // Inside the struct, Fill and Stroke are fields; in the initialiser after it they mean the
    // colour constants again. The rows follow the order of the three calls, with 0 for a colour or
    // width that the call does not take.
    const struct {
        uint32_t Fill, Stroke;
        float Width;
    } expected[] = {{Fill, 0, 0}, {0, Stroke, 1.5f}, {Fill, Stroke, 3}};
    ASSERT_EQ(FItems.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        auto rect = std::dynamic_pointer_cast<IDisplayRectangle>(FItems[i]);
        ASSERT_NE(rect, nullptr) << i;
        EXPECT_EQ(rect->Bounds(), bounds) << i;
        EXPECT_EQ(rect->FillColor(), expected[i].Fill) << i;
        EXPECT_EQ(rect->StrokeColor(), expected[i].Stroke) << i;
        EXPECT_EQ(rect->StrokeWidth(), expected[i].Width) << i;
    }
}

TEST_F(ExtensionCanvasTest, PolygonsBoundTheirPointsAndEmptyOnesAddNothing) {
    FCanvas.FillPolygon({}, Fill);
    FCanvas.DrawPolygon({}, Stroke, 1);
    FCanvas.FillAndStrokePolygon({}, Fill, Stroke, 1);
    EXPECT_TRUE(FItems.empty());

    // The extremes come from different points: x runs from -3 to 40 and y from 5 to 30. A box
    // grown from the origin would wrongly start at y 0 instead of 5.
    const std::vector<TLayoutPointF> points{{20, 5}, {40, 30}, {-3, 25}};
    FCanvas.FillPolygon(points, Fill);
    FCanvas.DrawPolygon(points, Stroke, 2);
    FCanvas.FillAndStrokePolygon(points, Fill, Stroke, 4);
    ASSERT_EQ(FItems.size(), 3u);

    const struct {
        uint32_t Fill, Stroke;
        float Width;
    } expected[] = {{Fill, 0, 0}, {0, Stroke, 2}, {Fill, Stroke, 4}};
    for (size_t i = 0; i < 3; ++i) {
        auto polygon = std::dynamic_pointer_cast<TDisplayPolygon>(FItems[i]);
        ASSERT_NE(polygon, nullptr) << i;
        EXPECT_EQ(polygon->Bounds(), TLayoutRectF::Create(-3, 5, 40, 30)) << i;
        EXPECT_EQ(polygon->Points(), points) << i;
        EXPECT_EQ(polygon->FillColor(), expected[i].Fill) << i;
        EXPECT_EQ(polygon->StrokeColor(), expected[i].Stroke) << i;
        EXPECT_EQ(polygon->StrokeWidth(), expected[i].Width) << i;
    }
}

TEST_F(ExtensionCanvasTest, WedgesAreBoundedByTheOuterCircle) {
    // The box is the centre plus and minus the outer radius, 100 ± 40 by 50 ± 40, and the angles
    // do not narrow it. The negative start angle must come back as given, not wrapped to a
    // positive one.
    FCanvas.FillWedge({100, 50}, 40, 10, -90, 120, Fill);
    FCanvas.DrawWedge({100, 50}, 40, 10, -90, 120, Stroke, 2);
    FCanvas.FillAndStrokeWedge({100, 50}, 40, 10, -90, 120, Fill, Stroke, 3);

    const struct {
        uint32_t Fill, Stroke;
        float Width;
    } expected[] = {{Fill, 0, 0}, {0, Stroke, 2}, {Fill, Stroke, 3}};
    ASSERT_EQ(FItems.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        auto wedge = std::dynamic_pointer_cast<IDisplayWedge>(FItems[i]);
        ASSERT_NE(wedge, nullptr) << i;
        EXPECT_EQ(wedge->Bounds(), TLayoutRectF::Create(60, 10, 140, 90)) << i;
        EXPECT_EQ(wedge->Center(), TLayoutPointF::Create(100, 50)) << i;
        EXPECT_EQ(wedge->OuterRadius(), 40) << i;
        EXPECT_EQ(wedge->InnerRadius(), 10) << i;
        EXPECT_EQ(wedge->StartAngle(), -90) << i;
        EXPECT_EQ(wedge->SweepAngle(), 120) << i;
        EXPECT_EQ(wedge->FillColor(), expected[i].Fill) << i;
        EXPECT_EQ(wedge->StrokeColor(), expected[i].Stroke) << i;
        EXPECT_EQ(wedge->StrokeWidth(), expected[i].Width) << i;
    }
}

TEST_F(ExtensionCanvasTest, ImageKeepsSourceAndAltText) {
    FCanvas.DrawImage({5, 6, 105, 56}, "logo.png", "Logo");
    auto image = Only<IDisplayImage>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Bounds(), TLayoutRectF::Create(5, 6, 105, 56));
    EXPECT_EQ(image->Source(), "logo.png");
    EXPECT_EQ(image->AltText(), "Logo");
}

TEST_F(ExtensionCanvasTest, ClipAndStateAreNotRecordedAndDoNotTrimDrawing) {
    FCanvas.SaveState();
    FCanvas.SetClip({0, 0, 10, 10});
    // The rectangle lies wholly outside the 10 by 10 clip, so any trimming would shrink or drop
    // it. Expecting a single item also shows that the save, clip and restore calls add none.
    FCanvas.FillRectangle({50, 50, 80, 80}, Fill);
    FCanvas.RestoreState();
    auto rect = Only<IDisplayRectangle>();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->Bounds(), TLayoutRectF::Create(50, 50, 80, 80));
}

TEST_F(ExtensionCanvasTest, AppendsAfterExistingItemsWithoutTouchingThem) {
    // Placed in the list directly, not through the canvas. The later check compares pointers, so
    // replacing it with an equal copy would fail too.
    auto earlier = std::make_shared<TDisplayRectangle>(TLayoutRectF{0, 0, 1, 1}, nullptr, 0, 0, 0);
    FItems.push_back(earlier);
    FCanvas.DrawLine({0, 0}, {1, 1}, Stroke, 1);
    ASSERT_EQ(FItems.size(), 2u);
    EXPECT_EQ(FItems[0], earlier);
    EXPECT_EQ(FItems[1]->Kind(), TDisplayItemKind::Line);
}

} // namespace
