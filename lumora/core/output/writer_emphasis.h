#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QChar>

namespace Lumora {

// Picks the delimiter character of an emphasis or strong node for the Markdown writer: "_" where "*"
// would run into a neighbouring or nested emphasis and an underscore can open and close there, else "*".
class TEmphasisDelimiterChooser {
public:
    // previousChar: a blank when one is pending, LF at line start, else the last character written.
    // lastDelimiter: the emphasis delimiter just written, or U+0000.
    static QChar Choose(const IMarkdownNodePtr& node, const IMarkdownNodePtr& parent, int index, QChar previousChar,
                        QChar lastDelimiter, bool parentDelimiterIsAsterisk);

    // The first and last character the writer produces for a node, and the character written after a
    // child; what the flanking rules see on either side of a delimiter.
    static QChar FirstWrittenChar(const IMarkdownNodePtr& node);
    static QChar LastWrittenChar(const IMarkdownNodePtr& node);
    static QChar CharAfterChild(const IMarkdownNodePtr& parent, int index);

    static bool CanOpenUnderscore(QChar previous, QChar next);
    static bool CanCloseUnderscore(QChar previous, QChar next);
};

} // namespace Lumora
