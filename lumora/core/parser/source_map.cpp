#include "lumora/core/parser/source_map.h"

#include <algorithm>

namespace Lumora {

void TMarkdownContentSourceMap::DropLeading(int count) {
    if (count <= 0)
        return;
    for (TLineOrigin& origin : FLines) {
        const int start = origin.ContentStart - count;
        if (start <= 1) {
            if (origin.SourceStart > 0)
                origin.SourceStart = origin.SourceStart + count - origin.ContentStart + 1;
            origin.ContentStart = 1;
        } else {
            origin.ContentStart = start;
        }
    }
    size_t drop = 0;
    while (FLines.size() - drop >= 2 && FLines[drop + 1].ContentStart <= 1)
        ++drop;
    FLines.erase(FLines.begin(), FLines.begin() + static_cast<std::ptrdiff_t>(drop));
}

int TMarkdownContentSourceMap::SourceOffsetOf(int contentIndex) const {
    auto it = std::upper_bound(FLines.begin(), FLines.end(), contentIndex,
                               [](int index, const TLineOrigin& origin) { return index < origin.ContentStart; });
    if (it == FLines.begin())
        return 0;
    const TLineOrigin& origin = *(it - 1);
    if (origin.SourceStart == 0)
        return 0;
    return contentIndex + origin.SourceStart - origin.ContentStart;
}

} // namespace Lumora
