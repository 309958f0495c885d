/*
 * Renders small hand-made display lists onto a recording painter and compares the text of the
 * calls it received. The helpers wrap items in a list, paint a single item, and strip the
 * viewport's save, clip and restore, so that a test sees just what the items themselves caused.
 * They share one viewport, and an item outside its vertical range leaves no trace. Later tests
 * make an item or the painter fail and check that the saved states are unwound and the first error
 * reaches the caller. One separate test pins the numbers of the fixed metrics measurer.
 */
#include "lumora/core/base/defines.h"
#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/display_list_renderer.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/display/recording_painter.h"
#include "tests/support/error_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace Lumora;

namespace {

const TMarkdownFontStyle BodyFont = TMarkdownFontStyle::Create("Sans", 16, false, false);
// Left, top, right, bottom: 200 wide, 100 high, starting at y 100. Items use the same coordinates,
// and the renderer hands them on without subtracting the origin.
const TLayoutRectF Viewport{0, 100, 200, 200};

IMarkdownDisplayListPtr MakeList(std::vector<IDisplayItemPtr> items) {
    return std::make_shared<TMarkdownDisplayList>(std::move(items), std::vector<TLayoutBlockInfo>{}, 200, 200, 300,
                                                  std::vector<int>{});
}

IDisplayItemPtr Rect(const TLayoutRectF& bounds, uint32_t fill = 0xFF000000, uint32_t stroke = 0, float width = 0) {
    return std::make_shared<TDisplayRectangle>(bounds, nullptr, fill, stroke, width);
}

// The calls between the viewport clip and its restore.
QStringList ItemCalls(const TRecordingPainter& painter) {
    QStringList calls = painter.Calls();
    // value() gives a default string for an index past the end, so a recording that is too short
    // fails these expectations instead of stopping the run inside Qt. Five calls give mid(2, 2),
    // the two between clip and restore.
    EXPECT_GE(calls.size(), 3);
    EXPECT_EQ(calls.value(0), "SaveState");
    EXPECT_EQ(calls.value(1), "SetClip (0,100,200,200)");
    EXPECT_EQ(calls.value(calls.size() - 1), "RestoreState");
    return calls.mid(2, calls.size() - 3);
}

QStringList Paint(const IDisplayItemPtr& item) {
    TRecordingPainter painter;
    // A background of 0 has no alpha and so puts no FillRect in front of SaveState. ItemCalls
    // relies on that, as it expects SaveState to come first.
    TMarkdownDisplayListRenderer::Render(MakeList({item}), painter, Viewport, 0);
    return ItemCalls(painter);
}

TEST(FixedMetricsMeasurerTest, MeasuresPerUtf16UnitAndSize) {
    TFixedMetricsMeasurer measurer;
    EXPECT_EQ(measurer.MeasureText("abc", BodyFont), (TLayoutSizeF{24, 20}));
    EXPECT_EQ(measurer.MeasureText("", BodyFont).Width, 0);
    EXPECT_EQ(measurer.MeasureText(QString::fromUtf8("\xF0\x9D\x90\x80"), BodyFont).Width, 16); // a surrogate pair
    EXPECT_EQ(measurer.LineHeight(BodyFont), 20);
    EXPECT_EQ(measurer.Baseline(BodyFont), 16);
    const auto small = TMarkdownFontStyle::Create("Mono", 10, true, true);
    EXPECT_EQ(measurer.MeasureText("ab", small).Width, 10);
    EXPECT_EQ(measurer.LineHeight(small), 12.5f);
    EXPECT_EQ(measurer.Baseline(small), 10);
    EXPECT_EQ(measurer.MeasureTextCount(), 4);
}

TEST(DisplayListRendererTest, PaintsTheBackgroundOnlyWhenItIsVisible) {
    TRecordingPainter painter;
    TMarkdownDisplayListRenderer::Render(nullptr, painter, Viewport, 0xFF0D1117);
    EXPECT_EQ(painter.Calls(), QStringList{"FillRect (0,100,200,200) #FF0D1117"});

    painter.ClearCalls();
    // An empty list still goes through save, clip and restore, whereas a null one gets at most its
    // background. The colour here has zero alpha, so its white channels do not matter and no fill
    // is recorded.
    TMarkdownDisplayListRenderer::Render(MakeList({}), painter, Viewport, 0x00FFFFFF);
    EXPECT_EQ(painter.Calls(), (QStringList{"SaveState", "SetClip (0,100,200,200)", "RestoreState"}));

    painter.ClearCalls();
    TMarkdownDisplayListRenderer::Render(nullptr, painter, Viewport, 0x00FFFFFF);
    EXPECT_TRUE(painter.Calls().isEmpty());
}

// The comparison is strict at both edges: an item ending at exactly 100 or starting at exactly 200
// is dropped, like those ending at 99.5 or starting at 200.5. Nothing is culled sideways, so the
// rectangle at x 500 still reaches the painter and is left to the clip.
TEST(DisplayListRendererTest, CullsItemsOutsideTheViewportVerticallyOnly) {
    TRecordingPainter painter;
    TMarkdownDisplayListRenderer::Render(MakeList({
                                             Rect({0, 0, 10, 99.5f}),    // ends above
                                             Rect({0, 90, 10, 100}),     // only touches the top edge
                                             Rect({500, 150, 600, 160}), // right of the viewport
                                             Rect({0, 200, 10, 210}),    // only touches the bottom edge
                                             Rect({0, 200.5f, 10, 210}), // starts below
                                             Rect({0, 0, 10, 1000}),     // spans the viewport
                                         }),
                                         painter, Viewport, 0xFFFFFFFF);
    EXPECT_EQ(painter.Calls(), (QStringList{
                                   "FillRect (0,100,200,200) #FFFFFFFF",
                                   "SaveState",
                                   "SetClip (0,100,200,200)",
                                   "FillRect (500,150,600,160) #FF000000",
                                   "FillRect (0,0,10,1000) #FF000000",
                                   "RestoreState",
                               }));
}

TEST(DisplayListRendererTest, WhatOnlyTouchesAnEdgeIsLeftOut) {
    // A page band of a PDF is vector output: a neighbouring row's text painted under the clip would still be
    // in the file's text, and a picture starting where the page ends would leave a strip of its first row
    // under a clip rounded to whole pixels. Such an item lies wholly on the neighbouring band. Lines (rules)
    // and items without height are kept.
    const auto text = [](float top, const char* label) {
        return std::make_shared<TDisplayTextRun>(TLayoutRectF{10, top, 26, top + 20}, nullptr, label, BodyFont,
                                                 0xFF24292F, 16, 0, TDisplayTextRunRole::Text);
    };
    TRecordingPainter painter;
    // text(80) ends at 100 and merely touches the top, while text(81) ends at 101, overlaps by one
    // unit and is drawn whole from y 81. The rectangle from 100 to 100 has no height, so touching
    // the edge does not drop it.
    TMarkdownDisplayListRenderer::Render(
        MakeList({text(80, "above"), text(81, "in"), text(200, "below"), Rect({0, 100, 10, 100}),
                  std::make_shared<TDisplayImage>(TLayoutRectF{0, 200, 50, 400}, nullptr, "tall.png", "tall")}),
        painter, Viewport, 0);
    EXPECT_EQ(ItemCalls(painter),
              (QStringList{"DrawTextRun (10,81) \"in\" \"Sans\" 16 #FF24292F", "FillRect (0,100,10,100) #FF000000"}));
}

TEST(DisplayListRendererTest, FillsAndStrokesOnlyVisibleParts) {
    const TLayoutRectF b{0, 120, 10, 130};
    const std::vector<TLayoutPointF> points{{0, 120}, {10, 120}, {5, 130}};
    struct Case {
        uint32_t Fill, Stroke;
        float Width;
        QStringList Rectangle, Wedge, Polygon;
    };
    // The fill comes before the stroke. A fill needs a nonzero alpha; a stroke needs that and a
    // width above zero. So 0x00FF0000 with width 0 draws nothing, 0x0000FF00 with width 3 leaves
    // the fill alone, and width -1 counts as no stroke. The three shapes follow the same rule.
    const std::vector<Case> cases{
        {0xFF0000FF,
         0xFF00FF00,
         2,
         {"FillRect (0,120,10,130) #FF0000FF", "DrawRect (0,120,10,130) #FF00FF00 2"},
         {"FillWedge (5,125) 5 2 -90 90 #FF0000FF", "DrawWedge (5,125) 5 2 -90 90 #FF00FF00 2"},
         {"FillPolygon [(0,120) (10,120) (5,130)] #FF0000FF", "DrawPolygon [(0,120) (10,120) (5,130)] #FF00FF00 2"}},
        {0,
         0xFF00FF00,
         1.5f,
         {"DrawRect (0,120,10,130) #FF00FF00 1.5"},
         {"DrawWedge (5,125) 5 2 -90 90 #FF00FF00 1.5"},
         {"DrawPolygon [(0,120) (10,120) (5,130)] #FF00FF00 1.5"}},
        {0x00FF0000, 0xFF00FF00, 0, {}, {}, {}},
        {0xFF0000FF,
         0xFF00FF00,
         0,
         {"FillRect (0,120,10,130) #FF0000FF"},
         {"FillWedge (5,125) 5 2 -90 90 #FF0000FF"},
         {"FillPolygon [(0,120) (10,120) (5,130)] #FF0000FF"}},
        {0xFF0000FF,
         0x0000FF00,
         3,
         {"FillRect (0,120,10,130) #FF0000FF"},
         {"FillWedge (5,125) 5 2 -90 90 #FF0000FF"},
         {"FillPolygon [(0,120) (10,120) (5,130)] #FF0000FF"}},
        {0xFF0000FF,
         0xFF00FF00,
         -1,
         {"FillRect (0,120,10,130) #FF0000FF"},
         {"FillWedge (5,125) 5 2 -90 90 #FF0000FF"},
         {"FillPolygon [(0,120) (10,120) (5,130)] #FF0000FF"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(Paint(Rect(b, c.Fill, c.Stroke, c.Width)), c.Rectangle) << "case " << i;
        EXPECT_EQ(Paint(std::make_shared<TDisplayWedge>(b, nullptr, TLayoutPointF{5, 125}, 5, 2, -90, 90, c.Fill,
                                                        c.Stroke, c.Width)),
                  c.Wedge)
            << "case " << i;
        EXPECT_EQ(Paint(std::make_shared<TDisplayPolygon>(b, nullptr, points, c.Fill, c.Stroke, c.Width)), c.Polygon)
            << "case " << i;
    }
}

// The painted y is the top of the bounds plus the run's baseline minus the painter's: 120 + 20 -
// 16 = 124. The bottom of the bounds, 145, plays no part.
TEST(DisplayListRendererTest, TextRunsSitOnTheirBaselineAndSourceRunsAreNeverPainted) {
    const TLayoutRectF b{10, 120, 26, 145};
    const auto run = [&](TDisplayTextRunRole role) {
        // A run baseline of 20 against the painter's 16 moves the line box down by 4.
        return std::make_shared<TDisplayTextRun>(b, nullptr, "ab", BodyFont, 0xFF24292F, 20, 0, role);
    };
    EXPECT_EQ(Paint(run(TDisplayTextRunRole::Text)), QStringList{"DrawTextRun (10,124) \"ab\" \"Sans\" 16 #FF24292F"});
    EXPECT_EQ(Paint(run(TDisplayTextRunRole::Drawing)),
              QStringList{"DrawTextRun (10,124) \"ab\" \"Sans\" 16 #FF24292F"});
    EXPECT_EQ(Paint(run(TDisplayTextRunRole::Marker)),
              QStringList{"DrawTextRun (10,124) \"ab\" \"Sans\" 16 #FF24292F"});
    EXPECT_TRUE(Paint(run(TDisplayTextRunRole::Source)).isEmpty());
}

TEST(DisplayListRendererTest, ImagesAreClippedToTheirSlotAndLinesDrawnAsGiven) {
    // The image opens a second state inside the viewport's, so its clip ends with it and does not
    // cut the items that follow.
    EXPECT_EQ(Paint(std::make_shared<TDisplayImage>(TLayoutRectF{4, 110, 68, 142}, nullptr, "a b.png", "alt")),
              (QStringList{"SaveState", "SetClip (4,110,68,142)", "DrawImage (4,110,68,142) \"a b.png\" (0,0,0,0)",
                           "RestoreState"}));
    // A line is sent to the painter even when its colour has zero alpha; the visibility rule for
    // fills and strokes does not apply to it. Its 150.5 is not rounded either.
    EXPECT_EQ(Paint(std::make_shared<TDisplayLine>(TLayoutRectF{0, 150, 100, 151}, nullptr, TLayoutPointF{0, 150.5f},
                                                   TLayoutPointF{100, 150.5f}, 0x00000000, 1)),
              QStringList{"DrawLine (0,150.5) (100,150.5) #00000000 1"});
}

TEST(DisplayListRendererTest, DisclosureTrianglePointsDownWhenOpenAndRightWhenClosed) {
    const TLayoutRectF marker{2, 110, 10, 118};
    // The triangle is built from the marker, not from the item's larger bounds. Open puts the tip
    // midway along the bottom edge, x (2 + 10) / 2 = 6; closed puts it midway along the right
    // edge, y (110 + 118) / 2 = 114.
    const auto disclosure = [&](bool open) {
        return std::make_shared<TDisplayDisclosure>(TLayoutRectF{0, 108, 200, 180}, nullptr, 1, open, marker,
                                                    0xFF57606A);
    };
    EXPECT_EQ(Paint(disclosure(true)), QStringList{"FillPolygon [(2,110) (10,110) (6,118)] #FF57606A"});
    EXPECT_EQ(Paint(disclosure(false)), QStringList{"FillPolygon [(2,110) (10,114) (2,118)] #FF57606A"});
}

TEST(DisplayListRendererTest, CheckboxBoxAndPenRoundHalfToEven) {
    struct Case {
        TLayoutRectF Bounds;
        const char* Box;
        const char* Pen;
    };
    // The pen is a sixteenth of the box, rounded half to even and raised to at least 1: 40 / 16 =
    // 2.5 gives 2. The box rounds its left, top, width and height, not its right and bottom. In
    // the sixth case the height 16.5 becomes 16 and the bottom 120 + 16 = 136, though the given
    // bottom was 137. In the last, the width 15.5 becomes 16 and the right edge 12 + 16 = 28.
    const std::vector<Case> cases{
        {{0, 120, 16, 136}, "(0,120,16,136)", "1"}, // 1.0
        {{0, 120, 40, 160}, "(0,120,40,160)", "2"}, // 2.5 rounds to even
        {{0, 120, 48, 168}, "(0,120,48,168)", "3"}, // 3.0
        {{0, 120, 24, 144}, "(0,120,24,144)", "2"}, // 1.5 rounds to even
        {{0, 120, 8, 128}, "(0,120,8,128)", "1"},   // 0.5 rounds to 0, at least 1
        // Left 10.5 rounds to 10 and top 120.5 to 120; the box keeps the rounded size.
        {{10.5f, 120.5f, 26.5f, 137}, "(10,120,26,136)", "1"},
        {{11.5f, 121.5f, 27, 137.5f}, "(12,122,28,138)", "1"},
    };
    for (const auto& c : cases) {
        const auto calls = Paint(std::make_shared<TDisplayCheckbox>(c.Bounds, nullptr, false));
        EXPECT_EQ(calls, QStringList{QStringLiteral("DrawRect %1 #FF8C959F %2").arg(c.Box, c.Pen)}) << c.Box;
    }
}

TEST(DisplayListRendererTest, CheckedBoxGetsACheckMarkUnlessItIsEmpty) {
    const auto checked = Paint(std::make_shared<TDisplayCheckbox>(TLayoutRectF{0, 120, 16, 136}, nullptr, true));
    ASSERT_EQ(checked.size(), 2);
    EXPECT_EQ(checked[0], "DrawRect (0,120,16,136) #FF8C959F 1");
    EXPECT_TRUE(checked[1].startsWith("FillPolygon [(")) << checked[1].toStdString();
    EXPECT_TRUE(checked[1].endsWith(")] #FF1F883D")) << checked[1].toStdString();

    // A width of 0.4 rounds to 0, which leaves no room for a mark, yet the box is still drawn with
    // the smallest pen, 1.
    const auto empty = Paint(std::make_shared<TDisplayCheckbox>(TLayoutRectF{0, 120, 0.4f, 136}, nullptr, true));
    EXPECT_EQ(empty, QStringList{"DrawRect (0,120,0,136) #FF8C959F 1"});
}

TEST(DisplayListRendererTest, CheckMarkIsARoundEndedStrokeThroughThreePoints) {
    const TLayoutRectF box{10, 20, 42, 52}; // 32 wide: half thickness 2
    const auto points = TMarkdownDisplayListRenderer::CheckMarkPolygon(box);
    // Points 0 to 8 form the cap round P1, 9 is a joint, 10 to 18 form the cap round P3 and 19 is
    // the other joint. The test must stop here on another size, since later checks index up to 19.
    ASSERT_EQ(points.size(), 20u);
    const TLayoutPointF p1{10 + 0.22f * 32, 20 + 0.55f * 32}, p2{10 + 0.42f * 32, 20 + 0.74f * 32},
        p3{10 + 0.78f * 32, 20 + 0.30f * 32};
    const auto distance = [](TLayoutPointF a, TLayoutPointF b) { return std::hypot(a.X - b.X, a.Y - b.Y); };
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(distance(points[i], p1), 2, 1e-4) << "cap 1 point " << i;
        EXPECT_NEAR(distance(points[10 + i], p3), 2, 1e-4) << "cap 2 point " << i;
    }
    // The caps bulge away from the stroke: the middle of cap 1 lies behind P1, the middle of cap 2 beyond P3.
    EXPECT_LT(points[4].X, p1.X - 1.9f * std::cos(std::atan2(p2.Y - p1.Y, p2.X - p1.X)));
    EXPECT_GT(points[14].X, p3.X + 1.9f * std::cos(std::atan2(p3.Y - p2.Y, p3.X - p2.X)));
    // The two joints are mirror images through P2, the outer one below it (y grows downwards).
    EXPECT_NEAR((points[9].X + points[19].X) / 2, p2.X, 1e-4);
    EXPECT_NEAR((points[9].Y + points[19].Y) / 2, p2.Y, 1e-4);
    EXPECT_GT(points[9].Y, p2.Y);
    const double turn = std::atan2(p3.Y - p2.Y, p3.X - p2.X) - std::atan2(p2.Y - p1.Y, p2.X - p1.X);
    // In a mitred corner the joint lies half the thickness over the cosine of half the turn from
    // the bend. The two legs differ by about 94 degrees, which puts it about 2.94 from P2.
    EXPECT_NEAR(distance(points[9], p2), 2 / std::cos(turn / 2), 1e-4);
    // Each cap starts on the side where the previous part of the outline ended.
    EXPECT_LT(distance(points[8], points[9]), distance(points[0], points[9]));
    // With a cap listed the other way round, the outline would cross itself on the way to the
    // joint and fill a different shape.
    EXPECT_LT(distance(points[18], points[19]), distance(points[10], points[19]));
}

TEST(DisplayListRendererTest, PaintsItemsInListOrder) {
    TRecordingPainter painter;
    TMarkdownDisplayListRenderer::Render(
        MakeList({
            Rect({0, 100, 200, 140}, 0xFFF6F8FA, 0xFFD0D7DE, 1),
            std::make_shared<TDisplayTextRun>(TLayoutRectF{8, 110, 24, 130}, nullptr, "x", BodyFont, 0xFF000000, 16, 0,
                                              TDisplayTextRunRole::Source),
            std::make_shared<TDisplayTextRun>(TLayoutRectF{8, 110, 24, 130}, nullptr, "$x$", BodyFont, 0xFF000000, 16,
                                              0, TDisplayTextRunRole::Drawing),
            std::make_shared<TDisplayCheckbox>(TLayoutRectF{0, 150, 16, 166}, nullptr, false),
        }),
        painter, Viewport, 0);
    EXPECT_EQ(ItemCalls(painter), (QStringList{
                                      "FillRect (0,100,200,140) #FFF6F8FA",
                                      "DrawRect (0,100,200,140) #FFD0D7DE 1",
                                      "DrawTextRun (8,110) \"$x$\" \"Sans\" 16 #FF000000",
                                      "DrawRect (0,150,16,166) #FF8C959F 1",
                                  }));
}

// An item whose kind the renderer does not know.
class TStrangeItem : public IDisplayItem {
public:
    // The bounds lie inside the viewport because a culled item would not get as far as the choice
    // by kind, and nothing would be raised.
    TDisplayItemKind GetKind() const override { return static_cast<TDisplayItemKind>(99); }
    TLayoutRectF GetBounds() const override { return {0, 120, 10, 130}; }
    IMarkdownNodePtr GetNode() const override { return nullptr; }
};

// A rectangle kind that does not provide the rectangle interface.
class TMislabelledItem : public IDisplayItem {
public:
    // The class derives from IDisplayItem alone, so a cast to the rectangle interface finds
    // nothing. The error expected below is the same as for an unknown kind, with 1 as the number.
    TDisplayItemKind GetKind() const override { return TDisplayItemKind::Rectangle; }
    TLayoutRectF GetBounds() const override { return {0, 120, 10, 130}; }
    IMarkdownNodePtr GetNode() const override { return nullptr; }
};

TEST(DisplayListRendererTest, UnpaintableItemsRaiseAfterRestoringTheState) {
    const std::vector<std::pair<IDisplayItemPtr, QString>> cases{
        {std::make_shared<TStrangeItem>(), "Unhandled display item kind: 99"},
        {std::make_shared<TMislabelledItem>(), "Unhandled display item kind: 1"},
    };
    for (const auto& [strangeItem, expected] : cases) {
        // clang++ 14 (the sanitizer build) does not let a lambda capture a structured binding.
        const IDisplayItemPtr item = strangeItem;
        TRecordingPainter painter;
        EXPECT_ERROR_MESSAGE(
            EMarkdownError, expected,
            TMarkdownDisplayListRenderer::Render(MakeList({Rect({0, 100, 5, 105}), item}), painter, Viewport, 0));
        EXPECT_EQ(painter.StateDepth(), 0);
        EXPECT_EQ(painter.Calls().constLast(), "RestoreState");
    }
}

TEST(DisplayListRendererTest, RestoresEveryStateWhenThePainterThrows) {
    // The prefixes fail at different depths: the viewport's clip and the rectangle with one state
    // open, the image's clip and the image itself with two. The coordinates in the prefix tell the
    // two SetClip calls apart.
    for (const QString failing : {"DrawImage", "SetClip (4", "FillRect (0,100,5,105)", "SetClip (0,100"}) {
        TRecordingPainter painter;
        painter.OnCall = [&](const QString& call) {
            if (call.startsWith(failing))
                throw std::runtime_error("device lost");
        };
        EXPECT_THROW(TMarkdownDisplayListRenderer::Render(
                         MakeList({Rect({0, 100, 5, 105}),
                                   std::make_shared<TDisplayImage>(TLayoutRectF{4, 110, 68, 142}, nullptr, "a", "")}),
                         painter, Viewport, 0),
                     std::runtime_error)
            << failing.toStdString();
        EXPECT_EQ(painter.StateDepth(), 0) << failing.toStdString();
    }
}

TEST(DisplayListRendererTest, ThrowingRestoreDoesNotHideTheOriginalError) {
    TRecordingPainter painter;
    // Both restores, the image's and the viewport's, throw while the draw error is on its way out.
    // An exception that escapes a destructor during unwinding ends the process, so neither may
    // escape, and the first must not keep the second from being tried.
    painter.OnCall = [](const QString& call) {
        if (call.startsWith("DrawImage"))
            throw std::runtime_error("draw failed");
        if (call == "RestoreState")
            throw std::logic_error("restore failed");
    };
    try {
        TMarkdownDisplayListRenderer::Render(
            MakeList({std::make_shared<TDisplayImage>(TLayoutRectF{4, 110, 68, 142}, nullptr, "a", "")}), painter,
            Viewport, 0);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "draw failed");
    }
    EXPECT_EQ(painter.StateDepth(), 0);
}

} // namespace
