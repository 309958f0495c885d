#pragma once

#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/painter.h"

namespace Lumora {

struct TMarkdownTextHit {
    IDisplayTextRunPtr Run;
    // Characters of the run's text before the caret: 0 .. length.
    int CharacterIndex = 0;
};

// Point queries over a finished display list; the first item in list order wins.
class TMarkdownHitTester {
public:
    // Any item carrying a link node counts: text, code-span backgrounds, images inside links.
    static bool TryFindLink(const IMarkdownDisplayListPtr& displayList, const TLayoutPointF& point,
                            TNodePtr<IMarkdownLink>& link);
    static bool TryFindDisclosure(const IMarkdownDisplayListPtr& displayList, const TLayoutPointF& point,
                                  std::shared_ptr<IDisplayDisclosure>& disclosure);
    // The caret nearest to the point's x in the first selectable run under the point.
    static bool TryFindTextPosition(const IMarkdownDisplayListPtr& displayList, const TLayoutPointF& point,
                                    ITextMeasurer& measurer, TMarkdownTextHit& hit);
};

} // namespace Lumora
