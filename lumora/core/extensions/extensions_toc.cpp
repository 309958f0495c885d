#include "lumora/core/extensions/extensions_toc.h"

#include "lumora/core/ast/ast.h"
#include "lumora/core/ast/ast_builder.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/extensions/toc.h"

#include <vector>

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

// A paragraph of Text, Emphasis and Strong only whose literals spell a marker. The inline parser splits
// "[TOC]" into several Text nodes, and emphasis around the marker is allowed.
bool IsTocMarker(const IMarkdownNodePtr& node) {
    if (!node || node->GetKind() != K::Paragraph)
        return false;
    constexpr qsizetype LongestMarker = 7;
    // Nearly every paragraph is ruled out by its first child.
    const int count = node->GetChildCount();
    if (count == 0 || count > 2 * LongestMarker + 1)
        return false;
    const TMarkdownAstNode* own = AsAstNode(node);
    if (const IMarkdownNodePtr& first = own ? own->Children().front() : node->GetChild(0);
        first && first->GetKind() == K::Text) {
        TMarkdownAstNode* ownFirst = first->AstNode();
        if (TMarkdownTextNode* text = ownFirst ? ownFirst->AsTextNode() : nullptr) {
            if (!text->LiteralView().startsWith(u'['))
                return false;
        } else if (const auto literal = dynamic_pointer_cast<IMarkdownText>(first);
                   !literal || !literal->GetLiteral().startsWith(u'[')) {
            return false;
        }
    }
    QString text;
    std::vector<IMarkdownNodePtr> stack;
    for (int i = count - 1; i >= 0; --i)
        stack.push_back(node->GetChild(i));
    while (!stack.empty()) {
        const IMarkdownNodePtr child = std::move(stack.back());
        stack.pop_back();
        if (!child)
            return false;
        const K kind = child->GetKind();
        if (kind == K::Text) {
            const auto literal = dynamic_pointer_cast<IMarkdownText>(child);
            if (!literal)
                return false;
            AppendToText(text, literal->GetLiteral());
            if (text.size() > LongestMarker)
                return false;
            continue;
        }
        if (kind != K::Emphasis && kind != K::Strong)
            return false;
        for (int i = child->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(child->GetChild(i));
    }
    return text == QLatin1String("[TOC]") || text == QLatin1String("[[TOC]]");
}

// Writes the item of a top-level entry and, nested, those of all its descendants. Entries nest as deep as
// the heading levels climb, so the walk keeps its own stack: one frame per open item.
void AddTocListItem(IMarkdownDocumentBuilder& builder, const IMarkdownTocEntryPtr& entry) {
    struct TFrame {
        IMarkdownTocEntryPtr Entry;
        int NextChild;
    };
    auto open = [&builder](const IMarkdownTocEntryPtr& item) {
        builder.BeginListItem()
            .BeginParagraph()
            .Link(item->GetCaption(), QLatin1Char('#') + item->GetAnchor(), QString())
            .EndParagraph();
        if (item->GetChildCount() > 0)
            builder.BeginBulletList(true);
    };
    std::vector<TFrame> stack;
    open(entry);
    stack.push_back({entry, 0});
    while (!stack.empty()) {
        TFrame& frame = stack.back();
        if (frame.NextChild < frame.Entry->GetChildCount()) {
            const IMarkdownTocEntryPtr child = frame.Entry->GetChild(frame.NextChild++);
            open(child);
            stack.push_back({child, 0});
            continue;
        }
        if (frame.Entry->GetChildCount() > 0)
            builder.EndList();
        builder.EndListItem();
        stack.pop_back();
    }
}

IMarkdownNodePtr BuildTocList(const IMarkdownDocumentPtr& document) {
    const IMarkdownTocPtr toc = TMarkdownToc::FromDocument(document);
    const IMarkdownDocumentBuilderPtr builder = TMarkdownDocumentBuilder::Create();
    builder->BeginBulletList(true);
    for (const IMarkdownTocEntryPtr& entry : *toc)
        AddTocListItem(*builder, entry);
    builder->EndList();
    return builder->Build()->GetChild(0);
}

} // namespace

bool TryGetTocList(const IMarkdownNodePtr& node, IMarkdownNodePtr& list) {
    list.reset();
    std::shared_ptr<IInterface> data;
    if (!node || !node->TryGetExtensionData(MarkdownTocDataKey(), data))
        return false;
    list = NodeOfData<IMarkdownNode>(data);
    return list != nullptr;
}

void TTocExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    pipeline.RegisterDocumentProcessor(std::make_shared<TTocMarkerProcessor>(), 100);
}

// Only top-level paragraphs are markers: a "[TOC]" in a list item or quote is ordinary text. All markers
// of a document share one list.
void TTocMarkerProcessor::Process(const IMarkdownDocumentPtr& document) {
    if (!document)
        return;
    IMarkdownNodePtr list;
    ForEachChild(document, [&](const IMarkdownNodePtr& child) {
        if (!IsTocMarker(child))
            return;
        if (!list)
            list = BuildTocList(document);
        child->SetExtensionData(MarkdownTocDataKey(), NodeAsData(list));
    });
}

} // namespace Lumora
