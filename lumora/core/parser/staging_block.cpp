/*
 * Stores the blocks of a parse and their line origins in slabs, and builds, links and frees those
 * blocks. Allocate carves pieces off the current slab and counts them in Live; Release finds the
 * slab by masking the piece's address, so it needs no pool. Create and the destroying delete pick
 * the class from Kind alike, which keeps the size released equal to the size allocated. Children
 * form a ring through FNext that TakeChildChain opens into a plain chain.
 */
#include "lumora/core/parser/staging_block.h"

#include "lumora/core/ast/node_arena.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace Lumora {

struct TStagingBlockPool::TSlab {
    // The pool filling the slab; nullptr once it has moved on, so that the last piece frees the slab.
    TStagingBlockPool* Pool;
    // Pieces may be released on another thread than the one filling the slab, and on two at once.
    std::atomic<size_t> Live;
    size_t Used;
};

namespace {

constexpr size_t SlabBytes = TMemoryChunkCache::ChunkBytes;

// Rounds up to whole alignment steps, so the next piece starts aligned: with steps of 8, 13 bytes
// take 16. A request for 0 still takes one step, which keeps its address distinct.
constexpr size_t PieceBytes(size_t bytes) {
    const size_t alignment = TStagingBlockPool::PieceAlignment;
    return bytes == 0 ? alignment : (bytes + alignment - 1) / alignment * alignment;
}

} // namespace

TStagingBlockPool::~TStagingBlockPool() {
    if (!FCurrent)
        return;
    // A slab that still holds a piece is freed by the last one.
    if (FCurrent->Live.load(std::memory_order_acquire) == 0)
        TMemoryChunkCache::Give(FCurrent);
    else
        FCurrent->Pool = nullptr;
}

void* TStagingBlockPool::Allocate(size_t bytes) {
    if (bytes > LargestPieceBytes)
        return ::operator new(bytes);
    // A fresh slab must hold its header and the largest piece, since the bounds are not checked
    // again once a new slab is taken.
    static_assert(SlabBytes % PieceAlignment == 0 && PieceBytes(sizeof(TSlab)) + LargestPieceBytes <= SlabBytes);
    const size_t need = PieceBytes(bytes);
    const size_t start = PieceBytes(sizeof(TSlab));
    if (!FCurrent || FCurrent->Used + need > SlabBytes) {
        // With no live pieces left, the full slab is refilled from its start instead of taking
        // another chunk. The acquire load pairs with the decrement in Release, so what another
        // thread did with the pieces is finished before their memory is overwritten.
        if (FCurrent && FCurrent->Live.load(std::memory_order_acquire) == 0) {
            FCurrent->Used = start;
        } else {
            // Chunks lie at multiples of their size: each piece finds its slab from its own address.
            auto* slab = new (TMemoryChunkCache::Take()) TSlab{this, {0}, start};
            if (FCurrent)
                FCurrent->Pool = nullptr;
            FCurrent = slab;
        }
    }
    std::byte* at = reinterpret_cast<std::byte*>(FCurrent) + FCurrent->Used;
    FCurrent->Used += need;
    FCurrent->Live.fetch_add(1, std::memory_order_relaxed);
    return at;
}

bool TStagingBlockPool::TryGrow(void* piece, size_t bytes, size_t newBytes) noexcept {
    if (!FCurrent || !piece || bytes > LargestPieceBytes || newBytes > LargestPieceBytes)
        return false;
    std::byte* slab = reinterpret_cast<std::byte*>(FCurrent);
    // Only the piece that ends at Used can change its length, as another one would run into its
    // neighbour; a piece of an earlier slab fails this test too.
    if (static_cast<std::byte*>(piece) + PieceBytes(bytes) != slab + FCurrent->Used)
        return false;
    const size_t used = FCurrent->Used - PieceBytes(bytes) + PieceBytes(newBytes);
    if (used > SlabBytes)
        return false;
    FCurrent->Used = used;
    return true;
}

