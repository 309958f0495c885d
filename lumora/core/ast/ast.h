#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QHash>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Lumora {

// The node classes behind the read-only interfaces. Create them with std::make_shared: Accept needs to
// hand the node itself to the visitor.
class TMarkdownTextNode;

// A node's children: one pointer and two 32-bit counts in place of a vector's three pointers. Most nodes of
// a tree are leaves, and every node pays for the list.
class TNodeChildList {
public:
    TNodeChildList() = default;
    ~TNodeChildList();
    TNodeChildList(const TNodeChildList&) = delete;
    TNodeChildList& operator=(const TNodeChildList&) = delete;

    size_t Size() const { return FSize; }
    bool IsEmpty() const { return FSize == 0; }
    IMarkdownNodePtr& operator[](size_t index) { return FItems[index]; }
    const IMarkdownNodePtr& operator[](size_t index) const { return FItems[index]; }
    std::span<const IMarkdownNodePtr> View() const { return {FItems, FSize}; }
    std::span<IMarkdownNodePtr> View() { return {FItems, FSize}; }

    void Reserve(size_t count);
    void Insert(size_t index, const IMarkdownNodePtr& child);
    // Takes the child at index out of the list.
    IMarkdownNodePtr Remove(size_t index);
    // Lets go of every child; the room stays.
    void Clear() noexcept;

private:
    IMarkdownNodePtr* FItems = nullptr;
    uint32_t FSize = 0;
    uint32_t FCapacity = 0;
};

class TMarkdownAstNode : public virtual IMarkdownNode, public std::enable_shared_from_this<TMarkdownAstNode> {
public:
    explicit TMarkdownAstNode(TMarkdownNodeKind kind);
    ~TMarkdownAstNode() override;
    TMarkdownAstNode(const TMarkdownAstNode&) = delete;
    TMarkdownAstNode& operator=(const TMarkdownAstNode&) = delete;

    TMarkdownNodeKind Kind() const { return FKind; }
    int ChildCount() const { return static_cast<int>(FChildren.Size()); }
    std::span<const IMarkdownNodePtr> Children() const { return FChildren.View(); }

    TMarkdownNodeKind GetKind() const override { return FKind; }
    TMarkdownSegment GetSegment() const override { return FSegment; }
    int GetChildCount() const override { return ChildCount(); }
    IMarkdownNodePtr GetChild(int index) const override;
    void Accept(IMarkdownVisitor& visitor) override;
    void SetExtensionData(const QString& key, const std::shared_ptr<IInterface>& data) override;
    bool TryGetExtensionData(const QString& key, std::shared_ptr<IInterface>& data) const override;
    TMarkdownAstNode* AstNode() override { return this; }
    // The text node class behind this node, if it is one; cheaper than a cast on hot paths.
    virtual TMarkdownTextNode* AsTextNode() { return nullptr; }

    void AddChild(const IMarkdownNodePtr& child);
    // Room for children about to be added, so that adding them does not grow the list step by step.
    void ReserveChildren(int count) { FChildren.Reserve(FChildren.Size() + static_cast<size_t>(count)); }
    void InsertChild(int index, const IMarkdownNodePtr& child);
    // Removes the child at a 0-based index; an index outside the list throws std::out_of_range.
    void DeleteChild(int index);
    void SetSegment(const TMarkdownSegment& segment) { FSegment = segment; }

protected:
    // Moves every descendant that nobody else holds into a work list and lets them go one by one, so
    // that tearing down a very deep or very long tree never recurses.
    void ReleaseDescendants();

private:
    // Laid out so that the kind and the flag fill the room after the child list.
    TMarkdownSegment FSegment;
    TNodeChildList FChildren;
    TMarkdownNodeKind FKind;
    // Few nodes carry extension data: it lives in a table of its own, keyed by the node.
    bool FHasExtensionData = false;
};

// Gives the node class behind an interface value, or nullptr for a node implemented elsewhere.
inline TMarkdownAstNode* AsAstNode(const IMarkdownNodePtr& node) {
    return node ? node->AstNode() : nullptr;
}

class TMarkdownDocumentNode : public TMarkdownAstNode, public IMarkdownDocument {
public:
    TMarkdownDocumentNode() : TMarkdownAstNode(TMarkdownNodeKind::Document) {}
};

