/*
 * Turns a flowchart model into positioned boxes and draws them, with straight edges, on the
 * canvas. Build runs fixed stages that hand data on through member fields: edges are read and
 * nodes sized, cycles broken, ranks assigned and ordered, boxes placed, and then nodes and edges
 * drawn. FEdges and FBoxes are indexed as in the model, while FRanks holds node indexes in drawing
 * order. Geometry is computed along a main axis, in which ranks advance, and a cross axis, so one
 * set of formulas serves the vertical and horizontal directions.
 */
#include "lumora/graphics/mermaid/mermaid_flowchart.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/graphics/chart/chart_parser.h"
#include "lumora/graphics/raster/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace Lumora {

namespace {

// Compared with QString sizes, so it counts UTF-16 code units, not measured width.
constexpr int MaxLineCharacters = 20;
constexpr float NodeGap = 30;
// The smallest distance between two ranks; Metrics widens it where an edge label needs more.
constexpr float RankGap = 46;
// An edge label between two neighbouring ranks widens their gap to its width plus 6 + 11 + 20.
constexpr float LabelGapExtra = 37;
// Space above the content. ContentHeight adds 20, this margin at the top and again at the bottom,
// so the two have to change together.
constexpr float Margin = 10;
constexpr float OutlineWidth = 1.5f;
constexpr float ThickWidth = 3;
constexpr float ArrowLength = 11;
// Half the base of the arrowhead, which is therefore 10 wide and 11 long.
constexpr float ArrowHalfWidth = 5;
// Distance between neighbouring lines when several edges join the same two nodes.
constexpr float ParallelSpacing = 16;
constexpr float LabelPadding = 3;

// Where the ray from the centre of a box (half sizes halfWidth, halfHeight) towards point leaves the box.
TLayoutPointF LeavingPoint(const TLayoutPointF& centre, float halfWidth, float halfHeight, const TLayoutPointF& point) {
    // The differences are taken in double so that the scale below loses little precision before
    // the result is narrowed to float.
    const double dx = double(point.X) - centre.X;
    const double dy = double(point.Y) - centre.Y;
    // With no direction there is no ray: t would stay infinite, and infinity times zero is not a
    // number.
    if (dx == 0 && dy == 0)
        return centre;
    // t is the fraction of the way to the point at which the nearer pair of sides is reached. For
    // half sizes 40 and 15 and a point 80 right and 20 down, it is min(40/80, 15/20) = 0.5, so the
    // ray leaves at 40 right and 10 down. An axis without movement sets no limit.
    double t = std::numeric_limits<double>::infinity();
    if (dx != 0)
        t = std::min(t, halfWidth / std::fabs(dx));
    if (dy != 0)
        t = std::min(t, halfHeight / std::fabs(dy));
    return {static_cast<float>(centre.X + t * dx), static_cast<float>(centre.Y + t * dy)};
}

// The rectangle with its corners rounded by radius (at most half the shorter side), clockwise from the top
// right corner.
std::vector<TLayoutPointF> RoundedRectangle(const TLayoutRectF& box, float requestedRadius) {
    // The limit keeps the corner centres from crossing over. At half the height, as for a stadium,
    // the two centres on each side coincide and the side becomes a half circle.
    const float radius = std::min(requestedRadius, std::min(box.Width(), box.Height()) / 2);
    const TLayoutPointF centres[4] = {{box.Right - radius, box.Top + radius},
                                      {box.Right - radius, box.Bottom - radius},
                                      {box.Left + radius, box.Bottom - radius},
                                      {box.Left + radius, box.Top + radius}};
    const int segments = TMarkdownPolygonRasterizer::CircleSegmentCount(radius);
    // A quarter of a full circle's segments goes to each corner, and at least one. 16 segments
    // give 4 steps, so 5 points per corner and 20 in all.
    const int steps = segments > 3 ? segments / 4 : 1;
    std::vector<TLayoutPointF> points;
    points.reserve(static_cast<size_t>(4 * (steps + 1)));
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j <= steps; ++j) {
            // Corner k starts a quarter turn after the one before it. Since y grows downwards, -90
            // degrees is straight up and growing angles run clockwise, matching the order of
            // centres. The straight sides come from joining one arc's last point to the next arc's
            // first.
            const double degrees = -90.0 + 90.0 * k + 90.0 * j / steps;
            const double radians = degrees * std::numbers::pi / 180;
            points.push_back({static_cast<float>(centres[k].X + radius * std::cos(radians)),
                              static_cast<float>(centres[k].Y + radius * std::sin(radians))});
        }
    return points;
}

