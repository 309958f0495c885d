#include "lumora/core/parser/source_map.h"

#include <algorithm>

namespace Lumora {

int SourceMapLines::SourceOffsetOf(std::span<const TLineOrigin> lines, int contentIndex) {
    auto it = std::upper_bound(lines.begin(), lines.end(), contentIndex,
                               [](int index, const TLineOrigin& origin) { return index < origin.ContentStart; });
    if (it == lines.begin())
        return 0;
    const TLineOrigin& origin = *(it - 1);
    if (origin.SourceStart == 0)
        return 0;
    return contentIndex + origin.SourceStart - origin.ContentStart;
}

size_t SourceMapLines::DropLeading(std::span<TLineOrigin> lines, int count) {
    if (count <= 0)
        return 0;
    for (TLineOrigin& origin : lines) {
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
    while (lines.size() - drop >= 2 && lines[drop + 1].ContentStart <= 1)
        ++drop;
    return drop;
}

void TMarkdownContentSourceMap::DropLeading(int count) {
    const size_t drop = SourceMapLines::DropLeading(FLines, count);
    FLines.erase(FLines.begin(), FLines.begin() + static_cast<std::ptrdiff_t>(drop));
}

} // namespace Lumora
