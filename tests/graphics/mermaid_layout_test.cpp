/*
 * Pins down the geometry of flowcharts, sequence diagrams and pies. Source text is parsed into a
 * model, laid out in given bounds with fixed text metrics, and the resulting display items are
 * compared with coordinates worked out by hand. Diagram text counts 6.5 per character and 16.25
 * per line, which is where most of the fractions come from. Items are picked by type and colour
 * and then often by index, so drawing order is part of what is checked. Node ranks are not in the
 * display items and are read from the flowchart builder instead.
 */
#include "mermaid_test_support.h"

#include "lumora/graphics/mermaid/mermaid_flowchart.h"
#include "lumora/layout/display/display_list_dump.h"
#include "lumora/layout/overrides/extension_canvas.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

// The node boxes of a flowchart laid out in bounds.
std::vector<TMermaidNodeBox> BoxesOf(const QString& text, const TLayoutRectF& bounds = {0, 0, 400, 400}) {
    const IMermaidModelPtr model = MermaidOf(text);
    // A fatal assertion cannot be used in a function that returns a value, so a failed parse is
    // recorded here and an empty vector returned. Callers assert the size before they index.
    EXPECT_TRUE(model) << text.toStdString();
    if (!model)
        return {};
    TFixedMetricsMeasurer measurer;
    // The canvas fills this vector while the builder runs. Its items are dropped; only the
    // computed boxes are wanted.
    std::vector<IDisplayItemPtr> items;
    TDisplayListExtensionCanvas canvas(measurer, items, nullptr, TDisplayTextRunRole::Text);
    TMarkdownTheme theme;
    TMermaidFlowchartBuilder builder(*model, bounds, theme, measurer, canvas);
    // Boxes are read after the build. They come in order of the nodes' first appearance in the
    // text, so index 0 is A whatever the direction or rank.
    builder.Build();
    return builder.Boxes();
}

TLayoutRectF RectOf(const TMermaidNodeBox& box) {
    return {box.X, box.Y, box.X + box.Width, box.Y + box.Height};
}

std::vector<TLayoutPointF> PointsOf(const IDisplayPolygon& polygon) {
    std::vector<TLayoutPointF> points;
    for (int i = 0; i < polygon.PointCount(); ++i)
        points.push_back(polygon.Point(i));
    return points;
}

// A line with its direction: the same line drawn from the other end compares unequal. Comparison
// is exact, without tolerance.
struct TSegment {
    TLayoutPointF From;
    TLayoutPointF To;
    bool operator==(const TSegment&) const = default;
};

// Filtering by ink colour leaves out the grey lifelines of sequence diagrams; a test that wants
// those passes their colour.
std::vector<TSegment> LinesOf(const TChartDrawing& drawing, uint32_t color = InkColor) {
    std::vector<TSegment> lines;
    for (const auto& line : drawing.All<IDisplayLine>())
        if (line->Color() == color)
            lines.push_back({line->StartPoint(), line->EndPoint()});
    return lines;
}

void ExpectPoint(const TLayoutPointF& actual, float x, float y) {
    // The tolerance absorbs rounding in points that come from arcs or from shortening a slanted
    // line.
    EXPECT_NEAR(actual.X, x, 1e-3);
    EXPECT_NEAR(actual.Y, y, 1e-3);
}

std::shared_ptr<IDisplayTextRun> RunOf(const TChartDrawing& drawing, const QString& text) {
    // The first match wins if a text occurs more than once. A miss is reported here and returns
    // null, so callers still have to assert before using the result.
    for (const auto& run : drawing.All<IDisplayTextRun>())
        if (run->Text() == text)
            return run;
    ADD_FAILURE() << "no run " << text.toStdString();
    return nullptr;
}

QString Dump(std::vector<IDisplayItemPtr> items) {
    // Turns bare items into a comparable text. The other display list arguments are the same fixed
    // values for both sides, so only the items can differ.
    return DumpDisplayList(TMarkdownDisplayList(std::move(items), {}, 0, 0, 0, {}));
}

const QString DiamondGraph = "graph TD\nA --> B\nA --> C\nB --> D\nC --> D";

} // namespace

