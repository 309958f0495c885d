#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/ast/node_arena.h"
#include "lumora/core/base/string_slice.h"

#include <QHash>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace Lumora {

// The node classes behind the read-only interfaces. Create them with MakeNode.
class TMarkdownTextNode;

// A node's children: one pointer, with the count and the room in a header before the first child. Most
// nodes of a tree are leaves, and every node pays for the list; a leaf has no header.
class TNodeChildList {
public:
    TNodeChildList() = default;
    ~TNodeChildList();
    TNodeChildList(const TNodeChildList&) = delete;
    TNodeChildList& operator=(const TNodeChildList&) = delete;

    size_t Size() const { return FItems ? Header()->Size : 0; }
    bool IsEmpty() const { return Size() == 0; }
    // Whether the list has room of its own yet; the arena is asked for only the first room.
    bool HasRoom() const { return FItems != nullptr; }
    IMarkdownNodePtr& operator[](size_t index) { return FItems[index]; }
    const IMarkdownNodePtr& operator[](size_t index) const { return FItems[index]; }
    std::span<const IMarkdownNodePtr> View() const { return {FItems, Size()}; }
    std::span<IMarkdownNodePtr> View() { return {FItems, Size()}; }

    // Room for count children in all. From the arena when one is given and the room is small: it lives as
    // long as the node that asks, and costs no heap block of its own.
    void Reserve(size_t count, TNodeArena* arena);
    // Grows by doubling when full; the room for the first child may come from the arena as for Reserve.
    void Insert(size_t index, IMarkdownNodePtr child, TNodeArena* arena);
    // Moves child to the end where the list has room for it, as it mostly has after Reserve; false, child
    // untouched, where it has none.
    bool TryAppend(IMarkdownNodePtr& child) noexcept {
        if (!FItems || Header()->Size == Header()->Capacity)
            return false;
        new (FItems + Header()->Size) IMarkdownNodePtr(std::move(child));
        ++Header()->Size;
        return true;
    }
    // Takes the child at index out of the list.
    IMarkdownNodePtr Remove(size_t index);
    // Lets go of every child; the room stays.
    void Clear() noexcept;
    // Gives back the room of a list whose children are all null; it is then empty.
    void FreeRoom() noexcept;

private:
    struct THeader {
        uint32_t Size;
        uint32_t Capacity : 31;
        uint32_t InArena : 1;
    };
    static_assert(sizeof(THeader) % alignof(IMarkdownNodePtr) == 0);

    THeader* Header() const { return reinterpret_cast<THeader*>(FItems) - 1; }
    void Free() noexcept;

    IMarkdownNodePtr* FItems = nullptr;
};