// The tolerance is relative to the smaller magnitude, with an absolute floor of 1e-12 so that
// values at or near zero can still count as equal.
bool NearlyEqual(double a, double b) {
    return std::fabs(a - b) <= std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
}

// One key for an unordered pair: edges 2 to 5 and 5 to 2 both give 2 in the upper half and 5 in
// the lower. The indexes must not be negative, which holds for usable edges.
uint64_t PairKey(int a, int b) {
    const auto low = static_cast<uint32_t>(std::min(a, b));
    const auto high = static_cast<uint32_t>(std::max(a, b));
    return uint64_t(low) << 32 | high;
}

} // namespace

// The model is held by reference and must outlive Build; the bounds are copied.
TMermaidFlowchartBuilder::TMermaidFlowchartBuilder(const IMermaidGraph& model, const TLayoutRectF& bounds,
                                                   const TMarkdownTheme& theme, ITextMeasurer& measurer,
                                                   IExtensionCanvas& canvas)
    : TMermaidBuilderBase(theme, measurer, canvas), FModel(model), FBounds(bounds), FFont(DiagramFont(theme)) {}

// Any run of spaces and tabs separates words and comes out as one space. "Validate the incoming
// request" becomes "Validate the" and "incoming request", because adding "incoming" to the first
// line would make 21 characters.
QStringList TMermaidFlowchartBuilder::WrapCaption(const QString& caption) {
    const QStringView text = TrimmedText(caption);
    QStringList lines;
    QString current;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpaceOrTab(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !IsSpaceOrTab(text[i]))
            ++i;
        // No word follows the blanks, so the text is used up.
        if (i == start)
            break;
        const QStringView word = text.sliced(start, i - start);
        if (current.isEmpty()) {
            // The first word is taken without a length check, which is how a word longer than the
            // limit gets a line of its own instead of being split.
            current = word.toString();
        } else if (current.size() + 1 + word.size() <= MaxLineCharacters) {
            current += u' ';
            current += word;
        } else {
            lines << current;
            current = word.toString();
        }
    }
    // Adds the last line, which the loop leaves pending. For an empty caption it adds an empty
    // line, so the box is still sized for one line of text.
    if (!current.isEmpty() || lines.isEmpty())
        lines << current;
    return lines;
}

// The order of the stages matters: SizeNodes creates the boxes whose number and ranks the later
// stages use, and OrderRanks needs the final FMaxRank. Metrics also sets the content size that
// PlaceNodes reads, and it has run by then because it is the argument. Nodes are drawn before
// edges, so edge lines and labels lie on top.
void TMermaidFlowchartBuilder::Build() {
    const int count = FModel.GetNodeCount();
    if (count <= 0)
        return;
    FLineHeight = FMeasurer.LineHeight(FFont);
    ReadEdges();
    SizeNodes();
    BreakCycles();
    AssignRanks();
    OrderRanks();
    PlaceNodes(Metrics());
    DrawNodes();
    DrawEdges();
}