TEST(MermaidFlowchartTest, TheDiamondGraphCentresItsMiddleRankUnderTheTop) {
    // The middle rank is 40 + 30 + 40 = 110 wide and starts at (400 - 110) / 2 = 145, with its
    // second node at 215. Ranks follow every 36.25 + 46 = 82.25, from 10 to 92.25 to 174.5.
    const TChartDrawing drawing = DrawMermaid(DiamondGraph);
    // Nodes of 40 x 36.25 (a one-letter caption is narrower than the minimum), ranks 46 apart; the middle
    // rank is 110 wide and centred in 400.
    EXPECT_EQ(drawing.Boxes(NodeFill), (std::vector<TLayoutRectF>{{180, 10, 220, 46.25f},
                                                                  {145, 92.25f, 185, 128.5f},
                                                                  {215, 92.25f, 255, 128.5f},
                                                                  {180, 174.5f, 220, 210.75f}}));
    EXPECT_FLOAT_EQ(MermaidHeight(DiamondGraph), 36.25f * 3 + 46 * 2 + 20);
    const auto a = RunOf(drawing, "A");
    ASSERT_TRUE(a);
    // A single letter is 6.5 wide, so it spans 3.25 on either side of the node's centre at 200.
    // Its top is 10 below the box's top at 10, which leaves 10 below the text as well.
    EXPECT_EQ(a->Bounds(), (TLayoutRectF{196.75f, 20, 203.25f, 36.25f}));
    EXPECT_EQ(a->Color(), 0xFF1F2328u);
    // Each edge runs from the source's edge to the tip of its arrowhead on the target's, 11 short of it.
    const std::vector<TSegment> lines = LinesOf(drawing);
    const auto heads = drawing.All<IDisplayPolygon>();
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_EQ(heads.size(), 4u);
    // Top edges of the targets in edge order: B, C, D, D. Lines and heads are both stored in that
    // order, so one index pairs them, and the source's bottom edge lies one gap of 46 above.
    const float tops[] = {92.25f, 92.25f, 174.5f, 174.5f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(lines[i].From.Y, tops[i] - 46, 1e-3);
        EXPECT_NEAR(heads[i]->Point(0).Y, tops[i], 1e-3);
        // These edges are slanted, so the gap of 11 is checked as a straight distance and not
        // along one axis.
        EXPECT_NEAR(std::hypot(heads[i]->Point(0).X - lines[i].To.X, heads[i]->Point(0).Y - lines[i].To.Y), 11, 1e-3);
        EXPECT_EQ(heads[i]->FillColor(), InkColor);
    }
}

TEST(MermaidFlowchartTest, ACycleIsRankedWithItsBackEdgeReversedAndDrawnAsWritten) {
    const QString text = "graph TD\nA --> B --> C --> A";
    const std::vector<TMermaidNodeBox> boxes = BoxesOf(text);
    ASSERT_EQ(boxes.size(), 3u);
    // Ranking the cycle needs one edge turned round. With C to A reversed, the others still give
    // ranks 0, 1 and 2.
    EXPECT_EQ(boxes[0].Rank, 0);
    EXPECT_EQ(boxes[1].Rank, 1);
    EXPECT_EQ(boxes[2].Rank, 2);
    const TChartDrawing drawing = DrawMermaid(text);
    const auto heads = drawing.All<IDisplayPolygon>();
    ASSERT_EQ(heads.size(), 3u);
    // C -> A still points up at A, from C's top edge.
    ExpectPoint(heads[2]->Point(0), 200, 46.25f);
    const std::vector<TSegment> lines = LinesOf(drawing);
    ASSERT_EQ(lines.size(), 3u);
    // The edge leaves C's top at 174.5 and ends 11 below A's bottom, 46.25 + 11 = 57.25. Reversal
    // for ranking must not leak into drawing, or the head would sit on C.
    ExpectPoint(lines[2].From, 200, 174.5f);
    ExpectPoint(lines[2].To, 200, 57.25f);
}

TEST(MermaidFlowchartTest, DirectionsPlaceRankZero) {
    // Vertical charts are 2 x 36.25 + 46 + 20 = 138.5 high. Horizontal ones are 40 + 46 + 40 = 126
    // wide, so they start at (400 - 126) / 2 = 137 and place the second rank at 223. BT and RL
    // only swap the two places.
    const struct {
        QString Header;
        TLayoutPointF A;
        TLayoutPointF B;
        float Height;
    } cases[] = {
        {"graph TD", {180, 10}, {180, 92.25f}, 138.5f}, {"graph TB", {180, 10}, {180, 92.25f}, 138.5f},
        {"graph BT", {180, 92.25f}, {180, 10}, 138.5f}, {"graph LR", {137, 10}, {223, 10}, 56.25f},
        {"graph RL", {223, 10}, {137, 10}, 56.25f},
    };
    for (const auto& c : cases) {
        const QString text = c.Header + "\nA --> B";
        const std::vector<TMermaidNodeBox> boxes = BoxesOf(text);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ((TLayoutPointF{boxes[0].X, boxes[0].Y}), c.A) << c.Header.toStdString();
        EXPECT_EQ((TLayoutPointF{boxes[1].X, boxes[1].Y}), c.B) << c.Header.toStdString();
        EXPECT_FLOAT_EQ(MermaidHeight(text), c.Height) << c.Header.toStdString();
    }
}

TEST(MermaidFlowchartTest, ALabelBetweenNeighbouringRanksWidensTheirGap) {
    // 17 characters: 110.5 wide, so the gap becomes 147.5 and the chart 227.5 wide.
    const QString text = "graph LR\nA -->|a long label text| B";
    const std::vector<TMermaidNodeBox> boxes = BoxesOf(text);
    ASSERT_EQ(boxes.size(), 2u);
    // (400 - 227.5) / 2 = 86.25: the chart is centred after the gap has been widened, not before.
    EXPECT_FLOAT_EQ(boxes[0].X, 86.25f);
    EXPECT_FLOAT_EQ(boxes[1].X - (boxes[0].X + boxes[0].Width), 147.5f);
    // The label stands on a background box at the middle of the drawn line.
    const TChartDrawing drawing = DrawMermaid(text);
    // The drawn line runs from 126.25 to 262.75, 11 short of B, so its middle is 194.5. The box
    // extends 3 beyond the text on all sides: 110.5 + 6 = 116.5 wide and 16.25 + 6 = 22.25 high.
    EXPECT_EQ(drawing.Boxes(PaperColor), (std::vector<TLayoutRectF>{{136.25f, 17, 252.75f, 39.25f}}));
    const auto label = RunOf(drawing, "a long label text");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Bounds(), (TLayoutRectF{139.25f, 20, 249.75f, 36.25f}));

    // Across two ranks a label widens nothing.
    const std::vector<TMermaidNodeBox> spanning = BoxesOf("graph LR\nA --> B --> C\nA -->|a long label text| C");
    ASSERT_EQ(spanning.size(), 3u);
    EXPECT_FLOAT_EQ(spanning[1].X - spanning[0].X, 86);
    EXPECT_FLOAT_EQ(spanning[2].X - spanning[1].X, 86);
}

