/*
 * Keeps one replaceable function that turns text into contours, and empties the run on entry and
 * again after a failure or exception, so a false result carries no partial outlines.
 */
#include "lumora/graphics/images/image_glyphs.h"

#include <memory>

namespace Lumora {

namespace {

std::shared_ptr<const TMarkdownGlyphOutliner>& OutlinerHook() {
    static std::shared_ptr<const TMarkdownGlyphOutliner> hook;
    return hook;
}

} // namespace

void RegisterGlyphOutliner(TMarkdownGlyphOutliner hook) {
    OutlinerHook() = hook ? std::make_shared<const TMarkdownGlyphOutliner>(std::move(hook)) : nullptr;
}

bool IsGlyphOutlinerRegistered() {
    return OutlinerHook() != nullptr;
}

bool TryOutlineText(const QString& fontFamily, bool bold, bool italic, float size, const QString& text,
                    TMarkdownGlyphRun& run) {
    run = TMarkdownGlyphRun{};
    // This copy keeps the function alive if it registers another hook or clears it while running.
    const std::shared_ptr<const TMarkdownGlyphOutliner> hook = OutlinerHook();
    // "!(size > 0)" also turns NaN away.
    if (!hook || text.isEmpty() || !(size > 0))
        return false;
    try {
        if ((*hook)(fontFamily, bold, italic, size, text, run))
            return true;
    } catch (...) {
    }
    run = TMarkdownGlyphRun{};
    return false;
}

} // namespace Lumora
