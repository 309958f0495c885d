#pragma once

#include "lumora/graphics/mermaid/mermaid_layout.h"

#include <QStringList>
#include <cstdint>
#include <vector>

namespace Lumora {

struct TMermaidNodeBox {
    float X = 0; // top-left
    float Y = 0;
    float Width = 0;
    float Height = 0;
    int Rank = 0;
};

// Along the main axis (y for top-down and bottom-up charts, x for the horizontal ones) and across it.
struct TMermaidLayeredMetrics {
    std::vector<float> RankMainStart;
    std::vector<float> RankMainSize;
    std::vector<float> RankCrossWidth;
    float TotalMain = 0;
    float TotalCross = 0;
};

struct TMermaidDfsFrame {
    int NodeIndex = 0;
    int NextEdgePosition = 0;
};

enum class TMermaidDfsState : uint8_t { Unvisited, InProgress, Done };

struct TMermaidBaryKey {
    double Bary = 0;
    int Node = 0;
    int Ordinal = 0;
};

// Lays a flowchart out as a layered graph: cycles broken by reversing depth-first back edges, ranks by the
// longest path from the sources, each rank ordered by barycentre sweeps, ranks placed along the main axis of
// the direction; then shapes, labels, straight edges with arrowheads and edge labels.
//
// The work is linear in nodes and edges apart from the sorts of the ranks (n log n per rank and sweep):
// parallel edges are counted per node pair with one hash map, not pair against pair.
class TMermaidFlowchartBuilder final : public TMermaidBuilderBase {
public:
    TMermaidFlowchartBuilder(const IMermaidGraph& model, const TLayoutRectF& bounds, const TMarkdownTheme& theme,
                             ITextMeasurer& measurer, IExtensionCanvas& canvas);

    // Nothing for a chart without nodes.
    void Build() override;
    float ContentHeight() const override { return FContentHeight + 20; }

    // A caption in lines of at most 20 characters, filled greedily word by word; a longer word stands alone.
    // An empty caption is one empty line.
    static QStringList WrapCaption(const QString& caption);

    // The node boxes of the last Build, by node index.
    const std::vector<TMermaidNodeBox>& Boxes() const { return FBoxes; }

private:
    struct TEdge {
        int Source = -1;
        int Target = -1;
        QString Caption;
        TMermaidEdgeStroke Stroke = TMermaidEdgeStroke::Solid;
        bool HasArrowHead = false;
        bool Usable = false; // both ends valid nodes, and different
        bool Back = false;   // reversed for ranking
    };

    void ReadEdges();
    void SizeNodes();
    void BreakCycles();
    void AssignRanks();
    void OrderRanks();
    void SortRankByAdjacent(int rank, int referenceRank, bool byPredecessors);
    TMermaidLayeredMetrics Metrics();
    void PlaceNodes(const TMermaidLayeredMetrics& metrics);
    void DrawNodes();
    void DrawEdges();
    bool IsVertical() const;
    float MainSize(const TMermaidNodeBox& box) const;
    float CrossSize(const TMermaidNodeBox& box) const;
    TLayoutPointF Centre(int node) const;

    const IMermaidGraph& FModel;
    TLayoutRectF FBounds;
    std::vector<TMermaidNodeBox> FBoxes;
    std::vector<QStringList> FLabelLines;
    std::vector<std::vector<int>> FSuccessors;
    std::vector<std::vector<int>> FPredecessors;
    float FContentWidth = 0;
    float FContentHeight = 0;

    TMarkdownFontStyle FFont;
    float FLineHeight = 0;
    std::vector<TEdge> FEdges;
    std::vector<std::vector<int>> FRanks; // node indexes per rank, in cross order
    std::vector<int> FPositionInRank;     // per node
    int FMaxRank = 0;
};

} // namespace Lumora
