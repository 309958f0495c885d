/*
 * Renders, searches and watches Markdown node trees for tests, working only through the node
 * interface.
 */
#include "tests/support/document_trees.h"

#include "lumora/core/output/ast_dump.h"

#include <atomic>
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
        // Children go on in reverse so that the leftmost is popped next: for children A and B, A's
        // whole subtree is searched before B, which gives document order.
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(node->GetChild(i));
    }
    return nullptr;
}

TReleaseWatch::TReleaseWatch(const IMarkdownNodePtr& node) {
    struct TMarker : IInterface {};
    // A key of its own for every watch, so that several may watch one node.
    static std::atomic<int> watches{0};
    // Once this local pointer goes, only the node's extension data can keep the marker alive, so
    // FMarker expires with it.
    const auto marker = std::make_shared<TMarker>();
    node->SetExtensionData(QStringLiteral("tests.release-watch.") + QString::number(++watches), marker);
    FMarker = marker;
}

} // namespace Lumora::Testing
