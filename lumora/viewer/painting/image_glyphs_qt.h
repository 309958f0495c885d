#pragma once

#include "lumora/graphics/images/image_glyphs.h"

namespace Lumora {

// Glyph outlines from the installed fonts through QRawFont: the em size is the size in pixels (rounded),
// unhinted, one glyph per UTF-16 code unit (no shaping or kerning), curves flattened into 6 pieces each, the
// pen advancing by each glyph's advance rounded to whole pixels. A blank only advances the pen.
bool TryOutlineQtText(const QString& fontFamily, bool bold, bool italic, float size, const QString& text,
                      TMarkdownGlyphRun& run);
void RegisterQtGlyphOutliner();

} // namespace Lumora
