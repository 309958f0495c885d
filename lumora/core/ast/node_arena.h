#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Lumora {

// Chunks of one size for the parser's arenas, each at an address that is a multiple of its size, kept for
// the next parse when one is given back. A parse frees tens of megabytes at once; handed back to the
// system, those pages would have to be faulted in afresh by the next parse of the same size. The chunks
// are cut from larger blocks, up to BlockBytes, so that aligning them costs little padding; a block goes back to
// the heap once all its chunks are free and more than CachedBytes are. Any thread.
class TMemoryChunkCache {
public:
    static constexpr size_t ChunkBytes = 64 * 1024;
    static constexpr size_t BlockBytes = 1024 * 1024;
    static constexpr size_t CachedBytes = 32 * 1024 * 1024;

    static void* Take();
    static void Give(void* chunk) noexcept;
    // Free chunks, for benchmarks that count the heap a parse holds.
    static size_t CachedChunks();
};

// Memory for the nodes of one parse, handed out by bumping a pointer through large chunks, and given back
// all at once. A node that no node of the same arena holds in its child list holds a reference on the arena:
// the root of a tree, a node made and not (yet) added, and a node that outlived its parent, so that the
// nodes inside a tree take none, and a tree is let go without visiting its arena for every node. While a
// scope on the arena is open on the thread that fills it, those references are counted without an atomic
// operation. The chunks go back to the system at once when the last reference goes; a released node's
// memory is not reused. Each chunk lies at a multiple of its own size, so that a node finds its arena from
// its address and the size of its chunk. Allocation is for the one thread that parses; references may be
// taken and dropped on any thread.
//
// The arena may also hold the text buffer its nodes' literals are cut from (the source of the parse), so
// that those literals need no reference of their own on it.
class TNodeArena {
public:
    // Larger pieces than this are better taken from the heap: each would leave the rest of a chunk unused.
    static constexpr size_t SmallPieceBytes = 4096;

    // Starts with one reference, the caller's.
    static TNodeArena* Create() { return new TNodeArena(); }
    // The arena of a node made by AllocateNode, from the chunk size it answered.
    static TNodeArena* OfNode(const void* memory, uint8_t chunkBits) noexcept {
        const auto chunk = reinterpret_cast<uintptr_t>(memory) & ~((uintptr_t{1} << chunkBits) - 1);
        return reinterpret_cast<const TChunk*>(chunk)->Arena;
    }

    void AddRef() noexcept { FReferences.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept {
        if (FReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    // The reference of a node that no node of this arena holds (see above).
    inline void TakeNodeReference() noexcept;
    inline void DropNodeReference() noexcept;
    // The same, for a caller that knows the arena is being filled on this thread.
    void TakeNodeReferenceHere() noexcept { ++FScopeReferences; }
    void DropNodeReferenceHere() noexcept { --FScopeReferences; }

    void* Allocate(size_t size, size_t alignment) {
        const auto cursor = reinterpret_cast<uintptr_t>(FCursor);
        const uintptr_t aligned = (cursor + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
        if (FCursor && aligned + size <= reinterpret_cast<uintptr_t>(FEnd)) {
            FCursor = reinterpret_cast<std::byte*>(aligned + size);
            return reinterpret_cast<void*>(aligned);
        }
        return AllocateSlow(size, alignment);
    }
    // Room for a node: a small piece, always in one of the chunks filled in turn; chunkBits gets the
    // power of two its chunk is aligned to, for OfNode.
    void* AllocateNode(size_t size, size_t alignment, uint8_t& chunkBits) {
        void* memory = Allocate(size, alignment);
        chunkBits = FChunkBits;
        return memory;
    }

    // Keeps text's buffer for the arena's life, so that literals of the arena's nodes cut from it may hold
    // it without a reference of their own (TPackedString::Borrow). One buffer per arena: a second one is
    // not kept, and false says so.
    bool KeepBuffer(const QString& text);
    // The buffer KeepBuffer keeps, null when none.
    const void* KeptBuffer() const noexcept { return FKeptBuffer; }

    // Bytes taken from the system so far, for tests and benchmarks.
    size_t ReservedBytes() const { return FReserved; }
    // Whether memory lies in one of this arena's chunks: something made from it may take more from it,
    // which lives exactly as long.
    bool Holds(const void* memory) const noexcept;

    TNodeArena(const TNodeArena&) = delete;
    TNodeArena& operator=(const TNodeArena&) = delete;

private:
    friend class TNodeArenaScope;

    struct TChunk {
        TChunk* Previous;
        TNodeArena* Arena;
        size_t Size;
        // 0 for a piece's own chunk from the heap, else the chunk's size as a power of two.
        uint8_t Bits;
        bool FromCache;
    };

    // While scopes are open on the arena, its count carries this much more, so that a reference let go on
    // another thread cannot free it before the references counted in FScopeReferences are added.
    static constexpr int64_t ScopeBias = int64_t(1) << 40;

    TNodeArena() = default;
    ~TNodeArena();
    void* AllocateSlow(size_t size, size_t alignment);
    inline bool IsFilledHere() const noexcept;
    void OpenScope() noexcept;
    void CloseScope() noexcept;

    std::atomic<int64_t> FReferences{1};
    // The node references taken and dropped on the filling thread while a scope is open.
    int64_t FScopeReferences = 0;
    int FOpenScopes = 0;
    std::byte* FCursor = nullptr;
    std::byte* FEnd = nullptr;
    TChunk* FLastChunk = nullptr;
    // The chunks' first bytes in address order, for Holds.
    std::vector<uintptr_t> FChunkStarts;
    size_t FNextChunkSize = 0;
    size_t FReserved = 0;
    const void* FKeptBuffer = nullptr;
    // The alignment of the chunk being filled, as a power of two.
    uint8_t FChunkBits = 0;
};

// While a scope is open on a thread, MakeNode draws from its arena; scopes nest.
class TNodeArenaScope {
public:
    explicit TNodeArenaScope(TNodeArena* arena) noexcept : FArena(arena), FPrevious(Current()) {
        if (arena)
            arena->OpenScope();
        Current() = arena;
    }
    ~TNodeArenaScope() {
        Current() = FPrevious;
        // Last: closing may let the arena go.
        if (FArena)
            FArena->CloseScope();
    }
    TNodeArenaScope(const TNodeArenaScope&) = delete;
    TNodeArenaScope& operator=(const TNodeArenaScope&) = delete;

    static TNodeArena*& Current() noexcept {
        thread_local TNodeArena* current = nullptr;
        return current;
    }

private:
    TNodeArena* FArena;
    TNodeArena* FPrevious;
};

inline bool TNodeArena::IsFilledHere() const noexcept {
    return TNodeArenaScope::Current() == this;
}

inline void TNodeArena::TakeNodeReference() noexcept {
    if (IsFilledHere())
        TakeNodeReferenceHere();
    else
        AddRef();
}

inline void TNodeArena::DropNodeReference() noexcept {
    if (IsFilledHere())
        DropNodeReferenceHere();
    else
        Release();
}

} // namespace Lumora
