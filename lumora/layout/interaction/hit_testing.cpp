/*
 * Answers point queries by scanning a display list from its first item and stopping at the first
 * match. Each query resets its output before anything else, so a null list or a miss returns false
 * with an empty result. Link and disclosure queries need only item bounds, while the text query
 * also measures prefixes of the run it finds.
 */
#include "lumora/layout/interaction/hit_testing.h"

#include "lumora/layout/interaction/text_anchors.h"

#include <cmath>

namespace Lumora {

bool TMarkdownHitTester::TryFindLink(const IMarkdownDisplayListPtr& displayList, const TLayoutPointF& point,
                                     TNodePtr<IMarkdownLink>& link) {
    link = nullptr;
    if (!displayList)
        return false;
    const int count = displayList->ItemCount();
    for (int i = 0; i < count; ++i) {
        const IDisplayItemPtr item = displayList->Item(i);
        if (!item->Bounds().Contains(point))
            continue;
        const IMarkdownNodePtr node = item->Node();
        if (!node || (node->GetKind() != TMarkdownNodeKind::Link && node->GetKind() != TMarkdownNodeKind::Autolink))
            continue;
        // A node that passes the kind check but not this cast does not end the search; later items
        // under the point are still tried.
        if (auto found = dynamic_pointer_cast<IMarkdownLink>(node)) {
            link = std::move(found);
            return true;
        }
    }
    return false;
}

bool TMarkdownHitTester::TryFindDisclosure(const IMarkdownDisplayListPtr& displayList, const TLayoutPointF& point,
                                           std::shared_ptr<IDisplayDisclosure>& disclosure) {
    disclosure = nullptr;
    if (!displayList)
        return false;
    const int count = displayList->ItemCount();
    for (int i = 0; i < count; ++i) {
        const IDisplayItemPtr item = displayList->Item(i);
        if (item->Kind() != TDisplayItemKind::Disclosure || !item->Bounds().Contains(point))
            continue;
        if (auto found = std::dynamic_pointer_cast<IDisplayDisclosure>(item)) {
            disclosure = std::move(found);
            return true;
        }
    }
    return false;
}

bool TMarkdownHitTester::TryFindTextPosition(const IMarkdownDisplayListPtr& displayList, const TLayoutPointF& point,
                                             ITextMeasurer& measurer, TMarkdownTextHit& hit) {
    hit = TMarkdownTextHit{};
    if (!displayList)
        return false;
    const int count = displayList->ItemCount();
    for (int i = 0; i < count; ++i) {
        IDisplayTextRunPtr run;
        if (!TMarkdownTextAnchors::TrySelectableRun(*displayList, i, run) || !run->Bounds().Contains(point))
            continue;
        const QString text = run->Text();
        const TMarkdownFontStyle font = run->Font();
        // Measured from the run's left edge, as the prefix widths below are, so the two can be
        // compared directly.
        const float d = point.X - run->Bounds().Left;
        float best = std::fabs(d);
        int bestIndex = 0;
        // Tries each caret position by measuring the whole prefix before it, one measurement per
        // character of the run. With prefix widths 10 and 20, d = 14 gives distances 14, 4 and 6,
        // so the index is 1. The strict comparison keeps the earlier caret on a tie, as at d = 15.
        for (int length = 1; length <= text.size(); ++length) {
            const float distance = std::fabs(d - measurer.MeasureText(text.left(length), font).Width);
            if (distance < best) {
                best = distance;
                bestIndex = length;
            }
        }
        hit.Run = run;
        hit.CharacterIndex = bestIndex;
        return true;
    }
    return false;
}

} // namespace Lumora
