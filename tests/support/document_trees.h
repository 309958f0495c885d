#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QString>

namespace Lumora::Testing {

// The compact picture of a subtree, e.g. "P[T:a|Hard|T:b]" (Text by its bare literal when bareText).
QString DumpTree(const IMarkdownNodePtr& root, bool bareText = false);

// The first node of a kind below root, root included, in document order; null when there is none.
IMarkdownNodePtr FindFirst(const IMarkdownNodePtr& root, TMarkdownNodeKind kind);

} // namespace Lumora::Testing
