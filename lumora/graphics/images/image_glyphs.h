#pragma once

#include "lumora/layout/display/layout_geometry.h"

#include <QString>
#include <functional>
#include <vector>

namespace Lumora {

// The outlines of a text in pixels: the pen starts at x = 0 on the baseline y = 0, y grows downwards.
struct TMarkdownGlyphRun {
    std::vector<std::vector<TLayoutPointF>> Contours;
    // Pen position after the last glyph.
    float Advance = 0;
};

using TMarkdownGlyphOutliner = std::function<bool(const QString& fontFamily, bool bold, bool italic, float size,
                                                  const QString& text, TMarkdownGlyphRun& run)>;

// The process-wide outline hook. An empty function clears it.
void RegisterGlyphOutliner(TMarkdownGlyphOutliner hook);
bool IsGlyphOutlinerRegistered();
// False without a hook, for an empty text or a size of 0 or less (the hook is then not called).
bool TryOutlineText(const QString& fontFamily, bool bold, bool italic, float size, const QString& text,
                    TMarkdownGlyphRun& run);

} // namespace Lumora