class TMarkdownAstNode : public virtual IMarkdownNode {
public:
    explicit TMarkdownAstNode(TMarkdownNodeKind kind) : FKind(kind) {}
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
    void AddReference() const noexcept final { FReferences.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseReference() const noexcept final {
        if (FReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
            const_cast<TMarkdownAstNode*>(this)->Destroy();
    }
    uint32_t ReferenceCount() const noexcept final { return FReferences.load(std::memory_order_acquire); }
    // The text node class behind this node, if it is one; cheaper than a cast on hot paths.
    virtual TMarkdownTextNode* AsTextNode() { return nullptr; }

    // A child of a node of its own arena takes no reference on the arena (see TNodeArena).
    void AddChild(IMarkdownNodePtr child);
    // Room for children about to be added, so that adding them does not grow the list step by step.
    void ReserveChildren(int count) { FChildren.Reserve(FChildren.Size() + static_cast<size_t>(count), ChildArena()); }
    void InsertChild(int index, IMarkdownNodePtr child);
    // Removes the child at a 0-based index; an index outside the list throws std::out_of_range.
    void DeleteChild(int index);
    void SetSegment(const TMarkdownSegment& segment) { FSegment = segment; }
    // The arena the node's memory is from, null for a node from the heap.
    TNodeArena* Arena() const noexcept {
        return FChunkBits == HeapChunkBits ? nullptr : TNodeArena::OfNode(this, FChunkBits);
    }

protected:
    // Lets go of every descendant that nobody else holds, one after the other from a work list, so that
    // tearing down a very deep or very long tree never recurses.
    void ReleaseDescendants();
    // For MakeNode, hidden by each class whose fields hold text: where the node's literals are cut from the
    // arena's kept buffer, they borrow it (TPackedString::Borrow), and whether any field still holds a
    // reference of its own, which only the destructor lets go.
    void BorrowKeptBuffer(const void*) noexcept {}
    bool HoldsReferences() const noexcept { return false; }
    // Where a field of an arena's node changes afterwards.
    void SetHoldsReferences(bool value) noexcept { FHoldsReferences = value; }

private:
    template <typename T, typename... Args> friend TNodePtr<T> MakeNode(Args&&... args);
    struct TReleaseWork;

    // After child was added to this node's list, or before it leaves it.
    void ChildJoins(IMarkdownNode& child) noexcept;
    void ChildLeaves(IMarkdownNode& child) noexcept;
    // Makes a node of arena hold a reference on it, or not, where it does not already.
    static void HoldArena(TMarkdownAstNode& node, TNodeArena* arena, bool hold) noexcept;
    // Moves the children that only this node holds to work, lets go of the others, and empties the list.
    void TakeChildrenForRelease(TReleaseWork& work) noexcept;
    // Ends a node whose children are gone: its fields, where they hold anything, its memory when it is
    // from the heap; an arena's node leaves its memory to the arena.
    static void Finish(TMarkdownAstNode* node, TReleaseWork& work) noexcept;
    static void ReleaseAll(TReleaseWork& work) noexcept;

    // The open arena when this node lives in it: room for the children may come from there.
    TNodeArena* ChildArena() const noexcept {
        TNodeArena* arena = TNodeArenaScope::Current();
        return arena && Arena() == arena ? arena : nullptr;
    }
    // Destroys the node with its last reference and gives its memory back to where it came from.
    void Destroy() noexcept;

    static constexpr uint8_t HeapChunkBits = 0;

    // Laid out so that the count, the kind and the flags fill the room after the child list.
    TMarkdownSegment FSegment;
    TNodeChildList FChildren;
    mutable std::atomic<uint32_t> FReferences{0};
    TMarkdownNodeKind FKind;
    // Few nodes carry extension data: it lives in a table of its own, keyed by the node.
    bool FHasExtensionData : 1 = false;
    // An arena's node whose fields hold references that its destructor lets go; without them (and without
    // extension data) it ends without its destructor.
    bool FHoldsReferences : 1 = true;
    // Where the node's memory came from: the heap, or a chunk of an arena aligned to 2 to this power.
    uint8_t FChunkBits = HeapChunkBits;
    // An arena's node that holds a reference on its arena (see TNodeArena). A byte of its own: a node held
    // on two threads may leave one tree on one of them while it joins another on the other.
    std::atomic<bool> FHoldsArena{false};
};

// A node from the open arena, or from the heap when none is open.
template <typename T, typename... Args> TNodePtr<T> MakeNode(Args&&... args) {
    static_assert(std::is_base_of_v<TMarkdownAstNode, T>);
    TNodeArena* arena = TNodeArenaScope::Current();
    if (!arena)
        return TNodePtr<T>(new T(std::forward<Args>(args)...));
    uint8_t chunkBits = 0;
    void* memory = arena->AllocateNode(sizeof(T), alignof(T), chunkBits);
    // Should the constructor throw, the memory stays unused in the arena, which holds no reference for it.
    T* node = new (memory) T(std::forward<Args>(args)...);
    TMarkdownAstNode* base = node;
    base->FChunkBits = chunkBits;
    // Not in a tree yet.
    base->FHoldsArena.store(true, std::memory_order_relaxed);
    arena->TakeNodeReferenceHere();
    node->BorrowKeptBuffer(arena->KeptBuffer());
    base->FHoldsReferences = node->HoldsReferences();
    // Nobody else can see the node yet: its first reference needs no atomic operation.
    base->FReferences.store(1, std::memory_order_relaxed);
    return TNodePtr<T>::Adopt(node);
}

// A text node whose literal is text[position, position + length). In the open arena, where it keeps text's
// buffer, the literal borrows it, which costs no reference; elsewhere it is a shared slice (SharedSlice).
template <typename T = class TMarkdownTextNode>
TNodePtr<T> MakeTextNode(TMarkdownNodeKind kind, const QString& text, qsizetype position, qsizetype length) {
    if (const TNodeArena* arena = TNodeArenaScope::Current();
        arena && arena->KeptBuffer() == text.data_ptr().d && TPackedString::CanBorrow(text, position, length))
        return MakeNode<T>(kind, TBorrowedSlice{text, position, length});
    return MakeNode<T>(kind, SharedSlice(text, position, length));
}

// Gives the node class behind an interface value, or nullptr for a node implemented elsewhere.
inline TMarkdownAstNode* AsAstNode(const IMarkdownNodePtr& node) {
    return node ? node->AstNode() : nullptr;
}

// Calls visit(const IMarkdownNodePtr&) for each child of node in order, without a copy of each pointer where
// the node is one of ours. visit must not change node's own child list.
template <typename TVisit> void ForEachChild(const IMarkdownNodePtr& node, TVisit&& visit) {
    if (TMarkdownAstNode* own = AsAstNode(node)) {
        for (const IMarkdownNodePtr& child : own->Children())
            visit(child);
        return;
    }
    const int count = node ? node->GetChildCount() : 0;
    for (int i = 0; i < count; ++i)
        visit(node->GetChild(i));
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
    QString GetLiteral() const override { return FLiteral.ToString(); }
    QString GetInfoString() const override { return FInfoString.ToString(); }
    bool GetIsFenced() const override { return FIsFenced; }
    QStringView LiteralView() const { return FLiteral.View(); }
    QStringView InfoStringView() const { return FInfoString.View(); }

protected:
    template <typename T, typename... Args> friend TNodePtr<T> MakeNode(Args&&... args);
    void BorrowKeptBuffer(const void* kept) noexcept {
        FLiteral.Borrow(kept);
        FInfoString.Borrow(kept);
    }
    bool HoldsReferences() const noexcept { return FLiteral.HoldsReference() || FInfoString.HoldsReference(); }

private:
    TPackedString FLiteral;
    TPackedString FInfoString;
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
    TMarkdownTextNode(TMarkdownNodeKind kind, QString literal) : TMarkdownAstNode(kind), FLiteral(std::move(literal)) {}
    // Only for a node of an arena that keeps the slice's buffer: MakeTextNode.
    TMarkdownTextNode(TMarkdownNodeKind kind, const TBorrowedSlice& literal)
        : TMarkdownAstNode(kind), FLiteral(literal) {}
    QString GetLiteral() const override { return FLiteral.ToString(); }
    QString Literal() const { return FLiteral.ToString(); }
    // The literal's characters without a reference of their own, while the node keeps them.
    QStringView LiteralView() const { return FLiteral.View(); }
    // The buffer the literal's characters live in, nullptr for raw or static data.
    const void* LiteralBuffer() const { return FLiteral.Buffer(); }
    void SetLiteral(QString literal);
    TMarkdownTextNode* AsTextNode() override { return this; }

protected:
    template <typename T, typename... Args> friend TNodePtr<T> MakeNode(Args&&... args);
    void BorrowKeptBuffer(const void* kept) noexcept { FLiteral.Borrow(kept); }
    bool HoldsReferences() const noexcept { return FLiteral.HoldsReference(); }

private:
    // Most nodes of a document are text: each literal costs two words, not a QString's three.
    TPackedString FLiteral;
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
    QString GetNodeName() const override { return FNodeName.ToString(); }
    QStringView NodeNameView() const { return FNodeName.View(); }

protected:
    template <typename T, typename... Args> friend TNodePtr<T> MakeNode(Args&&... args);
    void BorrowKeptBuffer(const void* kept) noexcept { FNodeName.Borrow(kept); }
    bool HoldsReferences() const noexcept { return FNodeName.HoldsReference(); }

private:
    TPackedString FNodeName;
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
    QString GetDestination() const override { return FDestination.ToString(); }
    QString GetTitle() const override { return FTitle.ToString(); }

protected:
    template <typename T, typename... Args> friend TNodePtr<T> MakeNode(Args&&... args);
    void BorrowKeptBuffer(const void* kept) noexcept {
        FDestination.Borrow(kept);
        FTitle.Borrow(kept);
    }
    bool HoldsReferences() const noexcept { return FDestination.HoldsReference() || FTitle.HoldsReference(); }

private:
    TPackedString FDestination;
    TPackedString FTitle;
};

// The kind's name as the enumeration spells it ("ThematicBreak"); "Kind" and the ordinal outside it.
QString MarkdownNodeKindName(TMarkdownNodeKind kind);

} // namespace Lumora
