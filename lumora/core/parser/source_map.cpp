/*
 * Turns 1-based positions in a block's collected content into source offsets: finds the last line
 * starting at or before the position and adds the distance from that start. The binary searches
 * need the lines sorted by ContentStart, and DropLeading keeps that order when the content loses
 * its front. SourceOffsetNear tries the remembered line and its successor before it searches.
 */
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
    // With a line at content 5 and source 12, index 7 gives 7 + 12 - 5 = 14.
    return contentIndex + origin.SourceStart - origin.ContentStart;
}

size_t SourceMapLines::DropLeading(std::span<TLineOrigin> lines, int count) {
    if (count <= 0)
        return 0;
    for (TLineOrigin& origin : lines) {
        const int start = origin.ContentStart - count;
        if (start <= 1) {
            // Once the cut reaches this line, its origin moves to the first character kept: {1,
            // 10} with count 2 becomes {1, 12}. An unknown origin stays 0.
            if (origin.SourceStart > 0)
                origin.SourceStart = origin.SourceStart + count - origin.ContentStart + 1;
            origin.ContentStart = 1;
        } else {
            origin.ContentStart = start;
        }
    }
    size_t drop = 0;
    // Of several lines now starting at 1, only the last can still have content; one line stays
    // even if everything was cut.
    while (lines.size() - drop >= 2 && lines[drop + 1].ContentStart <= 1)
        ++drop;
    return drop;
}

int TMarkdownContentSourceMap::SourceOffsetNear(int contentIndex, size_t& line) const {
    const size_t count = FLines.size();
    // The line that holds the index is the last one that starts at or before it.
    auto holds = [&](size_t at) {
        return FLines[at].ContentStart <= contentIndex &&
               (at + 1 == count || FLines[at + 1].ContentStart > contentIndex);
    };
    if (line >= count || !holds(line)) {
        if (line + 1 < count && holds(line + 1))
            ++line;
        else {
            const auto it =
                std::upper_bound(FLines.begin(), FLines.end(), contentIndex,
                                 [](int index, const TLineOrigin& origin) { return index < origin.ContentStart; });
            if (it == FLines.begin())
                return 0;
            line = static_cast<size_t>(it - FLines.begin()) - 1;
        }
    }
    const TLineOrigin& origin = FLines[line];
    return origin.SourceStart == 0 ? 0 : contentIndex + origin.SourceStart - origin.ContentStart;
}

void TMarkdownContentSourceMap::DropLeading(int count) {
    const size_t drop = SourceMapLines::DropLeading(FLines, count);
    FLines.erase(FLines.begin(), FLines.begin() + static_cast<std::ptrdiff_t>(drop));
}

} // namespace Lumora
