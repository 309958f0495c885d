#pragma once

#include "lumora/layout/highlight/highlighter_interfaces.h"

namespace Lumora {

// Classifies whole lines. States: 0 outside a hunk, 1 inside one, where "--- " and "+++ " lines are
// removed and added lines rather than file headers.
class TDiffSyntaxHighlighter : public IMarkdownSyntaxHighlighter {
public:
    int32_t InitialState() const override { return 0; }
    TSyntaxLine TokenizeLine(QStringView line, int32_t state) const override;
};

} // namespace Lumora