void TMermaidFlowchartBuilder::ReadEdges() {
    const int nodes = FModel.GetNodeCount();
    const int count = FModel.GetEdgeCount();
    // Starting from fresh entries clears the Back marks of an earlier Build. A null edge keeps its
    // default entry, which is not usable, so positions still match the model's edge indexes.
    FEdges.assign(static_cast<size_t>(std::max(count, 0)), TEdge{});
    for (int i = 0; i < count; ++i) {
        const IMermaidEdgePtr edge = FModel.GetEdge(i);
        if (!edge)
            continue;
        TEdge& read = FEdges[static_cast<size_t>(i)];
        read.Source = edge->GetSourceIndex();
        read.Target = edge->GetTargetIndex();
        read.Caption = edge->GetCaption();
        read.Stroke = edge->GetStroke();
        read.HasArrowHead = edge->GetHasArrowHead();
        // Self-loops are never laid out or drawn.
        read.Usable = read.Source >= 0 && read.Source < nodes && read.Target >= 0 && read.Target < nodes &&
                      read.Source != read.Target;
    }
}

void TMermaidFlowchartBuilder::SizeNodes() {
    const int count = FModel.GetNodeCount();
    // Fresh boxes also reset every rank to 0, the value from which AssignRanks raises them.
    FBoxes.assign(static_cast<size_t>(count), TMermaidNodeBox{});
    FLabelLines.assign(static_cast<size_t>(count), QStringList());
    for (int i = 0; i < count; ++i) {
        const IMermaidNodePtr node = FModel.GetNode(i);
        // A null node is treated as a rectangle with an empty caption, so node indexes stay
        // aligned with the model.
        const TMermaidNodeShape shape = node ? node->GetShape() : TMermaidNodeShape::Rectangle;
        QStringList& lines = FLabelLines[static_cast<size_t>(i)];
        lines = WrapCaption(node ? node->GetCaption() : QString());
        float textWidth = 0;
        for (const QString& line : lines)
            textWidth = std::max(textWidth, MeasureText(line, FFont).Width);
        const float textHeight = static_cast<float>(lines.size()) * FLineHeight;
        TMermaidNodeBox& box = FBoxes[static_cast<size_t>(i)];
        // Each shape adds its own padding to the text and has a minimum size. With text 60 wide
        // and 16 high, a rectangle is 88 by 36, a rounded one 100 by 36, a stadium 124 by 36, a
        // circle 88 by 88 and a diamond 118 by 50.4.
        switch (shape) {
        case TMermaidNodeShape::Rectangle:
            box.Width = std::max(textWidth + 28, 40.0f);
            box.Height = std::max(textHeight + 20, 30.0f);
            break;
        case TMermaidNodeShape::Rounded:
            box.Width = std::max(textWidth + 40, 40.0f);
            box.Height = std::max(textHeight + 20, 30.0f);
            break;
        case TMermaidNodeShape::Stadium:
            // The height comes first because the width adds it: the two round ends together take
            // up one height.
            box.Height = std::max(textHeight + 20, 30.0f);
            box.Width = std::max(textWidth + 28 + box.Height, 40.0f);
            break;
        case TMermaidNodeShape::Circle:
            // The larger text dimension sets the diameter, and both sides are equal so that the
            // circle fills its box.
            box.Width = std::max(std::max(textWidth, textHeight) + 28, 30.0f);
            box.Height = box.Width;
            break;
        case TMermaidNodeShape::Diamond:
            // A diamond narrows towards its corners, so the text is scaled up as well as padded.
            box.Width = std::max(textWidth * 1.5f + 28, 40.0f);
            box.Height = std::max(textHeight * 1.9f + 20, 30.0f);
            break;
        default:
            throw EMarkdownError(FormatText(QStringLiteral("Unhandled node shape: %d"), {static_cast<int64_t>(shape)}));
        }
    }
}

