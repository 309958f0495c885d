#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QString>

#include <memory>

namespace Lumora::Testing {

// The compact picture of a subtree, e.g. "P[T:a|Hard|T:b]" (Text by its bare literal when bareText).
QString DumpTree(const IMarkdownNodePtr& root, bool bareText = false);

// The first node of a kind below root, root included, in document order; null when there is none.
IMarkdownNodePtr FindFirst(const IMarkdownNodePtr& root, TMarkdownNodeKind kind);

// Tells whether a node has been released, without holding it: the watch leaves a marker in the node's
// extension data, which goes with the node.
class TReleaseWatch {
public:
    explicit TReleaseWatch(const IMarkdownNodePtr& node);
    bool Released() const { return FMarker.expired(); }

private:
    std::weak_ptr<IInterface> FMarker;
};

} // namespace Lumora::Testing
