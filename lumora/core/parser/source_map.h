#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace Lumora {

// Where a collected line of a leaf block's content starts: its 1-based index in the content and the
// source offset of that same character (0 when unknown).
struct TLineOrigin {
    int ContentStart = 1;
    int SourceStart = 0;
};

// The rules of a map held as line origins in content order, for every form the map takes.
namespace SourceMapLines {

// 0 when the index falls before every line or on a line of unknown origin.
int SourceOffsetOf(std::span<const TLineOrigin> lines, int contentIndex);
// Shifts the lines after count leading characters were removed from the content; answers how many lines
// at the front are left with nothing of their own and must go.
size_t DropLeading(std::span<TLineOrigin> lines, int count);

} // namespace SourceMapLines

// Maps positions in a block's collected content back to source offsets.
class TMarkdownContentSourceMap {
public:
    void Clear() { FLines.clear(); }
    void AddLine(int contentStart, int sourceStart) { FLines.push_back({contentStart, sourceStart}); }
    // Shifts the map after leading characters were removed from the content.
    void DropLeading(int count);
    // 0 when the index falls before every line or on a line of unknown origin.
    int SourceOffsetOf(int contentIndex) const {
        // The inline parser asks for both ends of every node, mostly of a block that is one run of the
        // source: one line origin answers for all of it.
        if (FLines.size() == 1) {
            const TLineOrigin& origin = FLines.front();
            return contentIndex < origin.ContentStart || origin.SourceStart == 0
                       ? 0
                       : contentIndex + origin.SourceStart - origin.ContentStart;
        }
        return SourceMapLines::SourceOffsetOf(FLines, contentIndex);
    }
    // The same, for callers that ask about nearby positions mostly in order: line is where the last answer
    // was found (0 at first) and is kept up to date.
    int SourceOffsetOf(int contentIndex, size_t& line) const {
        return FLines.size() <= 1 ? SourceOffsetOf(contentIndex) : SourceOffsetNear(contentIndex, line);
    }
    const std::vector<TLineOrigin>& Lines() const { return FLines; }

private:
    int SourceOffsetNear(int contentIndex, size_t& line) const;

    std::vector<TLineOrigin> FLines;
};

} // namespace Lumora
