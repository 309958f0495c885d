#include "tests/support/document_trees.h"

#include "lumora/core/output/ast_dump.h"

#include <vector>

namespace Lumora::Testing {

QString DumpTree(const IMarkdownNodePtr& root, bool bareText) {
    return DumpMarkdownAst(root, bareText ? TMarkdownAstDumpStyle::CompactBareText : TMarkdownAstDumpStyle::Compact);
}

IMarkdownNodePtr FindFirst(const IMarkdownNodePtr& root, TMarkdownNodeKind kind) {
    std::vector<IMarkdownNodePtr> stack{root};
    while (!stack.empty()) {
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        if (!node)
            continue;
        if (node->GetKind() == kind)
            return node;
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(node->GetChild(i));
    }
    return nullptr;
}

} // namespace Lumora::Testing
