#pragma once

#include "lumora/layout/display/display_list.h"

#include <vector>

namespace Lumora {

struct TMarkdownTextPosition {
    int ItemIndex = 0;
    int CharacterIndex = 0;

    static TMarkdownTextPosition Create(int itemIndex, int characterIndex) { return {itemIndex, characterIndex}; }
    bool operator==(const TMarkdownTextPosition&) const = default;
    auto operator<=>(const TMarkdownTextPosition&) const = default;
};

// Where a position lies independent of one layout: the group of runs of one source node, checked against
// the node's kind and start, and the offset within the node's literal.
struct TMarkdownTextAnchor {
    int NodeOrdinal = 0;
    TMarkdownNodeKind NodeKind{};
    int NodeStart = 0;
    int LiteralOffset = 0;

    bool operator==(const TMarkdownTextAnchor&) const = default;
};

// Converts positions in one display list to anchors and back into positions of another list of the same tree.
class TMarkdownTextAnchors {
public:
    explicit TMarkdownTextAnchors(IMarkdownDisplayListPtr displayList);

    // The item as a text run when it is one that selection and search may use (any role but Drawing).
    static bool TrySelectableRun(const IMarkdownDisplayList& displayList, int index, IDisplayTextRunPtr& run);

    bool TryAnchorOf(const TMarkdownTextPosition& position, TMarkdownTextAnchor& anchor) const;
    bool TryPositionOf(const TMarkdownTextAnchor& anchor, TMarkdownTextPosition& position) const;

private:
    IMarkdownDisplayListPtr FDisplayList;
    // Item index of the first run of each node group, in list order.
    std::vector<int> FNodeStarts;
};

} // namespace Lumora
