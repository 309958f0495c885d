/*
 * Implements the nodes of the document tree: how they hold children, live on the heap or in an
 * arena, carry extension data and call a visitor. Adding and removing children keeps each node's
 * FHoldsArena flag in step: under a parent in the same arena a node needs no arena reference of
 * its own, while a detached one takes one. When a node dies, its subtree is taken apart with a
 * work list instead of recursion, and arena references are given back last, because the nodes'
 * memory lies in the arena. Extension data sits outside the nodes in one table shared by the
 * process and guarded by a mutex.
 */
#include "lumora/core/ast/ast.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"

#include <QVarLengthArray>
#include <iterator>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace Lumora {

namespace {

// Indexed by the kind's ordinal, so the order must follow the enumeration: ordinal 2 gives
// "Heading". The assertion below checks the count, not the order.
constexpr const char* KindNames[] = {
    "Document",      "Paragraph",     "Heading",    "ThematicBreak", "CodeBlock", "BlockQuote", "List",      "ListItem",
    "HtmlBlock",     "Text",          "Emphasis",   "Strong",        "CodeSpan",  "Link",       "Image",     "Autolink",
    "SoftLineBreak", "HardLineBreak", "InlineHtml", "CustomInline",  "Table",     "TableRow",   "TableCell", "Math",
};
static_assert(std::size(KindNames) == MarkdownNodeKindCount);

using TExtensionData = QHash<QString, std::shared_ptr<IInterface>>;

// One lock and one table serve all nodes, keyed by node address. An entry must therefore be gone
// before another node can occupy the same address, which the node destructor sees to.
struct TExtensionStore {
    std::mutex Lock;
    std::unordered_map<const TMarkdownAstNode*, TExtensionData> Data;
};

// Never destroyed: nodes may be released by objects that outlive the function-local statics.
TExtensionStore& ExtensionStore() {
    static TExtensionStore* store = new TExtensionStore();
    return *store;
}

} // namespace

// Clear destroys the pointers and Free returns the room; Free alone would leak the children's
// references.
TNodeChildList::~TNodeChildList() {
    Clear();
    Free();
}

// Runs no item destructors, so the items must have been destroyed or moved out before. A second
// call finds FItems null and does nothing.
void TNodeChildList::Free() noexcept {
    if (FItems && !Header()->InArena)
        ::operator delete(static_cast<void*>(Header()));
    // Room in an arena goes back with the whole arena.
    FItems = nullptr;
}

// Grows to exactly count places and never shrinks. The new block is obtained before anything is
// moved, so a failed allocation leaves the list as it was.
void TNodeChildList::Reserve(size_t count, TNodeArena* arena) {
    const size_t capacity = FItems ? Header()->Capacity : 0;
    if (count <= capacity)
        return;
    // Children are indexed with int in the node's interface, and the header keeps the capacity in
    // 32 bits.
    if (count > INT32_MAX)
        throw std::length_error("Too many children");
    const size_t bytes = sizeof(THeader) + count * sizeof(IMarkdownNodePtr);
    // Without an arena, or for a block above the small-piece limit, the room comes from the heap;
    // InArena records which, so that Free knows whether to delete it.
    const bool inArena = arena && bytes <= TNodeArena::SmallPieceBytes;
    void* memory = inArena ? arena->Allocate(bytes, alignof(IMarkdownNodePtr)) : ::operator new(bytes);
    auto* header = static_cast<THeader*>(memory);
    const uint32_t size = static_cast<uint32_t>(Size());
    header->Size = size;
    header->Capacity = static_cast<uint32_t>(count);
    header->InArena = inArena ? 1 : 0;
    auto* items = reinterpret_cast<IMarkdownNodePtr*>(header + 1);
    // The new block is raw memory, so each pointer is constructed in place and the emptied
    // original destroyed. Only then may Free drop the old block, which also resets FItems.
    for (uint32_t i = 0; i < size; ++i) {
        new (items + i) IMarkdownNodePtr(std::move(FItems[i]));
        FItems[i].~IMarkdownNodePtr();
    }
    Free();
    FItems = items;
}