class TMarkdownHeadingNode : public TMarkdownAstNode, public IMarkdownHeading {
public:
    explicit TMarkdownHeadingNode(int level) : TMarkdownAstNode(TMarkdownNodeKind::Heading), FLevel(level) {}
    int GetLevel() const override { return FLevel; }
    int GetSourceLine() const override { return FSourceLine; }
    void SetSourceLine(int sourceLine) { FSourceLine = sourceLine; }

private:
    int FLevel;
    int FSourceLine = 0;
};

class TMarkdownCodeBlockNode : public TMarkdownAstNode, public IMarkdownCodeBlock {
public:
    TMarkdownCodeBlockNode(const QString& literal, const QString& infoString, bool isFenced)
        : TMarkdownAstNode(TMarkdownNodeKind::CodeBlock), FLiteral(literal), FInfoString(infoString),
          FIsFenced(isFenced) {}
    QString GetLiteral() const override { return FLiteral; }
    QString GetInfoString() const override { return FInfoString; }
    bool GetIsFenced() const override { return FIsFenced; }

private:
    QString FLiteral;
    QString FInfoString;
    bool FIsFenced;
};

class TMarkdownListNode : public TMarkdownAstNode, public IMarkdownList {
public:
    TMarkdownListNode(bool isOrdered, int startNumber, bool isTight)
        : TMarkdownAstNode(TMarkdownNodeKind::List), FIsOrdered(isOrdered), FStartNumber(startNumber),
          FIsTight(isTight) {}
    bool GetIsOrdered() const override { return FIsOrdered; }
    int GetStartNumber() const override { return FStartNumber; }
    bool GetIsTight() const override { return FIsTight; }

private:
    bool FIsOrdered;
    int FStartNumber;
    bool FIsTight;
};

class TMarkdownTextNode : public TMarkdownAstNode, public virtual IMarkdownText {
public:
    TMarkdownTextNode(TMarkdownNodeKind kind, const QString& literal) : TMarkdownAstNode(kind), FLiteral(literal) {}
    QString GetLiteral() const override { return FLiteral; }
    const QString& Literal() const { return FLiteral; }
    void SetLiteral(const QString& literal) { FLiteral = literal; }
    TMarkdownTextNode* AsTextNode() override { return this; }

private:
    QString FLiteral;
};

class TMarkdownMathNode : public TMarkdownTextNode, public IMarkdownMath {
public:
    TMarkdownMathNode(const QString& literal, bool isDisplay)
        : TMarkdownTextNode(TMarkdownNodeKind::Math, literal), FIsDisplay(isDisplay) {}
    QString GetLiteral() const override { return TMarkdownTextNode::GetLiteral(); }
    bool GetIsDisplay() const override { return FIsDisplay; }

private:
    bool FIsDisplay;
};

class TMarkdownCustomInlineNode : public TMarkdownAstNode, public IMarkdownCustomInline {
public:
    explicit TMarkdownCustomInlineNode(const QString& nodeName)
        : TMarkdownAstNode(TMarkdownNodeKind::CustomInline), FNodeName(nodeName) {}
    QString GetNodeName() const override { return FNodeName; }

private:
    QString FNodeName;
};

class TMarkdownTableRowNode : public TMarkdownAstNode, public IMarkdownTableRow {
public:
    explicit TMarkdownTableRowNode(bool isHeader)
        : TMarkdownAstNode(TMarkdownNodeKind::TableRow), FIsHeader(isHeader) {}
    bool GetIsHeader() const override { return FIsHeader; }

private:
    bool FIsHeader;
};

class TMarkdownTableCellNode : public TMarkdownAstNode, public IMarkdownTableCell {
public:
    explicit TMarkdownTableCellNode(TMarkdownTableColumnAlignment alignment)
        : TMarkdownAstNode(TMarkdownNodeKind::TableCell), FAlignment(alignment) {}
    TMarkdownTableColumnAlignment GetAlignment() const override { return FAlignment; }

private:
    TMarkdownTableColumnAlignment FAlignment;
};

class TMarkdownLinkNode : public TMarkdownAstNode, public IMarkdownLink {
public:
    TMarkdownLinkNode(TMarkdownNodeKind kind, const QString& destination, const QString& title)
        : TMarkdownAstNode(kind), FDestination(destination), FTitle(title) {}
    QString GetDestination() const override { return FDestination; }
    QString GetTitle() const override { return FTitle; }

private:
    QString FDestination;
    QString FTitle;
};

// The kind's name as the enumeration spells it ("ThematicBreak"); "Kind" and the ordinal outside it.
QString MarkdownNodeKindName(TMarkdownNodeKind kind);

} // namespace Lumora
