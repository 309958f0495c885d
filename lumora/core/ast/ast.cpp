#include "lumora/core/ast/ast.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"

#include <iterator>
#include <stdexcept>

namespace Lumora {

namespace {

constexpr const char* KindNames[] = {
    "Document",      "Paragraph",     "Heading",    "ThematicBreak", "CodeBlock", "BlockQuote", "List",      "ListItem",
    "HtmlBlock",     "Text",          "Emphasis",   "Strong",        "CodeSpan",  "Link",       "Image",     "Autolink",
    "SoftLineBreak", "HardLineBreak", "InlineHtml", "CustomInline",  "Table",     "TableRow",   "TableCell", "Math",
};
static_assert(std::size(KindNames) == MarkdownNodeKindCount);

} // namespace

QString MarkdownNodeKindName(TMarkdownNodeKind kind) {
    const int ordinal = static_cast<int>(kind);
    if (ordinal < 0 || ordinal >= MarkdownNodeKindCount)
        return QStringLiteral("Kind") + QString::number(ordinal);
    return QString::fromLatin1(KindNames[ordinal]);
}

TMarkdownAstNode::TMarkdownAstNode(TMarkdownNodeKind kind) : FKind(kind) {}

TMarkdownAstNode::~TMarkdownAstNode() {
    ReleaseDescendants();
}

void TMarkdownAstNode::ReleaseDescendants() {
    if (FChildren.empty())
        return;
    // Only a node that this tree alone holds and that has children of its own goes on the work list; it
    // is torn down from there once its children are handled. Leaves and nodes held elsewhere are let go
    // with their parent's list: releasing them recurses no further.
    std::vector<IMarkdownNodePtr> work;
    auto takeChildren = [&work](std::vector<IMarkdownNodePtr>& children) {
        for (IMarkdownNodePtr& child : children) {
            if (child.use_count() != 1)
                continue;
            if (TMarkdownAstNode* inner = AsAstNode(child); inner && !inner->FChildren.empty())
                work.push_back(std::move(child));
        }
        children.clear();
    };
    takeChildren(FChildren);
    while (!work.empty()) {
        IMarkdownNodePtr last = std::move(work.back());
        work.pop_back();
        takeChildren(AsAstNode(last)->FChildren);
    }
}

IMarkdownNodePtr TMarkdownAstNode::GetChild(int index) const {
    if (index < 0 || index >= ChildCount())
        throw std::out_of_range(
            FormatText("Child index out of range: %d", {static_cast<int64_t>(index)}).toStdString());
    return FChildren[static_cast<size_t>(index)];
}

void TMarkdownAstNode::AddChild(const IMarkdownNodePtr& child) {
    FChildren.push_back(child);
}

void TMarkdownAstNode::InsertChild(int index, const IMarkdownNodePtr& child) {
    if (index < 0 || index > ChildCount())
        throw std::out_of_range(
            FormatText("Child index out of range: %d", {static_cast<int64_t>(index)}).toStdString());
    FChildren.insert(FChildren.begin() + index, child);
}

void TMarkdownAstNode::DeleteChild(int index) {
    if (index < 0 || index >= ChildCount())
        throw std::out_of_range(
            FormatText("Child index out of range: %d", {static_cast<int64_t>(index)}).toStdString());
    IMarkdownNodePtr removed = std::move(FChildren[static_cast<size_t>(index)]);
    FChildren.erase(FChildren.begin() + index);
    // The removed subtree is released here; its own destructor tears it down iteratively.
}

void TMarkdownAstNode::SetExtensionData(const QString& key, const std::shared_ptr<IInterface>& data) {
    if (!FExtensionData)
        FExtensionData = std::make_unique<QHash<QString, std::shared_ptr<IInterface>>>();
    FExtensionData->insert(key, data);
}

bool TMarkdownAstNode::TryGetExtensionData(const QString& key, std::shared_ptr<IInterface>& data) const {
    data.reset();
    if (!FExtensionData)
        return false;
    auto it = FExtensionData->constFind(key);
    if (it == FExtensionData->constEnd())
        return false;
    data = it.value();
    return true;
}

namespace {

[[noreturn]] void RaiseUnhandledKind(TMarkdownNodeKind kind) {
    throw EMarkdownError(FormatText("Unhandled node kind: %d", {static_cast<int64_t>(kind)}));
}

template <typename View> std::shared_ptr<View> ViewOf(const std::shared_ptr<TMarkdownAstNode>& self) {
    auto view = std::dynamic_pointer_cast<View>(self);
    if (!view)
        RaiseUnhandledKind(self->Kind());
    return view;
}

} // namespace

void TMarkdownAstNode::Accept(IMarkdownVisitor& visitor) {
    const std::shared_ptr<TMarkdownAstNode> self = shared_from_this();
    const IMarkdownNodePtr node = self;
    using K = TMarkdownNodeKind;
    switch (FKind) {
    case K::Document:
        visitor.VisitDocument(ViewOf<IMarkdownDocument>(self));
        return;
    case K::Paragraph:
        visitor.VisitParagraph(node);
        return;
    case K::Heading:
        visitor.VisitHeading(ViewOf<IMarkdownHeading>(self));
        return;
    case K::ThematicBreak:
        visitor.VisitThematicBreak(node);
        return;
    case K::CodeBlock:
        visitor.VisitCodeBlock(ViewOf<IMarkdownCodeBlock>(self));
        return;
    case K::BlockQuote:
        visitor.VisitBlockQuote(node);
        return;
    case K::List:
        visitor.VisitList(ViewOf<IMarkdownList>(self));
        return;
    case K::ListItem:
        visitor.VisitListItem(node);
        return;
    case K::HtmlBlock:
        visitor.VisitHtmlBlock(ViewOf<IMarkdownText>(self));
        return;
    case K::Text:
        visitor.VisitText(ViewOf<IMarkdownText>(self));
        return;
    case K::Emphasis:
        visitor.VisitEmphasis(node);
        return;
    case K::Strong:
        visitor.VisitStrong(node);
        return;
    case K::CodeSpan:
        visitor.VisitCodeSpan(ViewOf<IMarkdownText>(self));
        return;
    case K::Link:
        visitor.VisitLink(ViewOf<IMarkdownLink>(self));
        return;
    case K::Image:
        visitor.VisitImage(ViewOf<IMarkdownLink>(self));
        return;
    case K::Autolink:
        visitor.VisitAutolink(ViewOf<IMarkdownLink>(self));
        return;
    case K::SoftLineBreak:
        visitor.VisitSoftLineBreak(node);
        return;
    case K::HardLineBreak:
        visitor.VisitHardLineBreak(node);
        return;
    case K::InlineHtml:
        visitor.VisitInlineHtml(ViewOf<IMarkdownText>(self));
        return;
    case K::CustomInline:
        visitor.VisitCustomInline(ViewOf<IMarkdownCustomInline>(self));
        return;
    case K::Table:
        visitor.VisitTable(node);
        return;
    case K::TableRow:
        visitor.VisitTableRow(ViewOf<IMarkdownTableRow>(self));
        return;
    case K::TableCell:
        visitor.VisitTableCell(ViewOf<IMarkdownTableCell>(self));
        return;
    case K::Math:
        visitor.VisitMath(ViewOf<IMarkdownMath>(self));
        return;
    }
    RaiseUnhandledKind(FKind);
}

} // namespace Lumora
