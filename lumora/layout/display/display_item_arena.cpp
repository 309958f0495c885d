/*
 * Manages the memory of display items placed one after another in a chain of chunks, and changes
 * finished items. A new chunk is linked in front of the older ones, and the destructor walks the
 * chain backwards, destroying the items before it releases each chunk. Items of the currently open
 * arena are changed in place; others are replaced by a changed copy.
 */
#include "lumora/layout/display/display_item_arena.h"

#include "lumora/core/ast/node_arena.h"

#include <algorithm>
#include <new>

namespace Lumora {

namespace {

// A small document's list stays small; chunks grow to the size the parser's chunk cache keeps.
constexpr size_t FirstChunkSize = 4 * 1024;
// The cap lets grown chunks reach exactly the size that the cache accepts.
constexpr size_t LargestChunkSize = TMemoryChunkCache::ChunkBytes;

} // namespace

TDisplayItemArena::~TDisplayItemArena() {
    // The open chunk's fill level exists only in the cursor until now; the older chunks had theirs
    // stored when they were closed.
    if (FLastChunk)
        FLastChunk->Used = FCursor;
    while (FLastChunk) {
        TChunk* chunk = FLastChunk;
        FLastChunk = chunk->Previous;
        DestroyItems(reinterpret_cast<std::byte*>(chunk) + HeaderBytes(), chunk->Used);
        // Must mirror the choice made at allocation, which also goes by the exact size.
        if (chunk->Size == TMemoryChunkCache::ChunkBytes)
            TMemoryChunkCache::Give(chunk);
        else
            ::operator delete(static_cast<void*>(chunk));
    }
}

void TDisplayItemArena::DestroyItems(std::byte* from, std::byte* to) noexcept {
    while (from < to) {
        auto* item = reinterpret_cast<IDisplayItem*>(from);
        // Items carry no length, so the step comes from the kind, which must be read before the
        // destructor runs.
        from += BytesOf(item->GetKind());
        item->~IDisplayItem();
    }
}

namespace {

bool MadeByOpenArena(const IDisplayItemPtr& item) {
    const TDisplayItemArenaPtr* arena = TDisplayItemArenaScope::Open();
    return arena && TDisplayItemArena::Holds(*arena, item);
}

// The arena makes items of the item classes only: the kind names the class.
template <size_t... Index>
void MoveInPlace(IDisplayItem& item, float deltaX, float deltaY, std::index_sequence<Index...>) {
    // The fold tests each index and moves the item only for the matching one, so the order of the
    // class list must agree with the kind values.
    const auto kind = static_cast<size_t>(item.GetKind());
    ((kind == Index ? dynamic_cast<std::tuple_element_t<Index, TDisplayItemClasses>&>(item).MoveBy(deltaX, deltaY)
                    : void()),
     ...);
}

} // namespace

void RejoinRun(IDisplayItemPtr& run, TDisplayTextJoin join, int indentLevel) {
    if (MadeByOpenArena(run))
        dynamic_cast<TDisplayTextRun&>(*run).SetJoin(join, indentLevel);
    else
        run = dynamic_cast<const IDisplayTextRun&>(*run).Joined(join, indentLevel);
}

// Outside the open arena, an item without the shift interface stays where it is.
void ShiftItem(IDisplayItemPtr& item, float deltaX, float deltaY) {
    if (MadeByOpenArena(item))
        MoveInPlace(*item, deltaX, deltaY, std::make_index_sequence<DisplayItemKindCount>());
    else if (const auto* shift = dynamic_cast<const IDisplayItemShift*>(item.get()))
        item = shift->Shifted(deltaX, deltaY);
}

void TDisplayItemArena::NewChunk(size_t bytes) {
    // An oversized request gets a chunk that just fits it and does not affect the growth, which
    // runs 4 KB, 8 KB, 16 KB up to the cap.
    const size_t chunkSize = std::max(FNextChunkSize == 0 ? FirstChunkSize : FNextChunkSize, bytes + HeaderBytes());
    FNextChunkSize = std::min(std::max(FNextChunkSize, FirstChunkSize) * 2, LargestChunkSize);
    auto* chunk = static_cast<TChunk*>(chunkSize == TMemoryChunkCache::ChunkBytes ? TMemoryChunkCache::Take()
                                                                                  : ::operator new(chunkSize));
    // The old chunk is closed only after the allocation succeeded, so a throw leaves chain and
    // cursor intact.
    if (FLastChunk)
        FLastChunk->Used = FCursor;
    chunk->Previous = FLastChunk;
    chunk->Used = nullptr;
    chunk->Size = chunkSize;
    FLastChunk = chunk;
    FReserved += chunkSize;
    FCursor = reinterpret_cast<std::byte*>(chunk) + HeaderBytes();
    FEnd = reinterpret_cast<std::byte*>(chunk) + chunkSize;
}

} // namespace Lumora
