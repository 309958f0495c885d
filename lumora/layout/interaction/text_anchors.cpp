/*
 * Translates a place in one display list into a form that survives a new layout, and back again.
 * The constructor scans the list once and notes where each stretch of consecutive selectable runs
 * of one source node begins. TryAnchorOf looks an item up in that table and answers a group
 * ordinal, the node's identity and a literal offset. TryPositionOf, called on the object built for
 * the other list, finds the group again and walks its runs to the offset.
 */
#include "lumora/layout/interaction/text_anchors.h"

#include <algorithm>

namespace Lumora {

TMarkdownTextAnchors::TMarkdownTextAnchors(IMarkdownDisplayListPtr displayList) : FDisplayList(std::move(displayList)) {
    if (!FDisplayList)
        return;
    const int count = FDisplayList->ItemCount();
    IMarkdownNodePtr previous;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        IDisplayTextRunPtr run;
        if (!TrySelectableRun(*FDisplayList, i, run))
            continue;
        IMarkdownNodePtr node = run->SourceNode();
        // The flag is needed because the first run may have a null node, which would equal the
        // empty previous. A node whose runs are interrupted by another's gets a second group: A A
        // B A yields starts 0, 2 and 3.
        if (first || node != previous)
            FNodeStarts.push_back(i);
        first = false;
        previous = std::move(node);
    }
}

bool TMarkdownTextAnchors::TrySelectableRun(const IMarkdownDisplayList& displayList, int index,
                                            IDisplayTextRunPtr& run) {
    run = nullptr;
    if (index < 0 || index >= displayList.ItemCount())
        return false;
    auto candidate = std::dynamic_pointer_cast<IDisplayTextRun>(displayList.Item(index));
    if (!candidate || candidate->Role() == TDisplayTextRunRole::Drawing)
        return false;
    run = std::move(candidate);
    return true;
}

bool TMarkdownTextAnchors::TryAnchorOf(const TMarkdownTextPosition& position, TMarkdownTextAnchor& anchor) const {
    anchor = TMarkdownTextAnchor{};
    IDisplayTextRunPtr run;
    if (!FDisplayList || !TrySelectableRun(*FDisplayList, position.ItemIndex, run))
        return false;
    const IMarkdownNodePtr node = run->SourceNode();
    if (!node)
        return false;
    // The group is the last one starting at or before the item. With starts 0, 3, 7 and item 5,
    // upper_bound stops at 7, so the ordinal is 1.
    const auto after = std::upper_bound(FNodeStarts.begin(), FNodeStarts.end(), position.ItemIndex);
    if (after == FNodeStarts.begin())
        return false;
    anchor.NodeOrdinal = int(after - FNodeStarts.begin()) - 1;
    anchor.NodeKind = node->GetKind();
    anchor.NodeStart = node->GetSegment().StartOffset;
    anchor.LiteralOffset = run->StartOffset() + position.CharacterIndex;
    return true;
}

bool TMarkdownTextAnchors::TryPositionOf(const TMarkdownTextAnchor& anchor, TMarkdownTextPosition& position) const {
    position = TMarkdownTextPosition{};
    const int groups = int(FNodeStarts.size());
    if (!FDisplayList || anchor.NodeOrdinal < 0 || groups == 0)
        return false;
    // Another layout can have a few groups more or fewer before the node (a soft line break shows as a run
    // only inside a line), so the group is looked for outward from its old ordinal, nearest first.
    auto matches = [&](int ordinal, IDisplayTextRunPtr& run) {
        TrySelectableRun(*FDisplayList, FNodeStarts[size_t(ordinal)], run);
        const IMarkdownNodePtr node = run ? run->SourceNode() : nullptr;
        return node && node->GetKind() == anchor.NodeKind && node->GetSegment().StartOffset == anchor.NodeStart;
    };
    const int origin = std::min(anchor.NodeOrdinal, groups - 1);
    int found = -1;
    IDisplayTextRunPtr current;
    for (int step = 0; found < 0 && (origin - step >= 0 || origin + step < groups); ++step) {
        if (origin + step < groups && matches(origin + step, current))
            found = origin + step;
        else if (step > 0 && origin - step >= 0 && matches(origin - step, current))
            found = origin - step;
    }
    if (found < 0)
        return false;
    const int firstIndex = FNodeStarts[size_t(found)];
    const IMarkdownNodePtr node = current->SourceNode();
    int currentIndex = firstIndex;
    const int count = FDisplayList->ItemCount();
    for (int i = firstIndex + 1; i < count; ++i) {
        // The end of a run counts as inside it, so an offset on the border of two runs stays at
        // the end of the earlier one.
        if (current->StartOffset() + current->Text().size() >= anchor.LiteralOffset)
            break;
        IDisplayTextRunPtr next;
        if (!TrySelectableRun(*FDisplayList, i, next))
            continue;
        if (next->SourceNode() != node)
            break;
        current = std::move(next);
        currentIndex = i;
    }
    const int length = int(current->Text().size());
    position.ItemIndex = currentIndex;
    // Literal characters that no run shows can leave the offset outside the run; it then snaps to
    // the nearer end.
    position.CharacterIndex = std::clamp(anchor.LiteralOffset - current->StartOffset(), 0, length);
    return true;
}

} // namespace Lumora