// The child comes by value: it may be one of this list's own, which growing or shifting would move.
void TNodeChildList::Insert(size_t index, IMarkdownNodePtr child, TNodeArena* arena) {
    if (!FItems || Header()->Size == Header()->Capacity) {
        // Only the first room comes from the arena: room outgrown there would stay unused until the end.
        const size_t capacity = FItems ? Header()->Capacity : 0;
        // Inserting into an empty list one by one gives capacities 1, 2, 4, 8: the first from the
        // arena if one is given, the later ones from the heap.
        Reserve(capacity == 0 ? 1 : 2 * capacity, capacity == 0 ? arena : nullptr);
    }
    const size_t size = Size();
    // An empty pointer is constructed at the end so that the shift assigns to a live object. With
    // 3 items and index 1, item 2 moves to 3 and item 1 to 2, then the child lands in 1. The index
    // must not exceed Size; callers check it.
    new (FItems + size) IMarkdownNodePtr();
    for (size_t i = size; i > index; --i)
        FItems[i] = std::move(FItems[i - 1]);
    FItems[index] = std::move(child);
    ++Header()->Size;
}

// The index must be below Size. The later items shift down by one, and the last place, by then
// moved from, is destroyed. The reference passes to the caller, so nothing is released while the
// list is being changed.
IMarkdownNodePtr TNodeChildList::Remove(size_t index) {
    const size_t size = Size();
    IMarkdownNodePtr removed = std::move(FItems[index]);
    for (size_t i = index; i + 1 < size; ++i)
        FItems[i] = std::move(FItems[i + 1]);
    --Header()->Size;
    FItems[size - 1].~IMarkdownNodePtr();
    return removed;
}

// Drops the room without destroying the items, so each pointer must already have been detached or
// reset.
void TNodeChildList::FreeRoom() noexcept {
    if (FItems)
        Header()->Size = 0;
    Free();
}

// Keeps the room and its capacity for reuse.
void TNodeChildList::Clear() noexcept {
    if (!FItems)
        return;
    // Emptied first, so that a child whose release reaches back into this list finds it consistent.
    const uint32_t size = Header()->Size;
    Header()->Size = 0;
    for (uint32_t i = 0; i < size; ++i)
        FItems[i].~IMarkdownNodePtr();
}

// Ordinals outside the table still give a printable name: 24 becomes "Kind24".
QString MarkdownNodeKindName(TMarkdownNodeKind kind) {
    const int ordinal = static_cast<int>(kind);
    if (ordinal < 0 || ordinal >= MarkdownNodeKindCount)
        return QStringLiteral("Kind") + QString::number(ordinal);
    return QString::fromLatin1(KindNames[ordinal]);
}

std::shared_ptr<IInterface> NodeAsData(const IMarkdownNodePtr& node) {
    if (!node)
        return nullptr;
    IInterface* data = node.get();
    // The deleter holds the node's reference, and lets go of it with the last copy of the data.
    return std::shared_ptr<IInterface>(data, [held = node](IInterface*) mutable { held.reset(); });
}

// The nodes being let go whose children are still to be handled, and the arena references to let go once
// all of them are done: an arena's nodes live in its memory until then.
inline void TMarkdownAstNode::HoldArena(TMarkdownAstNode& node, TNodeArena* arena, bool hold) noexcept {
    // The nodes of the arena being filled on this thread are seen by no other thread yet.
    if (TNodeArenaScope::Current() == arena) {
        if (node.FHoldsArena.load(std::memory_order_relaxed) == hold)
            return;
        node.FHoldsArena.store(hold, std::memory_order_relaxed);
        hold ? arena->TakeNodeReferenceHere() : arena->DropNodeReferenceHere();
        return;
    }
    // The exchange lets only the caller that really flips the flag touch the arena's count, so
    // flag and reference stay paired when threads compete.
    if (node.FHoldsArena.exchange(hold, std::memory_order_acq_rel) == hold)
        return;
    hold ? arena->AddRef() : arena->Release();
}

// An arena appears once for each reference to give back, so it may be listed repeatedly. Up to 64
// nodes and 4 arenas fit without a heap allocation.
struct TMarkdownAstNode::TReleaseWork {
    QVarLengthArray<TMarkdownAstNode*, 64> Dying;
    QVarLengthArray<TNodeArena*, 4> Arenas;
};

void TMarkdownAstNode::Destroy() noexcept {
    TReleaseWork work;
    work.Dying.push_back(this);
    ReleaseAll(work);
}

// When the release loop has already taken the children, this returns at once, so a destructor run
// from Finish does not start a nested release.
void TMarkdownAstNode::ReleaseDescendants() {
    if (FChildren.IsEmpty())
        return;
    TReleaseWork work;
    TakeChildrenForRelease(work);
    ReleaseAll(work);
}

// Depth costs list entries, not stack frames. Take a root with child A held only by it and child B
// also held elsewhere: the root is popped, A joins the list, B merely loses one reference, and the
// root is finished before A is popped.
void TMarkdownAstNode::ReleaseAll(TReleaseWork& work) noexcept {
    while (!work.Dying.isEmpty()) {
        TMarkdownAstNode* node = work.Dying.back();
        work.Dying.pop_back();
        node->TakeChildrenForRelease(work);
        Finish(node, work);
    }
    for (TNodeArena* arena : work.Arenas)
        arena->DropNodeReference();
}