// Depth-first search over the usable edges. An edge that reaches a node still in progress closes a
// cycle and is marked Back. For A to B, B to C and C to A, started at A, the last edge is marked
// and ranked as A to C. The explicit stack keeps long chains from using up the call stack.
void TMermaidFlowchartBuilder::BreakCycles() {
    const size_t count = FBoxes.size();
    std::vector<std::vector<int>> outgoing(count);
    for (size_t e = 0; e < FEdges.size(); ++e)
        if (FEdges[e].Usable)
            outgoing[static_cast<size_t>(FEdges[e].Source)].push_back(static_cast<int>(e));

    std::vector<TMermaidDfsState> states(count, TMermaidDfsState::Unvisited);
    std::vector<TMermaidDfsFrame> stack;
    // Trying each node as a start reaches the parts of the graph that earlier starts did not.
    for (size_t start = 0; start < count; ++start) {
        if (states[start] != TMermaidDfsState::Unvisited)
            continue;
        states[start] = TMermaidDfsState::InProgress;
        stack.push_back({static_cast<int>(start), 0});
        while (!stack.empty()) {
            TMermaidDfsFrame& frame = stack.back();
            const std::vector<int>& edges = outgoing[static_cast<size_t>(frame.NodeIndex)];
            if (frame.NextEdgePosition >= static_cast<int>(edges.size())) {
                states[static_cast<size_t>(frame.NodeIndex)] = TMermaidDfsState::Done;
                stack.pop_back();
                continue;
            }
            // The position moves on before the target is visited, so the search resumes with the
            // next edge when it comes back to this node.
            TEdge& edge = FEdges[static_cast<size_t>(edges[static_cast<size_t>(frame.NextEdgePosition++)])];
            const auto target = static_cast<size_t>(edge.Target);
            switch (states[target]) {
            case TMermaidDfsState::InProgress:
                edge.Back = true;
                break;
            // The target and everything reachable from it were finished earlier, so this edge
            // cannot close a cycle.
            case TMermaidDfsState::Done:
                break;
            case TMermaidDfsState::Unvisited:
                states[target] = TMermaidDfsState::InProgress;
                stack.push_back({edge.Target, 0}); // frame is not used after this
                break;
            default:
                throw EMarkdownError(FormatText(QStringLiteral("Unhandled depth-first search state: %d"),
                                                {static_cast<int64_t>(states[target])}));
            }
        }
    }

    // The adjacency lists hold the reversed form of back edges, while FEdges keeps the model's
    // source and target, so arrows still point the way the model says. Parallel edges appear once
    // each and so weigh more in the ordering.
    FSuccessors.assign(count, {});
    FPredecessors.assign(count, {});
    for (const TEdge& edge : FEdges) {
        if (!edge.Usable)
            continue;
        const int from = edge.Back ? edge.Target : edge.Source;
        const int to = edge.Back ? edge.Source : edge.Target;
        FSuccessors[static_cast<size_t>(from)].push_back(to);
        FPredecessors[static_cast<size_t>(to)].push_back(from);
    }
}

// First a topological order, taken by removing nodes whose predecessors are all done, then the
// longest path along that order.
void TMermaidFlowchartBuilder::AssignRanks() {
    const size_t count = FBoxes.size();
    std::vector<int> degrees(count);
    std::vector<int> queue;
    queue.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Counts list entries, not distinct nodes. Two parallel edges count twice and are also
        // subtracted twice below.
        degrees[i] = static_cast<int>(FPredecessors[i].size());
        if (degrees[i] == 0)
            queue.push_back(static_cast<int>(i));
    }
    // The queue is first in, first out; what was taken from it is the topological order.
    for (size_t head = 0; head < queue.size(); ++head)
        for (const int successor : FSuccessors[static_cast<size_t>(queue[head])])
            if (--degrees[static_cast<size_t>(successor)] == 0)
                queue.push_back(successor);
    // Nodes on a cycle never reach degree zero and would be absent from the queue, leaving their
    // ranks meaningless.
    if (queue.size() < count)
        throw EMarkdownError(QStringLiteral(
            "Mermaid flowchart ranking produced a graph that is still cyclic after back edges were reversed"));
    FMaxRank = 0;
    // In topological order a node's rank is final by the time it is read. With A to B, B to C and
    // A to C, C first gets rank 1 from A and then 2 through B.
    for (const int node : queue) {
        const int rank = FBoxes[static_cast<size_t>(node)].Rank;
        FMaxRank = std::max(FMaxRank, rank);
        for (const int successor : FSuccessors[static_cast<size_t>(node)]) {
            int& successorRank = FBoxes[static_cast<size_t>(successor)].Rank;
            successorRank = std::max(successorRank, rank + 1);
        }
    }
}

