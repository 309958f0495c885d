#include "lumora/core/ast/node_arena.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace Lumora {

namespace {

// Small documents stay small; chunks grow to the cache's size.
constexpr size_t FirstChunkSize = 8 * 1024;
constexpr size_t LargestChunkSize = TMemoryChunkCache::ChunkBytes;
constexpr size_t ChunkHeaderSize = 2 * sizeof(void*) > alignof(std::max_align_t) ? 2 * sizeof(void*)
                                                                                 : alignof(std::max_align_t);

struct TChunkStore {
    std::mutex Lock;
    std::vector<void*> Chunks;
};

// Never destroyed: arenas may be released by objects that outlive the function-local statics.
TChunkStore& Store() {
    static TChunkStore* store = new TChunkStore();
    return *store;
}

} // namespace

void* TMemoryChunkCache::Take() {
    TChunkStore& store = Store();
    {
        const std::lock_guard<std::mutex> guard(store.Lock);
        if (!store.Chunks.empty()) {
            void* chunk = store.Chunks.back();
            store.Chunks.pop_back();
            return chunk;
        }
    }
    return ::operator new(ChunkBytes);
}

void TMemoryChunkCache::Give(void* chunk) noexcept {
    if (!chunk)
        return;
    TChunkStore& store = Store();
    {
        const std::lock_guard<std::mutex> guard(store.Lock);
        if (store.Chunks.size() < CachedBytes / ChunkBytes) {
            try {
                store.Chunks.push_back(chunk);
                return;
            } catch (...) {
                // No room to remember it: it goes back to the heap below.
            }
        }
    }
    ::operator delete(chunk);
}

size_t TMemoryChunkCache::CachedChunks() {
    TChunkStore& store = Store();
    const std::lock_guard<std::mutex> guard(store.Lock);
    return store.Chunks.size();
}

TNodeArena::~TNodeArena() {
    while (FLastChunk) {
        TChunk* previous = FLastChunk->Previous;
        if (FLastChunk->Size == TMemoryChunkCache::ChunkBytes)
            TMemoryChunkCache::Give(FLastChunk);
        else
            ::operator delete(static_cast<void*>(FLastChunk));
        FLastChunk = previous;
    }
}

bool TNodeArena::Holds(const void* memory) const noexcept {
    const auto address = reinterpret_cast<uintptr_t>(memory);
    // Mostly asked about a node just made, in the chunk being filled.
    if (FLastChunk && address >= reinterpret_cast<uintptr_t>(FLastChunk) && address < reinterpret_cast<uintptr_t>(FEnd))
        return true;
    auto after = std::upper_bound(FChunkStarts.begin(), FChunkStarts.end(), address);
    if (after == FChunkStarts.begin())
        return false;
    const uintptr_t start = *(after - 1);
    return address < start + reinterpret_cast<const TChunk*>(start)->Size;
}

void* TNodeArena::AllocateSlow(size_t size, size_t alignment) {
    const size_t chunkSize =
        std::max(FNextChunkSize == 0 ? FirstChunkSize : FNextChunkSize, size + alignment + ChunkHeaderSize);
    FNextChunkSize = std::min(std::max(FNextChunkSize, FirstChunkSize) * 2, LargestChunkSize);
    FChunkStarts.reserve(FChunkStarts.size() + 1);
    auto* chunk = static_cast<TChunk*>(chunkSize == TMemoryChunkCache::ChunkBytes ? TMemoryChunkCache::Take()
                                                                                  : ::operator new(chunkSize));
    chunk->Previous = FLastChunk;
    chunk->Size = chunkSize;
    FLastChunk = chunk;
    const auto start = reinterpret_cast<uintptr_t>(chunk);
    FChunkStarts.insert(std::upper_bound(FChunkStarts.begin(), FChunkStarts.end(), start), start);
    FReserved += chunkSize;
    FCursor = reinterpret_cast<std::byte*>(chunk) + ChunkHeaderSize;
    FEnd = reinterpret_cast<std::byte*>(chunk) + chunkSize;
    return Allocate(size, alignment);
}

} // namespace Lumora
