#include "lumora/core/ast/node_arena.h"

#include <algorithm>
#include <new>

namespace Lumora {

namespace {

// Small documents stay small. Chunks stay below the allocator's usual threshold for mapping pages of
// their own, so that they can reuse the heap memory the parse frees while the tree grows.
constexpr size_t FirstChunkSize = 8 * 1024;
constexpr size_t LargestChunkSize = 64 * 1024 - 64;
constexpr size_t ChunkHeaderSize = alignof(std::max_align_t) > sizeof(void*) ? alignof(std::max_align_t)
                                                                             : sizeof(void*);

} // namespace

TNodeArena::~TNodeArena() {
    while (FLastChunk) {
        TChunk* previous = FLastChunk->Previous;
        ::operator delete(static_cast<void*>(FLastChunk));
        FLastChunk = previous;
    }
}

void* TNodeArena::AllocateSlow(size_t size, size_t alignment) {
    const size_t chunkSize =
        std::max(FNextChunkSize == 0 ? FirstChunkSize : FNextChunkSize, size + alignment + ChunkHeaderSize);
    FNextChunkSize = std::min(std::max(FNextChunkSize, FirstChunkSize) * 2, LargestChunkSize);
    auto* chunk = static_cast<TChunk*>(::operator new(chunkSize));
    chunk->Previous = FLastChunk;
    FLastChunk = chunk;
    FReserved += chunkSize;
    FCursor = reinterpret_cast<std::byte*>(chunk) + ChunkHeaderSize;
    FEnd = reinterpret_cast<std::byte*>(chunk) + chunkSize;
    return Allocate(size, alignment);
}

} // namespace Lumora