void TMermaidFlowchartBuilder::OrderRanks() {
    // No rank is empty: a node at rank r got it from a predecessor at rank r - 1.
    FRanks.assign(static_cast<size_t>(FMaxRank) + 1, {});
    FPositionInRank.assign(FBoxes.size(), 0);
    for (size_t i = 0; i < FBoxes.size(); ++i) {
        std::vector<int>& rank = FRanks[static_cast<size_t>(FBoxes[i].Rank)];
        FPositionInRank[i] = static_cast<int>(rank.size());
        rank.push_back(static_cast<int>(i));
    }
    // Downward sweeps line each rank up with its predecessors, upward ones with its successors.
    // Each sort updates FPositionInRank, so the next rank in the sweep sees the new order. Rank 0
    // moves only in the upward sweep, the last rank only in the downward one.
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 1; r <= FMaxRank; ++r)
            SortRankByAdjacent(r, r - 1, true);
        for (int r = FMaxRank - 1; r >= 0; --r)
            SortRankByAdjacent(r, r + 1, false);
    }
}

// Orders one rank by the average position of each node's neighbours in the reference rank.
// Neighbours at positions 0 and 3 give the key 1.5.
void TMermaidFlowchartBuilder::SortRankByAdjacent(int rank, int referenceRank, bool byPredecessors) {
    std::vector<int>& nodes = FRanks[static_cast<size_t>(rank)];
    if (nodes.size() < 2)
        return;
    std::vector<TMermaidBaryKey> keys(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int node = nodes[i];
        const std::vector<int>& neighbours =
            byPredecessors ? FPredecessors[static_cast<size_t>(node)] : FSuccessors[static_cast<size_t>(node)];
        double sum = 0;
        int found = 0;
        // Neighbours in ranks further away are left out, since an edge may span several ranks and
        // positions there belong to another row.
        for (const int neighbour : neighbours)
            if (FBoxes[static_cast<size_t>(neighbour)].Rank == referenceRank) {
                sum += FPositionInRank[static_cast<size_t>(neighbour)];
                ++found;
            }
        // A node without neighbours in the reference rank uses its current position as its key,
        // which tends to keep it where it is.
        keys[i] = {found > 0 ? sum / found : static_cast<double>(i), node, static_cast<int>(i)};
    }
    // Stable: keys that count as equal keep their previous order.
    std::stable_sort(keys.begin(), keys.end(), [](const TMermaidBaryKey& a, const TMermaidBaryKey& b) {
        return !NearlyEqual(a.Bary, b.Bary) && a.Bary < b.Bary;
    });
    for (size_t i = 0; i < keys.size(); ++i) {
        nodes[i] = keys[i].Node;
        FPositionInRank[static_cast<size_t>(keys[i].Node)] = static_cast<int>(i);
    }
}

// Any direction other than LR and RL counts as vertical.
bool TMermaidFlowchartBuilder::IsVertical() const {
    const TMermaidDirection direction = FModel.GetDirection();
    return direction != TMermaidDirection::LR && direction != TMermaidDirection::RL;
}

float TMermaidFlowchartBuilder::MainSize(const TMermaidNodeBox& box) const {
    return IsVertical() ? box.Height : box.Width;
}

float TMermaidFlowchartBuilder::CrossSize(const TMermaidNodeBox& box) const {
    return IsVertical() ? box.Width : box.Height;
}