// Empties the child list, sorting the children into those that die with this node and those that
// somebody else still holds.
void TMarkdownAstNode::TakeChildrenForRelease(TReleaseWork& work) noexcept {
    if (!FChildren.HasRoom())
        return;
    TNodeArena* const arena = Arena();
    for (IMarkdownNodePtr& child : FChildren.View()) {
        TMarkdownAstNode* own = AsAstNode(child);
        // Only this list holds it: nobody can take a reference any more, and it goes with this node.
        if (own && own->FReferences.load(std::memory_order_acquire) == 1) {
            // The last reference is given up without a release, which would destroy the child
            // recursively; from here the child is this loop's to finish.
            child.Detach();
            // Most of a tree's nodes are leaves of its arena that hold nothing: they end here.
            if (own->FChunkBits != HeapChunkBits && !own->FChildren.HasRoom() && !own->FHoldsReferences &&
                !own->FHasExtensionData) {
                if (own->FHoldsArena.load(std::memory_order_relaxed))
                    work.Arenas.push_back(own->Arena());
                continue;
            }
            work.Dying.push_back(own);
            continue;
        }
        // It outlives this node; out of its arena's trees, it holds the arena itself.
        if (own && arena && !own->FHoldsArena.load(std::memory_order_relaxed) && own->Arena() == arena)
            HoldArena(*own, arena, true);
        // Comes after the arena reference is taken: once this reference is gone, another holder
        // may release the child at any moment. A child that is not a TMarkdownAstNode is simply
        // released here.
        child.reset();
    }
    FChildren.FreeRoom();
}

// Expects the children to have been taken already. A heap node is deleted; an arena node's memory
// stays until the arena goes, so its destructor runs only if it has something to let go.
void TMarkdownAstNode::Finish(TMarkdownAstNode* node, TReleaseWork& work) noexcept {
    if (node->FChunkBits == HeapChunkBits) {
        delete node;
        return;
    }
    TNodeArena* const arena = node->Arena();
    // Read before the destructor, after which the node's fields may not be touched.
    const bool holdsArena = node->FHoldsArena.load(std::memory_order_relaxed);
    if (node->FHoldsReferences || node->FHasExtensionData)
        node->~TMarkdownAstNode();
    if (holdsArena)
        work.Arenas.push_back(arena);
}

TMarkdownAstNode::~TMarkdownAstNode() {
    ReleaseDescendants();
    // The flag spares nodes without extension data the lock.
    if (FHasExtensionData) {
        TExtensionData released;
        TExtensionStore& store = ExtensionStore();
        {
            const std::lock_guard<std::mutex> guard(store.Lock);
            auto it = store.Data.find(this);
            if (it != store.Data.end()) {
                released = std::move(it->second);
                store.Data.erase(it);
            }
        }
        // Let go outside the lock: the data may hold nodes of its own.
    }
}

// Parent and child in the same arena: the child gives up its own arena reference, as the tree it
// joins keeps the arena alive. Heap nodes and children from another arena are left unchanged.
inline void TMarkdownAstNode::ChildJoins(IMarkdownNode& child) noexcept {
    TMarkdownAstNode* own = child.AstNode();
    if (!own || !own->FHoldsArena.load(std::memory_order_relaxed) || own->FChunkBits == HeapChunkBits ||
        FChunkBits == HeapChunkBits)
        return;
    if (TNodeArena* arena = own->Arena(); arena == Arena())
        HoldArena(*own, arena, false);
}

// The reverse of ChildJoins: a node leaving its parent may outlive the tree, so it takes a
// reference that keeps its memory in place.
void TMarkdownAstNode::ChildLeaves(IMarkdownNode& child) noexcept {
    TMarkdownAstNode* own = child.AstNode();
    if (!own || own->FHoldsArena.load(std::memory_order_relaxed) || own->FChunkBits == HeapChunkBits ||
        FChunkBits == HeapChunkBits)
        return;
    if (TNodeArena* arena = own->Arena(); arena == Arena())
        HoldArena(*own, arena, true);
}

void TMarkdownTextNode::SetLiteral(QString literal) {
    FLiteral.Assign(std::move(literal));
    if (TNodeArena* arena = Arena()) {
        FLiteral.Borrow(arena->KeptBuffer());
        // Finish skips the destructor of an arena node without this flag, so it must be renewed
        // whenever the literal changes. A heap node is deleted in either case.
        SetHoldsReferences(FLiteral.HoldsReference());
    }
}

