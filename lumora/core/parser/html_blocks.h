#pragma once

#include "lumora/core/parser/staging_block.h"

#include <QString>

namespace Lumora {

// The seven start conditions of HTML blocks and their end conditions.
class THtmlBlockScanner {
public:
    // lineRest starts at the line's first non-space character. A complete tag alone on a line starts a
    // block only when allowInterruptingKind is true (it may not interrupt a paragraph).
    bool TryMatchStart(QStringView lineRest, bool allowInterruptingKind, THtmlBlockKind& kind) const;
    // For the kinds that end on a line of their own (RawTextElement to CData).
    bool EndsOnSameLine(THtmlBlockKind kind, QStringView lineRest) const;
    static bool EndsAtBlankLine(THtmlBlockKind kind) {
        return kind == THtmlBlockKind::BlockElement || kind == THtmlBlockKind::CompleteTag;
    }
};

} // namespace Lumora