// Measures the ranks and the gaps between them, relative to an origin of zero; PlaceNodes adds the
// real origin.
TMermaidLayeredMetrics TMermaidFlowchartBuilder::Metrics() {
    const size_t ranks = FRanks.size();
    TMermaidLayeredMetrics metrics;
    metrics.RankMainStart.assign(ranks, 0);
    metrics.RankMainSize.assign(ranks, 0);
    metrics.RankCrossWidth.assign(ranks, 0);
    // gaps[r] lies between rank r and rank r + 1, so there is one fewer than ranks. The test keeps
    // the unsigned subtraction from wrapping around.
    std::vector<float> gaps(ranks > 0 ? ranks - 1 : 0, RankGap);
    for (size_t r = 0; r < ranks; ++r) {
        float cross = 0;
        for (size_t i = 0; i < FRanks[r].size(); ++i) {
            const TMermaidNodeBox& box = FBoxes[static_cast<size_t>(FRanks[r][i])];
            metrics.RankMainSize[r] = std::max(metrics.RankMainSize[r], MainSize(box));
            // The gap goes before every box but the first: boxes 80 and 100 across give 80 + 30 +
            // 100 = 210.
            cross += CrossSize(box) + (i > 0 ? NodeGap : 0);
        }
        metrics.RankCrossWidth[r] = cross;
        metrics.TotalCross = std::max(metrics.TotalCross, cross);
    }
    const int nodes = static_cast<int>(FBoxes.size());
    for (const TEdge& edge : FEdges) {
        if (edge.Caption.isEmpty() || edge.Source < 0 || edge.Source >= nodes || edge.Target < 0 ||
            edge.Target >= nodes)
            continue;
        const int a = FBoxes[static_cast<size_t>(edge.Source)].Rank;
        const int b = FBoxes[static_cast<size_t>(edge.Target)].Rank;
        // Only a label between neighbouring ranks has a single gap to widen; equal ranks or longer
        // spans change nothing.
        if (std::abs(a - b) != 1)
            continue;
        float& gap = gaps[static_cast<size_t>(std::min(a, b))];
        // The widest label decides. A label 50 wide makes the gap 87, while one up to 9 wide
        // leaves it at 46.
        gap = std::max(gap, MeasureText(edge.Caption, FFont).Width + LabelGapExtra);
    }
    float main = 0;
    for (size_t r = 0; r < ranks; ++r) {
        metrics.RankMainStart[r] = main;
        main += metrics.RankMainSize[r] + (r + 1 < ranks ? gaps[r] : 0);
    }
    metrics.TotalMain = main;
    // Bottom-up and right-to-left: rank 0 at the far end.
    const TMermaidDirection direction = FModel.GetDirection();
    // Mirrors each rank inside the total. Two ranks of 36 with a gap of 46 total 118, so rank 0
    // moves from 0 to 82 and rank 1 from 82 to 0.
    if (direction == TMermaidDirection::BT || direction == TMermaidDirection::RL)
        for (size_t r = 0; r < ranks; ++r)
            metrics.RankMainStart[r] = metrics.TotalMain - metrics.RankMainStart[r] - metrics.RankMainSize[r];
    FContentWidth = IsVertical() ? metrics.TotalCross : metrics.TotalMain;
    FContentHeight = IsVertical() ? metrics.TotalMain : metrics.TotalCross;
    return metrics;
}

void TMermaidFlowchartBuilder::PlaceNodes(const TMermaidLayeredMetrics& metrics) {
    // Centred across the bounds, never moved left of them.
    const float x0 = std::max((FBounds.Width() - FContentWidth) / 2, 0.0f) + FBounds.Left;
    const float y0 = FBounds.Top + Margin;
    const bool vertical = IsVertical();
    // The margin and the horizontal centring belong to the page's axes, so which origin receives
    // them depends on the direction.
    const float mainOrigin = vertical ? y0 : x0;
    const float crossOrigin = vertical ? x0 : y0;
    for (size_t r = 0; r < FRanks.size(); ++r) {
        // Centres the rank against the widest one.
        float cross = crossOrigin + (metrics.TotalCross - metrics.RankCrossWidth[r]) / 2;
        for (const int node : FRanks[r]) {
            TMermaidNodeBox& box = FBoxes[static_cast<size_t>(node)];
            // Centres the box in its rank's band, so boxes of different sizes in one rank share a
            // middle line.
            const float main = mainOrigin + metrics.RankMainStart[r] + (metrics.RankMainSize[r] - MainSize(box)) / 2;
            box.X = vertical ? cross : main;
            box.Y = vertical ? main : cross;
            cross += CrossSize(box) + NodeGap;
        }
    }
}