IMarkdownNodePtr TMarkdownAstNode::GetChild(int index) const {
    if (index < 0 || index >= ChildCount())
        throw std::out_of_range(
            FormatText("Child index out of range: %d", {static_cast<int64_t>(index)}).toStdString());
    return FChildren[static_cast<size_t>(index)];
}

void TMarkdownAstNode::AddChild(IMarkdownNodePtr child) {
    // Taken before the move empties child; the list then keeps the node alive for ChildJoins. A
    // null child is stored but has no arena to settle.
    IMarkdownNode* added = child.get();
    if (!FChildren.TryAppend(child))
        FChildren.Insert(FChildren.Size(), std::move(child), FChildren.HasRoom() ? nullptr : ChildArena());
    if (added)
        ChildJoins(*added);
}

void TMarkdownAstNode::InsertChild(int index, IMarkdownNodePtr child) {
    // An index equal to the count is valid and appends: with 3 children, 0 to 3 are accepted here,
    // but only 0 to 2 by GetChild and DeleteChild.
    if (index < 0 || index > ChildCount())
        throw std::out_of_range(
            FormatText("Child index out of range: %d", {static_cast<int64_t>(index)}).toStdString());
    IMarkdownNode* added = child.get();
    FChildren.Insert(static_cast<size_t>(index), std::move(child), FChildren.HasRoom() ? nullptr : ChildArena());
    if (added)
        ChildJoins(*added);
}

void TMarkdownAstNode::DeleteChild(int index) {
    if (index < 0 || index >= ChildCount())
        throw std::out_of_range(
            FormatText("Child index out of range: %d", {static_cast<int64_t>(index)}).toStdString());
    // Holding the removed child here keeps it alive while ChildLeaves settles its arena reference,
    // in case others hold it too.
    IMarkdownNodePtr removed = FChildren.Remove(static_cast<size_t>(index));
    if (removed)
        ChildLeaves(*removed);
    // The removed subtree is released here, iteratively as any other.
}

void TMarkdownAstNode::SetExtensionData(const QString& key, const std::shared_ptr<IInterface>& data) {
    // Declared outside the locked block so that the old data dies after the unlock. It may hold
    // nodes whose destructors take this same mutex, which is not recursive.
    std::shared_ptr<IInterface> replaced;
    TExtensionStore& store = ExtensionStore();
    {
        const std::lock_guard<std::mutex> guard(store.Lock);
        TExtensionData& own = store.Data[this];
        // Makes lookups consult the table and makes the node's destructor run and erase the entry,
        // even for an arena node.
        FHasExtensionData = true;
        auto it = own.find(key);
        if (it == own.end()) {
            own.insert(key, data);
        } else {
            replaced = std::move(it.value());
            it.value() = data;
        }
    }
}

// On false, data is null. A null pointer stored under the key still counts as found, so true does
// not promise non-null data.
bool TMarkdownAstNode::TryGetExtensionData(const QString& key, std::shared_ptr<IInterface>& data) const {
    data.reset();
    if (!FHasExtensionData)
        return false;
    TExtensionStore& store = ExtensionStore();
    const std::lock_guard<std::mutex> guard(store.Lock);
    auto own = store.Data.find(this);
    if (own == store.Data.end())
        return false;
    auto it = own->second.constFind(key);
    if (it == own->second.constEnd())
        return false;
    data = it.value();
    return true;
}

namespace {

[[noreturn]] void RaiseUnhandledKind(TMarkdownNodeKind kind) {
    throw EMarkdownError(FormatText("Unhandled node kind: %d", {static_cast<int64_t>(kind)}));
}

// Gives a counted pointer to the node's specific interface, and throws if the node's class does
// not implement what its kind calls for.
template <typename View> TNodePtr<View> ViewOf(TMarkdownAstNode* self) {
    auto* view = dynamic_cast<View*>(self);
    if (!view)
        RaiseUnhandledKind(self->Kind());
    return TNodePtr<View>(view);
}

} // namespace

// Makes the one visitor call that fits the kind and does not descend; walking the children is up
// to the visitor. Kinds with their own data are passed as that interface, the rest as plain nodes.
void TMarkdownAstNode::Accept(IMarkdownVisitor& visitor) {
    // Held while the visitor runs, which may let go of the caller's pointer.
    const IMarkdownNodePtr node(this);
    TMarkdownAstNode* self = this;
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
    // Reached only for a value outside the cases above, since each of them returns.
    RaiseUnhandledKind(FKind);
}

} // namespace Lumora
