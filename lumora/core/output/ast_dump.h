#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>

namespace Lumora {

enum class TMarkdownAstDumpStyle : uint8_t {
    // One node a line, indented two blanks a level: the kind, the fields of the views the node provides and
    // its segment, e.g. "Heading level=1 line=1 [1,5)"; texts quoted with their control characters escaped.
    Lines,
    // The whole tree on one line: short kind names, children in brackets separated by "|", a Text node as
    // "T:" and its literal, a CustomInline node with its name, e.g. "Doc[H[T:Title]|P[T:a|Hard|T:b]]".
    Compact,
    // As Compact, with each Text node shown by its literal alone.
    CompactBareText,
};

// A text picture of the tree below root (empty for none), walked without recursion: the developer tool's
// "ast" command prints it, and tests compare trees by it.
QString DumpMarkdownAst(const IMarkdownNodePtr& root, TMarkdownAstDumpStyle style = TMarkdownAstDumpStyle::Lines);

// The same picture handed to write a piece at a time as it is made, none much longer than AstDumpPieceUnits or
// one line: the Lines picture of a deep tree grows with the square of its depth, and is never held whole.
constexpr qsizetype AstDumpPieceUnits = 64 * 1024;
void WriteMarkdownAst(const IMarkdownNodePtr& root, TMarkdownAstDumpStyle style,
                      const std::function<void(QStringView)>& write);

} // namespace Lumora