TEST(MermaidFlowchartTest, ParallelEdgesAreSpreadAcrossTheirLine) {
    // Node centres at y = 28.125; the offsets follow the line from the lower-index node to the higher one,
    // whichever way an edge runs.
    const struct {
        QString Text;
        std::vector<float> Ys;
    } cases[] = {
        {"graph LR\nA --> B", {28.125f}},
        {"graph LR\nA --> B\nB --> A", {20.125f, 36.125f}},
        {"graph LR\nA --> B\nA --- B\nA -->|x| B", {12.125f, 28.125f, 44.125f}},
        {"graph LR\nA --> B\nB --> C\nA --> B", {20.125f, 28.125f, 36.125f}},
    };
    for (const auto& c : cases) {
        std::vector<float> ys;
        for (const TSegment& line : LinesOf(DrawMermaid(c.Text))) {
            EXPECT_FLOAT_EQ(line.From.Y, line.To.Y);
            ys.push_back(line.From.Y);
        }
        EXPECT_EQ(ys, c.Ys) << c.Text.toStdString();
    }
    // The back edge still ends at A: its line stops 11 short of A's right edge.
    const std::vector<TSegment> lines = LinesOf(DrawMermaid("graph LR\nA --> B\nB --> A"));
    ASSERT_EQ(lines.size(), 2u);
    // The back edge starts at B's left edge, 223, and runs towards A, whose right edge is 137 + 40
    // = 177.
    EXPECT_FLOAT_EQ(lines[1].From.X, 223);
    EXPECT_FLOAT_EQ(lines[1].To.X, 177 + 11);
}

TEST(MermaidFlowchartTest, SelfLoopsAreNeitherRankedNorDrawn) {
    const QString text = "graph TD\nA --> A\nA --> B";
    // Parsing keeps the self-loop as an edge, so it is the layout that leaves it out.
    ASSERT_EQ(MermaidOf(text)->GetEdgeCount(), 2);
    const TChartDrawing drawing = DrawMermaid(text);
    EXPECT_EQ(LinesOf(drawing).size(), 1u);
    EXPECT_EQ(drawing.All<IDisplayPolygon>().size(), 1u);
    const std::vector<TMermaidNodeBox> boxes = BoxesOf(text);
    ASSERT_EQ(boxes.size(), 2u);
    // B still lands directly below A; counting the loop would make A depend on its own rank.
    EXPECT_EQ(boxes[1].Rank, 1);
    // A lone self-loop leaves one node and nothing to draw between.
    EXPECT_TRUE(LinesOf(DrawMermaid("graph TD\nA --> A")).empty());
}