TLayoutPointF TMermaidFlowchartBuilder::Centre(int node) const {
    const TMermaidNodeBox& box = FBoxes[static_cast<size_t>(node)];
    return {box.X + box.Width / 2, box.Y + box.Height / 2};
}

void TMermaidFlowchartBuilder::DrawNodes() {
    const uint32_t fill = FTheme.CodeBackgroundColor();
    const uint32_t stroke = FTheme.ChartTextColor();
    for (size_t i = 0; i < FBoxes.size(); ++i) {
        const TMermaidNodeBox& box = FBoxes[i];
        const TLayoutRectF rect{box.X, box.Y, box.X + box.Width, box.Y + box.Height};
        const IMermaidNodePtr node = FModel.GetNode(static_cast<int>(i));
        // The same fallback for a null node as in SizeNodes, so the outline matches the size that
        // was computed.
        switch (node ? node->GetShape() : TMermaidNodeShape::Rectangle) {
        case TMermaidNodeShape::Rectangle:
            FillAndStrokeRectangle(rect, fill, stroke, OutlineWidth);
            break;
        case TMermaidNodeShape::Rounded:
            FillAndStrokePolygon(RoundedRectangle(rect, 6), fill, stroke, OutlineWidth);
            break;
        case TMermaidNodeShape::Stadium:
            FillAndStrokePolygon(RoundedRectangle(rect, box.Height / 2), fill, stroke, OutlineWidth);
            break;
        case TMermaidNodeShape::Circle:
            FillAndStrokeCircle(Centre(static_cast<int>(i)), std::min(box.Width, box.Height) / 2, fill, stroke,
                                OutlineWidth);
            break;
        case TMermaidNodeShape::Diamond: {
            const float cx = box.X + box.Width / 2;
            const float cy = box.Y + box.Height / 2;
            // The corners are the midpoints of the box's four sides.
            FillAndStrokePolygon({{cx, rect.Top}, {rect.Right, cy}, {cx, rect.Bottom}, {rect.Left, cy}}, fill, stroke,
                                 OutlineWidth);
            break;
        }
        }
        const QStringList& lines = FLabelLines[i];
        // Centres the block of lines vertically, using the same lines and line height that sized
        // the box.
        float top = box.Y + (box.Height - FLineHeight * static_cast<float>(lines.size())) / 2;
        for (const QString& line : lines) {
            DrawCentredText(box.X + box.Width / 2, top, line, FFont, FTheme.TextColor());
            top += FLineHeight;
        }
    }
}