void TStagingBlockPool::Release(void* piece, size_t bytes) noexcept {
    if (!piece)
        return;
    if (bytes > LargestPieceBytes) {
        ::operator delete(piece);
        return;
    }
    auto* slab = reinterpret_cast<TSlab*>(reinterpret_cast<uintptr_t>(piece) & ~uintptr_t{SlabBytes - 1});
    if (slab->Live.fetch_sub(1, std::memory_order_acq_rel) > 1)
        return;
    // The slab being filled is kept for the pieces to come; a full one goes back at once.
    if (slab->Pool && slab->Pool->FCurrent == slab)
        return;
    TMemoryChunkCache::Give(slab);
}

void TStagingSourceMap::Append(TStagingBlockPool& pool, TLineOrigin origin) {
    if (FCapacity == 0) {
        if (FCount == 0) {
            FOnly = origin;
            FCount = 1;
            return;
        }
        // The second entry: both move to the pool.
        auto* lines = static_cast<TLineOrigin*>(pool.Allocate(2 * sizeof(TLineOrigin)));
        // FOnly shares its storage with FLines, so it must be copied before FLines is set.
        lines[0] = FOnly;
        FLines = lines;
        FCapacity = 2;
    } else if (FCount == FCapacity) {
        // The block being filled is mostly the last piece of its slab: it grows where it is.
        const size_t bytes = size_t{FCapacity} * sizeof(TLineOrigin);
        // Growing in place copies nothing, so one entry at a time is enough; only a move doubles
        // the room, say from 2 entries to 4.
        if (pool.TryGrow(FLines, bytes, bytes + sizeof(TLineOrigin))) {
            ++FCapacity;
        } else {
            const uint32_t capacity = FCapacity * 2;
            auto* lines = static_cast<TLineOrigin*>(pool.Allocate(size_t{capacity} * sizeof(TLineOrigin)));
            std::copy(FLines, FLines + FCount, lines);
            TStagingBlockPool::Release(FLines, bytes);
            FLines = lines;
            FCapacity = capacity;
        }
    }
    FLines[FCount++] = origin;
}

void TStagingSourceMap::CopyTo(TMarkdownContentSourceMap& map) const {
    map.Clear();
    for (const TLineOrigin& origin : Lines())
        map.AddLine(origin.ContentStart, origin.SourceStart);
}

void TStagingSourceMap::Clear() noexcept {
    if (FCapacity > 0)
        TStagingBlockPool::Release(FLines, size_t{FCapacity} * sizeof(TLineOrigin));
    FLines = nullptr;
    FCount = 0;
    FCapacity = 0;
}

namespace {

using K = TMarkdownNodeKind;

template <typename T, typename... TArgs> T* MakeIn(TStagingBlockPool& pool, TArgs&&... args) {
    static_assert(alignof(T) <= TStagingBlockPool::PieceAlignment && sizeof(T) <= TStagingBlockPool::LargestPieceBytes);
    return ::new (pool.Allocate(sizeof(T))) T(std::forward<TArgs>(args)...);
}

template <typename T> void FreeAs(TStagingBlock* block) noexcept {
    // The destructor is not virtual, so the cast decides which members are destroyed.
    static_cast<T*>(block)->~T();
    TStagingBlockPool::Release(block, sizeof(T));
}

} // namespace

TStagingBlock* TStagingBlock::Create(TStagingBlockPool& pool, TMarkdownNodeKind kind) {
    switch (ClassOf(kind)) {
    case TClass::List:
        return MakeIn<TStagingListBlock>(pool, kind);
    case TClass::Leaf:
        return MakeIn<TStagingLeafBlock>(pool, kind);
    case TClass::Code:
        return MakeIn<TStagingCodeBlock>(pool, kind);
    case TClass::Table:
        return MakeIn<TStagingTableBlock>(pool);
    case TClass::Plain:
        break;
    }
    return ::new (pool.Allocate(sizeof(TStagingBlock))) TStagingBlock(kind);
}