TEST(MermaidFlowchartTest, CaptionsWrapAtTwentyCharacters) {
    // The limit counts the joining spaces: 9 + 1 + 10 = 20 stays on one line, 9 + 1 + 11 = 21
    // breaks. Runs of white space shrink to one space and vanish at the ends. A word longer than
    // the limit is not split but gets a line to itself, and an empty caption still gives one empty
    // line, not none.
    const struct {
        QString Caption;
        QStringList Lines;
    } cases[] = {
        {"", {""}},
        {"  \t ", {""}},
        {"Start", {"Start"}},
        {"  two \t words  ", {"two words"}},
        {"aaaaaaaaa bbbbbbbbbb", {"aaaaaaaaa bbbbbbbbbb"}},
        {"aaaaaaaaa bbbbbbbbbbb", {"aaaaaaaaa", "bbbbbbbbbbb"}},
        {"aaaaaaaaa bbbbbbbbb cccccccccc", {"aaaaaaaaa bbbbbbbbb", "cccccccccc"}},
        {"abcdefghijklmnopqrstuvwxy", {"abcdefghijklmnopqrstuvwxy"}},
        {"a abcdefghijklmnopqrstuvwxy b", {"a", "abcdefghijklmnopqrstuvwxy", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMermaidFlowchartBuilder::WrapCaption(c.Caption), c.Lines) << c.Caption.toStdString();
}

TEST(MermaidFlowchartTest, ShapesSizeTheirBoxes) {
    // "abcd" is 26 wide and one line of 16.25 high.
    const struct {
        QString Node;
        float Width;
        float Height;
    } cases[] = {
        {"A[abcd]", 54, 36.25f},
        {"A(abcd)", 66, 36.25f},
        {"A([abcd])", 90.25f, 36.25f},
        {"A((abcd))", 54, 54},
        {"A{abcd}", 67, 50.875f},
        {"A[a]", 40, 36.25f},
        {"A((a))", 44.25f, 44.25f},
        {"A{a}", 40, 50.875f},
        {"A[abcdefghijklmnopqrstuvwxy]", 190.5f, 36.25f},
        {"A[aaaaaaaaa bbbbbbbbb cccccccccc]", 151.5f, 52.5f},
    };
    for (const auto& c : cases) {
        // The header carries no direction here, which the parser accepts.
        const std::vector<TMermaidNodeBox> boxes = BoxesOf("graph\n" + c.Node);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_FLOAT_EQ(boxes[0].Width, c.Width) << c.Node.toStdString();
        EXPECT_FLOAT_EQ(boxes[0].Height, c.Height) << c.Node.toStdString();
    }
}

TEST(MermaidFlowchartTest, ShapesAreDrawnAsTheirOutlines) {
    // Links without arrowheads keep the polygon list to the three outlined shapes, as a head would
    // be a polygon too.
    const TChartDrawing drawing = DrawMermaid("graph LR\nA(abcd) --- B([abcd]) --- C((abcd)) --- D{abcd}");
    const std::vector<TMermaidNodeBox> boxes = BoxesOf("graph LR\nA(abcd) --- B([abcd]) --- C((abcd)) --- D{abcd}");
    ASSERT_EQ(boxes.size(), 4u);
    const auto polygons = drawing.All<IDisplayPolygon>();
    ASSERT_EQ(polygons.size(), 3u);
    // Rounded: corners of radius 6 in 3 steps each (13 circle segments), clockwise from the top right.
    const TLayoutRectF rounded = RectOf(boxes[0]);
    // Three steps need four points per corner, and four corners make 16. Points 0 and 3 are the
    // two ends of the top right arc, and point 15 ends the top left one.
    EXPECT_EQ(polygons[0]->PointCount(), 16);
    ExpectPoint(polygons[0]->Point(0), rounded.Right - 6, rounded.Top);
    ExpectPoint(polygons[0]->Point(3), rounded.Right, rounded.Top + 6);
    ExpectPoint(polygons[0]->Point(15), rounded.Left + 6, rounded.Top);
    EXPECT_EQ(polygons[0]->FillColor(), NodeFill);
    EXPECT_EQ(polygons[0]->StrokeColor(), InkColor);
    EXPECT_FLOAT_EQ(polygons[0]->StrokeWidth(), 1.5f);
    // Stadium: half the height as radius.
    const TLayoutRectF stadium = RectOf(boxes[1]);
    // The height of 36.25 gives a radius of 18.125, so the short sides become full half circles.
    ExpectPoint(polygons[1]->Point(0), stadium.Right - stadium.Height() / 2, stadium.Top);
    // Circle: a full wedge in the box.
    const auto wedges = drawing.All<IDisplayWedge>();
    ASSERT_EQ(wedges.size(), 1u);
    // The box is 54 square, hence the centre 27 from its corner and an outer radius that touches
    // its sides.
    ExpectPoint(wedges[0]->Center(), boxes[2].X + 27, boxes[2].Y + 27);
    EXPECT_FLOAT_EQ(wedges[0]->OuterRadius(), 27);
    EXPECT_FLOAT_EQ(wedges[0]->InnerRadius(), 0);
    EXPECT_FLOAT_EQ(wedges[0]->SweepAngle(), 360);
    // Diamond: top, right, bottom, left.
    const TLayoutRectF diamond = RectOf(boxes[3]);
    const float cx = (diamond.Left + diamond.Right) / 2;
    const float cy = (diamond.Top + diamond.Bottom) / 2;
    EXPECT_EQ(
        PointsOf(*polygons[2]),
        (std::vector<TLayoutPointF>{{cx, diamond.Top}, {diamond.Right, cy}, {cx, diamond.Bottom}, {diamond.Left, cy}}));
}

TEST(MermaidFlowchartTest, StrokesOfEdges) {
    // From A's bottom (46.25) to B's top (92.25): the line stops 11 short for the arrowhead.
    const auto widths = [](const TChartDrawing& drawing) {
        std::vector<float> found;
        for (const auto& line : drawing.All<IDisplayLine>())
            found.push_back(line->StrokeWidth());
        return found;
    };
    const TChartDrawing dashed = DrawMermaid("graph TD\nA -.-> B");
    // Dashes of 7 and gaps of 4 fill the 35 from 46.25 to 81.25. Three full periods take 33, so
    // the last dash is cut to 2 and does not run into the arrowhead.
    EXPECT_EQ(LinesOf(dashed), (std::vector<TSegment>{{{200, 46.25f}, {200, 53.25f}},
                                                      {{200, 57.25f}, {200, 64.25f}},
                                                      {{200, 68.25f}, {200, 75.25f}},
                                                      {{200, 79.25f}, {200, 81.25f}}}));
    EXPECT_EQ(dashed.All<IDisplayPolygon>().size(), 1u);
    const TChartDrawing thick = DrawMermaid("graph TD\nA === B");
    // Without an arrowhead nothing is held back and the line reaches B's edge at 92.25.
    EXPECT_EQ(LinesOf(thick), (std::vector<TSegment>{{{200, 46.25f}, {200, 92.25f}}}));
    EXPECT_EQ(widths(thick), std::vector<float>{3});
    EXPECT_TRUE(thick.All<IDisplayPolygon>().empty());
    EXPECT_EQ(widths(DrawMermaid("graph TD\nA --> B")), std::vector<float>{1.5f});
}

TEST(MermaidFlowchartTest, EmptyAndOverflowingCharts) {
    // An empty chart keeps its two margins of 10.
    EXPECT_FLOAT_EQ(MermaidHeight("graph TD"), 20);
    EXPECT_TRUE(DrawMermaid("graph TD").Items.empty());
    // A middle rank of 250 in bounds 100 wide starts at their left edge and runs past the right one.
    const std::vector<TMermaidNodeBox> boxes =
        BoxesOf("graph TD\nA --> B\nA --> C\nA --> D\nA --> E", {50, 0, 150, 400});
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_FLOAT_EQ(boxes[1].X, 50);
    EXPECT_FLOAT_EQ(boxes[4].X + boxes[4].Width, 300);
    // A is centred over the rank of 4 x 40 + 3 x 30 = 250, not within the bounds: (250 - 40) / 2 =
    // 105 from the left edge.
    EXPECT_FLOAT_EQ(boxes[0].X, 50 + 105);
}

TEST(MermaidSequenceTest, OneMessageBetweenTwoParticipants) {
    const QString text = "sequenceDiagram\nA->>B: Hi";
    const TChartDrawing drawing = DrawMermaid(text);
    // Boxes at least 60 wide, a column gap of at least 60, the row of 180 centred in 400.
    EXPECT_EQ(drawing.Boxes(NodeFill), (std::vector<TLayoutRectF>{{110, 10, 170, 42.25f}, {230, 10, 290, 42.25f}}));
    // The participant box takes 16.25 + 16 = 32.25 below the top margin, so it ends at 42.25. The
    // message line follows 12 + 40 lower at 94.25, the lifeline ends 16 below that, and the bottom
    // margin brings the total to 120.25.
    EXPECT_FLOAT_EQ(MermaidHeight(text), DiagramLine + 16 + 12 + 40 + 16 + 20);
    // Lifelines from the boxes to 16 below the message row, 52 below the boxes.
    EXPECT_EQ(LinesOf(drawing, 0xFFE5E7EB),
              (std::vector<TSegment>{{{140, 42.25f}, {140, 110.25f}}, {{260, 42.25f}, {260, 110.25f}}}));
    // Filled message heads are 10 long, so the line stops at 250 and the head covers the rest up
    // to the lifeline at 260.
    EXPECT_EQ(LinesOf(drawing), (std::vector<TSegment>{{{140, 94.25f}, {250, 94.25f}}}));
    const auto heads = drawing.All<IDisplayPolygon>();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(PointsOf(*heads[0]), (std::vector<TLayoutPointF>{{260, 94.25f}, {250, 90.25f}, {250, 98.25f}}));
    const auto caption = RunOf(drawing, "Hi");
    ASSERT_TRUE(caption);
    // The caption is 13 wide and centred between the lifelines at 140 and 260, so it starts at 200
    // - 6.5.
    EXPECT_EQ(caption->Bounds().Left, 193.5f);
    EXPECT_EQ(caption->Bounds().Bottom, 94.25f - 5);
    // Wide captions widen the gap.
    const std::vector<TLayoutRectF> wide = DrawMermaid("sequenceDiagram\nA->>B: " + QString(20, 'x')).Boxes(NodeFill);
    // 130 for the text plus 24 exceeds the minimum gap of 60, so the columns move apart to 154.
    EXPECT_FLOAT_EQ(wide[1].Left - wide[0].Right, 20 * 6.5f + 24);
}

TEST(MermaidSequenceTest, MessageHeads) {
    // The line is drawn first and the strokes of its head after it. An open head still shortens
    // the line to 250 although it has no polygon, while a cross lets it run on to 260 and is
    // centred there, 4 to each side.
    const struct {
        QString Arrow;
        std::vector<TSegment> Lines;
        size_t Polygons;
    } cases[] = {
        {"->>", {{{140, 94.25f}, {250, 94.25f}}}, 1},
        {"->", {{{140, 94.25f}, {250, 94.25f}}, {{260, 94.25f}, {250, 90.25f}}, {{260, 94.25f}, {250, 98.25f}}}, 0},
        {"-x", {{{140, 94.25f}, {260, 94.25f}}, {{256, 90.25f}, {264, 98.25f}}, {{256, 98.25f}, {264, 90.25f}}}, 0},
    };
    for (const auto& c : cases) {
        const TChartDrawing drawing = DrawMermaid("sequenceDiagram\nA" + c.Arrow + "B");
        EXPECT_EQ(LinesOf(drawing), c.Lines) << c.Arrow.toStdString();
        EXPECT_EQ(drawing.All<IDisplayPolygon>().size(), c.Polygons) << c.Arrow.toStdString();
    }
    // Right to left, dashed: 110 long in ten dashes of 7 and gaps of 4, the head pointing left.
    const TChartDrawing back = DrawMermaid("sequenceDiagram\nparticipant A\nparticipant B\nB-->>A");
    const std::vector<TSegment> dashes = LinesOf(back);
    ASSERT_EQ(dashes.size(), 10u);
    EXPECT_EQ(dashes.front(), (TSegment{{260, 94.25f}, {253, 94.25f}}));
    // Dashes begin at the sender. The tenth starts at 260 - 9 x 11 = 161 and ends at 154, and the
    // final gap closes at 150 where the head begins.
    EXPECT_EQ(dashes.back(), (TSegment{{161, 94.25f}, {154, 94.25f}}));
    EXPECT_EQ(PointsOf(*back.All<IDisplayPolygon>()[0]),
              (std::vector<TLayoutPointF>{{140, 94.25f}, {150, 90.25f}, {150, 98.25f}}));
}

TEST(MermaidSequenceTest, ActivationBars) {
    // Bars share the fill colour of participant boxes and are recognised by their width of exactly
    // 10.
    const auto bars = [](const QString& lines) {
        std::vector<TLayoutRectF> found;
        for (const TLayoutRectF& box : DrawMermaid("sequenceDiagram\n" + lines).Boxes(NodeFill))
            if (box.Width() == 10)
                found.push_back(box);
        return found;
    };
    // From the activating message's row to the deactivating one's, on the participant's lifeline.
    EXPECT_EQ(bars("A->>+B: a\nB-->>-A: b"), (std::vector<TLayoutRectF>{{255, 94.25f, 265, 134.25f}}));
    // Still open at the end: to the end of the lifeline.
    EXPECT_EQ(bars("A->>+B: a"), (std::vector<TLayoutRectF>{{255, 94.25f, 265, 110.25f}}));
    // A second activation restarts; a deactivation of a participant not active does nothing.
    EXPECT_EQ(bars("A->>+B\nA->>+B\nB->>-A"), (std::vector<TLayoutRectF>{{255, 134.25f, 265, 174.25f}}));
    EXPECT_TRUE(bars("A->>-B\nB->>-A").empty());
}

TEST(MermaidSequenceTest, MessagesToItself) {
    const TChartDrawing drawing = DrawMermaid("sequenceDiagram\nA->>A: loop");
    // One column centred at 200; a loop 34 wide and 16 high to the right of the lifeline.
    EXPECT_EQ(LinesOf(drawing),
              (std::vector<TSegment>{
                  {{200, 86.25f}, {234, 86.25f}}, {{234, 86.25f}, {234, 102.25f}}, {{234, 102.25f}, {210, 102.25f}}}));
    EXPECT_EQ(PointsOf(*drawing.All<IDisplayPolygon>()[0]),
              (std::vector<TLayoutPointF>{{200, 102.25f}, {210, 98.25f}, {210, 106.25f}}));
    // The caption starts 4 to the right of the lifeline and ends 5 above the loop's upper line at
    // 86.25.
    const auto caption = RunOf(drawing, "loop");
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->Bounds(), (TLayoutRectF{204, 65, 230, 81.25f}));
    // The cross head ends its line at the lifeline.
    EXPECT_EQ(LinesOf(DrawMermaid("sequenceDiagram\nA-xA"))[2], (TSegment{{234, 102.25f}, {200, 102.25f}}));
}

TEST(MermaidSequenceTest, NotesStandInTheirPlaceInTime) {
    const auto notes = [](const QString& lines) {
        std::vector<TLayoutRectF> found;
        // Participant boxes come first in the list. The lines passed in must name exactly two
        // participants and use no activations, since bars have the same fill colour and would be
        // counted as notes.
        const std::vector<TLayoutRectF> boxes = DrawMermaid("sequenceDiagram\n" + lines).Boxes(NodeFill);
        found.assign(boxes.begin() + 2, boxes.end()); // after the two participant boxes
        return found;
    };
    // Over two columns: the distance of their centres + 16, wider than the text + 16.
    EXPECT_EQ(notes("A->>B: Hi\nNote over A,B: x"), (std::vector<TLayoutRectF>{{132, 108.25f, 268, 136.5f}}));
    EXPECT_FLOAT_EQ(MermaidHeight("sequenceDiagram\nA->>B: Hi\nNote over A,B: x"),
                    DiagramLine + 16 + 12 + 40 + 14 + DiagramLine + 12 + 16 + 20);
    // Beside or over one column: the text + 16.
    EXPECT_EQ(notes("A->>B: Hi\nNote right of A: t"), (std::vector<TLayoutRectF>{{156, 108.25f, 178.5f, 136.5f}}));
    EXPECT_EQ(notes("A->>B: Hi\nNote left of B: t"), (std::vector<TLayoutRectF>{{221.5f, 108.25f, 244, 136.5f}}));
    EXPECT_EQ(notes("A->>B: Hi\nNote over A: t"), (std::vector<TLayoutRectF>{{128.75f, 108.25f, 151.25f, 136.5f}}));
    // Written between messages, a note stands between them: 14 below the message before, the next message 40
    // below the note; a note before every message comes first.
    const QString between = "A->>B: 1\nNote over A: n\nA->>B: 2\nNote over B: m";
    EXPECT_EQ(notes(between),
              (std::vector<TLayoutRectF>{{128.75f, 108.25f, 151.25f, 136.5f}, {248.75f, 190.5f, 271.25f, 218.75f}}));
    // The first point of a head is its tip, so its height is that of the message row.
    const auto tips = [](const QString& lines) {
        std::vector<float> found;
        for (const auto& head : DrawMermaid("sequenceDiagram\n" + lines).All<IDisplayPolygon>())
            found.push_back(PointsOf(*head)[0].Y);
        return found;
    };
    // The first note ends at 136.5, and the second message follows at 136.5 + 40 = 176.5. Without
    // the note it would be at 134.25.
    EXPECT_EQ(tips(between), (std::vector<float>{94.25f, 176.5f}));
    // With no message before it, the note starts at 42.25 + 12 + 14 = 68.25 and pushes the first
    // message to 96.5 + 40 = 136.5.
    EXPECT_EQ(notes("Note over A: n\nA->>B: 1"), (std::vector<TLayoutRectF>{{128.75f, 68.25f, 151.25f, 96.5f}}));
    EXPECT_EQ(tips("Note over A: n\nA->>B: 1"), (std::vector<float>{136.5f}));
    const auto text = RunOf(DrawMermaid("sequenceDiagram\nA->>B: Hi\nNote over A,B: x"), "x");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Bounds().Left, 196.75f);
    EXPECT_EQ(text->Bounds().Top, 114.25f);
}

