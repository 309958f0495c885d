#pragma once

#include <vector>

namespace Lumora {

// Where a collected line of a leaf block's content starts: its 1-based index in the content and the
// source offset of that same character (0 when unknown).
struct TLineOrigin {
    int ContentStart = 1;
    int SourceStart = 0;
};

// Maps positions in a block's collected content back to source offsets.
class TMarkdownContentSourceMap {
public:
    void Clear() { FLines.clear(); }
    void AddLine(int contentStart, int sourceStart) { FLines.push_back({contentStart, sourceStart}); }
    // Shifts the map after leading characters were removed from the content.
    void DropLeading(int count);
    // 0 when the index falls before every line or on a line of unknown origin.
    int SourceOffsetOf(int contentIndex) const;
    const std::vector<TLineOrigin>& Lines() const { return FLines; }

private:
    std::vector<TLineOrigin> FLines;
};

} // namespace Lumora