void TMermaidFlowchartBuilder::DrawEdges() {
    // Edges between the same two nodes, in either direction, are spread across the line between them.
    std::unordered_map<uint64_t, int> pairCounts;
    // The pairs are counted in a pass of their own because the first edge's offset already depends
    // on how many share its pair.
    for (const TEdge& edge : FEdges)
        if (edge.Usable)
            ++pairCounts[PairKey(edge.Source, edge.Target)];
    std::unordered_map<uint64_t, int> pairsDrawn;
    const uint32_t color = FTheme.ChartTextColor();
    for (const TEdge& edge : FEdges) {
        if (!edge.Usable)
            continue;
        const uint64_t key = PairKey(edge.Source, edge.Target);
        const int count = pairCounts[key];
        const int before = pairsDrawn[key]++;
        const TLayoutPointF source = Centre(edge.Source);
        const TLayoutPointF target = Centre(edge.Target);
        double offsetX = 0;
        double offsetY = 0;
        if (count > 1) {
            // Spreads the lines evenly around the centre line: two edges get -8 and 8, three get
            // -16, 0 and 16. A single edge stays on the centre line.
            const double share = (before - (count - 1) / 2.0) * ParallelSpacing;
            // The normal of the line from the lower-index node to the higher one, the same for both directions.
            const TLayoutPointF low = Centre(std::min(edge.Source, edge.Target));
            const TLayoutPointF high = Centre(std::max(edge.Source, edge.Target));
            const double dx = double(high.X) - low.X;
            const double dy = double(high.Y) - low.Y;
            const double length = std::hypot(dx, dy);
            // Nodes with the same centre give no direction to be perpendicular to, so the edge is
            // not shifted.
            if (length > 0) {
                offsetX = share * -dy / length;
                offsetY = share * dx / length;
            }
        }
        const TMermaidNodeBox& sourceBox = FBoxes[static_cast<size_t>(edge.Source)];
        const TMermaidNodeBox& targetBox = FBoxes[static_cast<size_t>(edge.Target)];
        // The ends are found on the line between the centres and shifted afterwards, so parallel
        // edges keep the same direction and length.
        TLayoutPointF start = LeavingPoint(source, sourceBox.Width / 2, sourceBox.Height / 2, target);
        TLayoutPointF end = LeavingPoint(target, targetBox.Width / 2, targetBox.Height / 2, source);
        start = {static_cast<float>(start.X + offsetX), static_cast<float>(start.Y + offsetY)};
        end = {static_cast<float>(end.X + offsetX), static_cast<float>(end.Y + offsetY)};

        const float width = edge.Stroke == TMermaidEdgeStroke::Thick ? ThickWidth : OutlineWidth;
        // Without an arrowhead the line runs all the way to the target's box.
        TLayoutPointF lineEnd = end;
        const double length = std::hypot(double(end.X) - start.X, double(end.Y) - start.Y);
        // A zero length has no direction for the head and would divide by zero.
        if (edge.HasArrowHead && length > 0) {
            const double ux = (double(end.X) - start.X) / length;
            const double uy = (double(end.Y) - start.Y) / length;
            // The line stops at the base of the arrowhead, so a thick line does not show beside
            // the narrow tip.
            lineEnd = {static_cast<float>(end.X - ArrowLength * ux), static_cast<float>(end.Y - ArrowLength * uy)};
            // A perpendicular of the line's direction, scaled to half the base, gives the two rear
            // corners.
            const double nx = -uy * ArrowHalfWidth;
            const double ny = ux * ArrowHalfWidth;
            FillPolygon({end,
                         {static_cast<float>(lineEnd.X + nx), static_cast<float>(lineEnd.Y + ny)},
                         {static_cast<float>(lineEnd.X - nx), static_cast<float>(lineEnd.Y - ny)}},
                        color);
        }
        DrawLine(start, lineEnd, color, width, edge.Stroke == TMermaidEdgeStroke::Dashed);
        if (!edge.Caption.isEmpty()) {
            // The middle of the line without its arrowhead, so the label does not drift towards
            // the tip.
            const TLayoutPointF middle{(start.X + lineEnd.X) / 2, (start.Y + lineEnd.Y) / 2};
            const TLayoutSizeF size = MeasureText(edge.Caption, FFont);
            // The background patch covers the line behind the caption and has to be painted after
            // the line and before the text.
            FCanvas.FillRectangle({middle.X - size.Width / 2 - LabelPadding, middle.Y - size.Height / 2 - LabelPadding,
                                   middle.X + size.Width / 2 + LabelPadding, middle.Y + size.Height / 2 + LabelPadding},
                                  FTheme.BackgroundColor());
            DrawCentredText(middle.X, middle.Y - size.Height / 2, edge.Caption, FFont, FTheme.TextColor());
        }
    }
}

} // namespace Lumora