TEST(MermaidSequenceTest, ANoteLeftOfTheFirstColumnMovesTheDiagramIntoTheBlock) {
    // A column centred at 50 in a block 100 wide would put this 87.5-wide note at -53.5.
    const std::vector<TLayoutRectF> boxes =
        DrawMermaid("sequenceDiagram\nNote left of A: a long note", {0, 0, 100, 400}).Boxes(NodeFill);
    ASSERT_EQ(boxes.size(), 2u);
    // The whole diagram shifts right by 63.5, so that the note starts at the margin of 10. The
    // participant moves along: its lifeline is 16 past the note's right edge, at 113.5, and its
    // box starts 30 to the left of that.
    EXPECT_FLOAT_EQ(boxes[1].Left, 10);
    EXPECT_FLOAT_EQ(boxes[0].Left, 10 + 87.5f + 16 - 30);
}

TEST(MermaidSequenceTest, WithoutParticipantsNothingIsDrawn) {
    // Only the two margins remain, as with an empty flowchart.
    EXPECT_FLOAT_EQ(MermaidHeight("sequenceDiagram"), 20);
    EXPECT_TRUE(DrawMermaid("sequenceDiagram").Items.empty());
}

TEST(MermaidPieTest, LegendAtTheRightAndThePieInWhatRemains) {
    const QString text = "pie\n\"a\" : 1\n\"b\" : 1";
    EXPECT_FLOAT_EQ(MermaidHeight(text), 300);
    // The bounds are much higher than the preferred 300, yet the pie below is still centred at
    // 150, so the chart takes its height from its own rule and not from the bounds.
    const TChartDrawing drawing = DrawMermaid(text, {0, 0, 400, 1000});
    // Rows of 13.75 (text font 11), the legend 19.5 wide at the right of the area inset by 8.
    EXPECT_EQ(drawing.Boxes(FirstPaletteColor), (std::vector<TLayoutRectF>{{372.5f, 9.875f, 382.5f, 19.875f}}));
    EXPECT_EQ(drawing.Boxes(SecondPaletteColor), (std::vector<TLayoutRectF>{{372.5f, 23.625f, 382.5f, 33.625f}}));
    const auto wedges = drawing.All<IDisplayWedge>();
    ASSERT_EQ(wedges.size(), 2u);
    // The pie has the width from 8 to 364.5, which is 8 short of the legend, so its centre is
    // 186.25. The height of 284 is the smaller side and sets the radius at nine tenths of 142.
    ExpectPoint(wedges[0]->Center(), 186.25f, 150);
    EXPECT_FLOAT_EQ(wedges[0]->OuterRadius(), 142 * 0.9f);
    EXPECT_FLOAT_EQ(wedges[0]->StartAngle(), 0);
    EXPECT_FLOAT_EQ(wedges[0]->SweepAngle(), 180);
    EXPECT_FLOAT_EQ(wedges[1]->StartAngle(), 180);
    EXPECT_EQ(wedges[1]->FillColor(), SecondPaletteColor);
    // Legend labels come before the shares, which is why the first share is the text at index 2
    // below.
    EXPECT_EQ(drawing.Texts(), (std::vector<QString>{"a", "b", "50%", "50%"}));
    // The first share at half the radius along the slice's middle, pointing down.
    const auto share = drawing.All<IDisplayTextRun>()[2];
    // Three characters at 5.5 are 16.5 wide, so half of that is 8.25. The slice spans 0 to 180,
    // its middle at 90 points straight down, and half of the radius 127.8 is 63.9.
    EXPECT_FLOAT_EQ(share->Bounds().Left, 186.25f - 8.25f);
    EXPECT_NEAR(share->Bounds().Top, 150 + 63.9f - 6.875f, 1e-3);
}

