#include "lumora/core/parser/staging_block.h"

#include "lumora/core/ast/node_arena.h"

#include <cstddef>
#include <new>

namespace Lumora {

namespace {

constexpr size_t SlabBytes = TMemoryChunkCache::ChunkBytes;
constexpr size_t HeaderBytes = alignof(std::max_align_t);

} // namespace

struct TStagingBlockPool::TSlab {
    TStagingBlockPool* Pool;
    size_t Live;
    size_t Used;
};

TStagingBlockPool::~TStagingBlockPool() {
    // Every block is gone by now; a slab that still had one would rather leak than be freed under it.
    if (FCurrent && FCurrent->Live == 0)
        TMemoryChunkCache::Give(FCurrent);
}

void* TStagingBlockPool::Allocate(size_t size) {
    const size_t need = (size + HeaderBytes + HeaderBytes - 1) / HeaderBytes * HeaderBytes;
    const size_t start = (sizeof(TSlab) + HeaderBytes - 1) / HeaderBytes * HeaderBytes;
    if (need + start > SlabBytes)
        throw std::bad_alloc();
    if (!FCurrent || FCurrent->Used + need > SlabBytes) {
        if (FCurrent && FCurrent->Live == 0) {
            FCurrent->Used = start;
        } else {
            // The full slab is freed by its last block.
            auto* slab = static_cast<TSlab*>(TMemoryChunkCache::Take());
            *slab = {this, 0, start};
            if (FCurrent)
                FCurrent->Pool = nullptr;
            FCurrent = slab;
        }
    }
    std::byte* at = reinterpret_cast<std::byte*>(FCurrent) + FCurrent->Used;
    FCurrent->Used += need;
    ++FCurrent->Live;
    *reinterpret_cast<TSlab**>(at) = FCurrent;
    return at + HeaderBytes;
}

void* TStagingBlockPool::AllocateAlone(size_t size) {
    auto* at = static_cast<std::byte*>(::operator new(size + HeaderBytes));
    *reinterpret_cast<TSlab**>(at) = nullptr;
    return at + HeaderBytes;
}

void TStagingBlockPool::Release(void* block) noexcept {
    if (!block)
        return;
    std::byte* header = static_cast<std::byte*>(block) - HeaderBytes;
    TSlab* slab = *reinterpret_cast<TSlab**>(header);
    if (!slab) {
        ::operator delete(static_cast<void*>(header));
        return;
    }
    if (--slab->Live > 0)
        return;
    // The slab being filled is kept for the blocks to come; a full one goes back at once.
    if (slab->Pool && slab->Pool->FCurrent == slab)
        return;
    TMemoryChunkCache::Give(slab);
}

// Staging trees can be as deep as the input is long; free them with an explicit stack.
TStagingBlock::~TStagingBlock() {
    std::vector<std::unique_ptr<TStagingBlock>> stack;
    for (auto it = Children.rbegin(); it != Children.rend(); ++it)
        stack.push_back(std::move(*it));
    Children.clear();
    while (!stack.empty()) {
        std::unique_ptr<TStagingBlock> block = std::move(stack.back());
        stack.pop_back();
        for (auto it = block->Children.rbegin(); it != block->Children.rend(); ++it)
            stack.push_back(std::move(*it));
        block->Children.clear();
    }
}

} // namespace Lumora
