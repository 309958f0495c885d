#pragma once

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

// Memory for the nodes of one parse, handed out by bumping a pointer through large chunks. Every node made
// from it holds a reference, so a node kept after its document is released stays valid; the chunks go back
// to the system at once when the last such node goes. A released node's memory is not reused.
// Allocation is for the one thread that parses; references may be taken and dropped on any thread.
class TNodeArena {
public:
    // Larger pieces than this are better taken from the heap: each would leave the rest of a chunk unused.
    static constexpr size_t SmallPieceBytes = 4096;

    // Starts with one reference, the caller's.
    static TNodeArena* Create() { return new TNodeArena(); }
    // The arena a piece from one of its aligned chunks belongs to.
    static TNodeArena* OfAlignedPiece(const void* memory) noexcept {
        const auto chunk =
            reinterpret_cast<uintptr_t>(memory) & ~(static_cast<uintptr_t>(TMemoryChunkCache::ChunkBytes) - 1);
        return reinterpret_cast<const TChunk*>(chunk)->Arena;
    }

    void AddRef() noexcept { FReferences.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept {
        if (FReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    void* Allocate(size_t size, size_t alignment) {
        const auto cursor = reinterpret_cast<uintptr_t>(FCursor);
        const uintptr_t aligned = (cursor + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
        if (FCursor && aligned + size <= reinterpret_cast<uintptr_t>(FEnd)) {
            FCursor = reinterpret_cast<std::byte*>(aligned + size);
            return reinterpret_cast<void*>(aligned);
        }
        return AllocateSlow(size, alignment);
    }

    // Whether the chunk being filled, and every one after it, is one of the cache's aligned chunks: a
    // small piece allocated from now on finds its arena from its own address.
    bool FillsAlignedChunks() const noexcept { return FFillsAligned; }

    // Bytes taken from the system so far, for tests and benchmarks.
    size_t ReservedBytes() const { return FReserved; }
    // Whether memory lies in one of this arena's chunks: something made from it may take more from it,
    // which lives exactly as long.
    bool Holds(const void* memory) const noexcept;

    TNodeArena(const TNodeArena&) = delete;
    TNodeArena& operator=(const TNodeArena&) = delete;

private:
    struct TChunk {
        TChunk* Previous;
        TNodeArena* Arena;
        size_t Size;
        bool FromCache;
    };

    TNodeArena() = default;
    ~TNodeArena();
    void* AllocateSlow(size_t size, size_t alignment);

    std::atomic<long> FReferences{1};
    std::byte* FCursor = nullptr;
    std::byte* FEnd = nullptr;
    TChunk* FLastChunk = nullptr;
    // The chunks' first bytes in address order, for Holds.
    std::vector<uintptr_t> FChunkStarts;
    size_t FNextChunkSize = 0;
    size_t FReserved = 0;
    bool FFillsAligned = false;
};

// The allocator std::allocate_shared stores in each node's control block while an arena still fills its
// first, small chunks. Each allocation holds the arena and its deallocation lets go, so copies of the
// allocator need not count: a node costs two reference counts on the arena instead of one per copy that
// the library makes.
template <typename T> class TNodeArenaAllocator {
public:
    using value_type = T;

    explicit TNodeArenaAllocator(TNodeArena* arena) noexcept : FArena(arena) {}
    template <typename U> TNodeArenaAllocator(const TNodeArenaAllocator<U>& other) noexcept : FArena(other.Arena()) {}

    T* allocate(size_t count) {
        T* memory = static_cast<T*>(FArena->Allocate(count * sizeof(T), alignof(T)));
        FArena->AddRef();
        return memory;
    }
    // The memory itself comes back with the whole arena.
    void deallocate(T*, size_t) noexcept { FArena->Release(); }

    TNodeArena* Arena() const noexcept { return FArena; }
    template <typename U> bool operator==(const TNodeArenaAllocator<U>& other) const noexcept {
        return FArena == other.Arena();
    }

private:
    TNodeArena* FArena;
};

// The allocator for nodes made once the open arena fills aligned chunks. It holds nothing, so the control
// block stores nothing for it: allocation draws from the open arena, and deallocation finds the arena from
// the chunk the memory lies in.
template <typename T> class TAlignedNodeArenaAllocator {
public:
    using value_type = T;

    TAlignedNodeArenaAllocator() noexcept = default;
    template <typename U> TAlignedNodeArenaAllocator(const TAlignedNodeArenaAllocator<U>&) noexcept {}

    T* allocate(size_t count);
    void deallocate(T* memory, size_t) noexcept { TNodeArena::OfAlignedPiece(memory)->Release(); }

    template <typename U> bool operator==(const TAlignedNodeArenaAllocator<U>&) const noexcept { return true; }
};

// While a scope is open on a thread, MakeNode draws from its arena; scopes nest.
class TNodeArenaScope {
public:
    explicit TNodeArenaScope(TNodeArena* arena) noexcept : FPrevious(Current()) { Current() = arena; }
    ~TNodeArenaScope() { Current() = FPrevious; }
    TNodeArenaScope(const TNodeArenaScope&) = delete;
    TNodeArenaScope& operator=(const TNodeArenaScope&) = delete;

    static TNodeArena*& Current() noexcept {
        thread_local TNodeArena* current = nullptr;
        return current;
    }

private:
    TNodeArena* FPrevious;
};

template <typename T> T* TAlignedNodeArenaAllocator<T>::allocate(size_t count) {
    // A node with its control block is a small piece, so it lands in the aligned chunk being filled or in
    // the next one.
    static_assert(sizeof(T) <= TNodeArena::SmallPieceBytes);
    TNodeArena* arena = TNodeArenaScope::Current();
    T* memory = static_cast<T*>(arena->Allocate(count * sizeof(T), alignof(T)));
    arena->AddRef();
    return memory;
}

// A node from the open arena, or from the heap when none is open.
template <typename T, typename... Args> std::shared_ptr<T> MakeNode(Args&&... args) {
    if (TNodeArena* arena = TNodeArenaScope::Current()) {
        if (arena->FillsAlignedChunks())
            return std::allocate_shared<T>(TAlignedNodeArenaAllocator<T>(), std::forward<Args>(args)...);
        return std::allocate_shared<T>(TNodeArenaAllocator<T>(arena), std::forward<Args>(args)...);
    }
    return std::make_shared<T>(std::forward<Args>(args)...);
}

} // namespace Lumora
