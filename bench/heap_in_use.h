// Heap the process holds at a moment, for the benchmarks that count what a structure keeps alive.
#pragma once

#include "lumora/core/ast/node_arena.h"

#include <cstdint>
#include <malloc.h>

namespace Lumora::Bench {

// Everything the heap has handed out and not taken back, small blocks and mapped ones alike. Chunks in
// the parser's cache are handed out but held by no tree: they are left out.
inline int64_t HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd) -
           static_cast<int64_t>(TMemoryChunkCache::CachedChunks() * TMemoryChunkCache::ChunkBytes);
}

} // namespace Lumora::Bench