TStagingTableBlock* TStagingBlock::CreateTable(TStagingBlockPool& pool, TStagingLeafBlock&& paragraph,
                                               std::vector<TMarkdownTableColumnAlignment> alignments) {
    return MakeIn<TStagingTableBlock>(pool, std::move(paragraph), std::move(alignments));
}

// A destroying delete is called before any destructor has run, so Kind can still be read here to
// choose one.
void TStagingBlock::operator delete(TStagingBlock* block, std::destroying_delete_t) noexcept {
    switch (ClassOf(block->Kind)) {
    case TClass::List:
        return FreeAs<TStagingListBlock>(block);
    case TClass::Leaf:
        return FreeAs<TStagingLeafBlock>(block);
    case TClass::Code:
        return FreeAs<TStagingCodeBlock>(block);
    case TClass::Table:
        return FreeAs<TStagingTableBlock>(block);
    case TClass::Plain:
        break;
    }
    block->~TStagingBlock();
    TStagingBlockPool::Release(block, sizeof(TStagingBlock));
}

TStagingBlock::TStagingBlock(TStagingBlock&& other) noexcept
    : Kind(other.Kind), HeadingLevel(other.HeadingLevel), HtmlKind(other.HtmlKind), IsOpen(other.IsOpen),
      LastLineBlank(other.LastLineBlank), EndsWithBlankLine(other.EndsWithBlankLine),
      HadStrippedReferences(other.HadStrippedReferences), Removed(other.Removed), IsTextDeferred(other.IsTextDeferred),
      StartLine(other.StartLine), MarksBeforeOpen(other.MarksBeforeOpen), StartOffset(other.StartOffset),
      EndOffset(other.EndOffset) {
    Q_ASSERT(!other.FLastChild);
}

// Staging trees can be as deep as the input is long: the descendants go one at a time, without recursion.
TStagingBlock::~TStagingBlock() {
    TStagingBlock* pending = TakeChildChain();
    while (pending) {
        TStagingBlock* block = pending;
        pending = block->FNext;
        // The block's children go first, their last one linked to the rest.
        if (TStagingBlock* last = block->FLastChild) {
            // last was read above because TakeChildChain clears FLastChild. With B and C pending
            // and B holding D and E, the list becomes D, E, C; B is then deleted childless, so its
            // own destructor goes no deeper.
            TStagingBlock* first = block->TakeChildChain();
            last->FNext = pending;
            pending = first;
        }
        delete block;
    }
}

void TStagingBlock::AppendChild(TStagingBlock* child) noexcept {
    // The new child links to the first one, or to itself when alone. The old last child's link is
    // read here before it is overwritten: with A present, adding B links B to A, then A to B.
    child->FNext = FLastChild ? FLastChild->FNext : child;
    if (FLastChild)
        FLastChild->FNext = child;
    FLastChild = child;
    ++FLiveChildren;
}

// The child stays linked and is still freed with its parent. Call this once per child: a second
// call would lower the count again.
void TStagingBlock::RemoveChild(TStagingBlock& child) noexcept {
    child.Removed = true;
    --FLiveChildren;
}

TStagingBlock* TStagingBlock::TakeChildChain() noexcept {
    if (!FLastChild)
        return nullptr;
    TStagingBlock* first = FLastChild->FNext;
    // Ends the ring, or a walk along FNext would come back to the first block.
    FLastChild->FNext = nullptr;
    FLastChild = nullptr;
    FLiveChildren = 0;
    return first;
}

TStagingBlockChain TStagingBlock::TakeChildren() noexcept {
    return TStagingBlockChain(TakeChildChain());
}

TStagingBlockChain::~TStagingBlockChain() {
    // The returned pointer is dropped at once, which deletes its block; TakeFirst has moved FFirst
    // on before that.
    while (FFirst)
        TakeFirst();
}

} // namespace Lumora
