#pragma once

#include "lumora/core/ast/node_ptr.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace Lumora {

// The common base of every interface value that can be stored as untyped extension data.
class IInterface {
public:
    virtual ~IInterface() = default;
};

enum class TMarkdownNodeKind : uint8_t {
    Document,
    Paragraph,
    Heading,
    ThematicBreak,
    CodeBlock,
    BlockQuote,
    List,
    ListItem,
    HtmlBlock,
    Text,
    Emphasis,
    Strong,
    CodeSpan,
    Link,
    Image,
    Autolink,
    SoftLineBreak,
    HardLineBreak,
    InlineHtml,
    CustomInline,
    Table,
    TableRow,
    TableCell,
    Math
};

constexpr int MarkdownNodeKindCount = 24;

enum class TMarkdownTableColumnAlignment : uint8_t { None, Left, Center, Right };

// A node's source range: 1-based UTF-16 offsets into the parsed text, end exclusive.
// A StartOffset of 0 means the node has no range.
struct TMarkdownSegment {
    int StartOffset = 0;
    int EndOffset = 0;

    static TMarkdownSegment Create(int startOffset, int endOffset) { return {startOffset, endOffset}; }
    int Length() const { return EndOffset - StartOffset; }
    bool operator==(const TMarkdownSegment&) const = default;
};

class IMarkdownVisitor;
class TMarkdownAstNode;

// Nodes are reference counted: TNodePtr holds them, and a node is released with its last pointer.
class IMarkdownNode : public virtual IInterface {
public:
    virtual TMarkdownNodeKind GetKind() const = 0;
    virtual TMarkdownSegment GetSegment() const = 0;
    virtual int GetChildCount() const = 0;
    // 0-based; an index outside the child list throws std::out_of_range.
    virtual TNodePtr<IMarkdownNode> GetChild(int index) const = 0;
    // Calls the visitor operation of the node's kind; does not descend into the children.
    virtual void Accept(IMarkdownVisitor& visitor) = 0;
    virtual void SetExtensionData(const QString& key, const std::shared_ptr<IInterface>& data) = 0;
    // Clears data first; false when the key is absent.
    virtual bool TryGetExtensionData(const QString& key, std::shared_ptr<IInterface>& data) const = 0;

    // The library's own node class behind this interface, or nullptr for a node implemented elsewhere;
    // cheaper than a cast across the virtual bases on hot paths.
    virtual TMarkdownAstNode* AstNode() { return nullptr; }

    // The reference count behind TNodePtr. A new node has none; the last release destroys it. Any thread.
    virtual void AddReference() const noexcept = 0;
    virtual void ReleaseReference() const noexcept = 0;
    virtual uint32_t ReferenceCount() const noexcept = 0;
};

class IMarkdownDocument : public virtual IMarkdownNode {};

class IMarkdownHeading : public virtual IMarkdownNode {
public:
    virtual int GetLevel() const = 0;
    virtual int GetSourceLine() const = 0;
};

class IMarkdownCodeBlock : public virtual IMarkdownNode {
public:
    virtual QString GetLiteral() const = 0;
    virtual QString GetInfoString() const = 0;
    virtual bool GetIsFenced() const = 0;
};

class IMarkdownList : public virtual IMarkdownNode {
public:
    virtual bool GetIsOrdered() const = 0;
    virtual int GetStartNumber() const = 0;
    virtual bool GetIsTight() const = 0;
};

class IMarkdownText : public virtual IMarkdownNode {
public:
    virtual QString GetLiteral() const = 0;
};

class IMarkdownMath : public virtual IMarkdownText {
public:
    virtual bool GetIsDisplay() const = 0;
};

class IMarkdownCustomInline : public virtual IMarkdownNode {
public:
    virtual QString GetNodeName() const = 0;
};

class IMarkdownTableRow : public virtual IMarkdownNode {
public:
    virtual bool GetIsHeader() const = 0;
};

class IMarkdownTableCell : public virtual IMarkdownNode {
public:
    virtual TMarkdownTableColumnAlignment GetAlignment() const = 0;
};

class IMarkdownLink : public virtual IMarkdownNode {
public:
    virtual QString GetDestination() const = 0;
    virtual QString GetTitle() const = 0;
};

using IMarkdownNodePtr = TNodePtr<IMarkdownNode>;
using IMarkdownDocumentPtr = TNodePtr<IMarkdownDocument>;

// A node as untyped extension data: the value holds a reference on the node. Null for a null node.
std::shared_ptr<IInterface> NodeAsData(const IMarkdownNodePtr& node);
// The node that extension data holds, as the view T; null when it holds none that provides it.
template <typename T> TNodePtr<T> NodeOfData(const std::shared_ptr<IInterface>& data) {
    return TNodePtr<T>(dynamic_cast<T*>(data.get()));
}

// One operation per node kind, in kind order. The library implements none; callers walk children themselves.
class IMarkdownVisitor {
public:
    virtual ~IMarkdownVisitor() = default;
    virtual void VisitDocument(const TNodePtr<IMarkdownDocument>& node) = 0;
    virtual void VisitParagraph(const TNodePtr<IMarkdownNode>& node) = 0;
    virtual void VisitHeading(const TNodePtr<IMarkdownHeading>& node) = 0;
    virtual void VisitThematicBreak(const TNodePtr<IMarkdownNode>& node) = 0;
    virtual void VisitCodeBlock(const TNodePtr<IMarkdownCodeBlock>& node) = 0;
    virtual void VisitBlockQuote(const TNodePtr<IMarkdownNode>& node) = 0;
    virtual void VisitList(const TNodePtr<IMarkdownList>& node) = 0;
    virtual void VisitListItem(const TNodePtr<IMarkdownNode>& node) = 0;
    virtual void VisitHtmlBlock(const TNodePtr<IMarkdownText>& node) = 0;
    virtual void VisitText(const TNodePtr<IMarkdownText>& node) = 0;
    virtual void VisitEmphasis(const TNodePtr<IMarkdownNode>& node) = 0;
    virtual void VisitStrong(const TNodePtr<IMarkdownNode>& node) = 0;
    virtual void VisitCodeSpan(const TNodePtr<IMarkdownText>& node) = 0;
    virtual void VisitLink(const TNodePtr<IMarkdownLink>& node) = 0;
    virtual void VisitImage(const TNodePtr<IMarkdownLink>& node) = 0;
    virtual void VisitAutolink(const TNodePtr<IMarkdownLink>& node) = 0;
    virtual void VisitSoftLineBreak(const TNodePtr<IMarkdownNode>& node) = 0;
    virtual void VisitHardLineBreak(const TNodePtr<IMarkdownNode>& node) = 0;
    virtual void VisitInlineHtml(const TNodePtr<IMarkdownText>& node) = 0;
    virtual void VisitCustomInline(const TNodePtr<IMarkdownCustomInline>& node) = 0;
    virtual void VisitTable(const TNodePtr<IMarkdownNode>& node) = 0;
    virtual void VisitTableRow(const TNodePtr<IMarkdownTableRow>& node) = 0;
    virtual void VisitTableCell(const TNodePtr<IMarkdownTableCell>& node) = 0;
    virtual void VisitMath(const TNodePtr<IMarkdownMath>& node) = 0;
};

} // namespace Lumora