TEST(MermaidPieTest, SlicesAndShares) {
    // The slice of value 1 beside 7 is 12.5%, rounded to 12%, and the other 87.5% becomes 88%. A
    // negative value keeps its wedge with a sweep of 0 but gets no share. In the last case the
    // plain sum of both values exceeds the range of a double, and the halves must still come out
    // as 180 each.
    const struct {
        QString Slices;
        std::vector<float> Sweeps;
        std::vector<QString> Shares;
    } cases[] = {
        // Equal slices without shares when nothing counts.
        {"\"a\":0\n\"b\":0\n\"c\":0", {120, 120, 120}, {}},
        {"\"a\":5", {360}, {"100%"}},
        // Negative values count as 0.
        {"\"x\":-5\n\"a\":1\n\"b\":1", {0, 180, 180}, {"50%", "50%"}},
        // Halves round to even.
        {"\"a\":1\n\"b\":7", {45, 315}, {"12%", "88%"}},
        // Below 18 degrees no share.
        {"\"a\":1\n\"b\":39", {9, 351}, {"98%"}},
        {"\"a\":1e308\n\"b\":1e308", {180, 180}, {"50%", "50%"}},
    };
    // Holds the default locale of this moment. The default is process-wide, so it has to be put
    // back for later tests; the loop uses only checks that do not return early, and the restoring
    // line is always reached.
    const QLocale saved;
    // Shares must read the same under either locale, so number formatting may not depend on the
    // default one.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        for (const auto& c : cases) {
            const TChartDrawing drawing = DrawMermaid("pie\n" + c.Slices);
            std::vector<float> sweeps;
            for (const auto& wedge : drawing.All<IDisplayWedge>())
                sweeps.push_back(wedge->SweepAngle());
            EXPECT_EQ(sweeps, c.Sweeps) << c.Slices.toStdString();
            std::vector<QString> shares;
            // Slice names do not end in a percent sign, so this separates the shares from the
            // legend labels.
            for (const QString& text : drawing.Texts())
                if (text.endsWith('%'))
                    shares.push_back(text);
            EXPECT_EQ(shares, c.Shares) << c.Slices.toStdString();
        }
    }
    QLocale::setDefault(saved);
    EXPECT_EQ(ChartPercentText(12.5), "12%");
    EXPECT_EQ(ChartPercentText(13.5), "14%");
    EXPECT_EQ(ChartPercentText(0.5), "0%");
    EXPECT_EQ(ChartPercentText(99.5), "100%");
}

TEST(MermaidPieTest, TitleAndNarrowBlocks) {
    const TChartDrawing titled = DrawMermaid("pie title Pets\n\"a\":1");
    const auto title = RunOf(titled, "Pets");
    ASSERT_TRUE(title);
    // Title font 16 bold: 32 wide, centred on the area; the legend starts below its band of 20 + 8.
    EXPECT_EQ(title->Bounds(), (TLayoutRectF{184, 8, 216, 28}));
    EXPECT_TRUE(title->Font().Bold);
    // 8 + 20 + 8 = 36 is where the first legend row starts; 1.875 centres the swatch in it.
    EXPECT_FLOAT_EQ(titled.Boxes(FirstPaletteColor)[0].Top, 36 + 1.875f);
    // Too narrow for a pie beside the legend: the legend alone.
    const TChartDrawing narrow = DrawMermaid("pie\n\"a\":1", {0, 0, 40, 400});
    EXPECT_EQ(narrow.Boxes(FirstPaletteColor).size(), 1u);
    EXPECT_TRUE(narrow.All<IDisplayWedge>().empty());
    // Three quarters of the width, kept even for a pie without slices.
    EXPECT_FLOAT_EQ(MermaidHeight("pie", 40), 30);
}

TEST(MermaidLayouterTest, OneLayoutDrawsWhatDrawDrawsInThePreferredHeight) {
    // The texts cover the three diagram kinds, including an edge label, dashes, an activation left
    // open, a note and a pie title.
    const QString texts[] = {DiamondGraph, "graph LR\nA -->|x| B\nB -.-> C",
                             "sequenceDiagram\nA->>+B: x\nNote over A: n", "pie title T\n\"a\":1\n\"b\":2"};
    const TMarkdownTheme theme;
    for (const QString& text : texts) {
        const IMermaidModelPtr model = MermaidOf(text);
        ASSERT_TRUE(model);
        TFixedMetricsMeasurer measurer;
        const float height = TMermaidLayouter::PreferredHeight(*model, 300, theme, measurer);
        // Measuring first and drawing into bounds of that height is the two-pass way. The offset
        // origin of 20 and 50 would expose a position computed without it.
        const std::vector<IDisplayItemPtr> drawn =
            TMermaidLayouter::BuildDisplayItems(*model, {20, 50, 320, 50 + height}, theme, measurer, nullptr);
        std::vector<IDisplayItemPtr> laidOut;
        TDisplayListExtensionCanvas canvas(measurer, laidOut, nullptr, TDisplayTextRunRole::Text);
        // The single pass is given only an origin and a width, and must return the height it used.
        // Equal dumps then show that knowing the height in advance changes nothing in the items or
        // their order.
        EXPECT_FLOAT_EQ(TMermaidLayouter::Layout(*model, {20, 50}, 300, theme, measurer, canvas), height);
        EXPECT_EQ(Dump(laidOut), Dump(drawn)) << text.toStdString();
    }
}
