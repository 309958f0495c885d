#include "lumora/core/ast/node_arena.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <new>
#include <vector>

namespace Lumora {

namespace {

// Small documents stay small: the first chunks come from the heap and grow to the cache's size.
constexpr size_t FirstChunkSize = 8 * 1024;
static_assert(std::has_single_bit(FirstChunkSize) && std::has_single_bit(TMemoryChunkCache::ChunkBytes));
constexpr size_t ChunkHeaderSize = 32;
constexpr size_t ChunksPerBlock = TMemoryChunkCache::BlockBytes / TMemoryChunkCache::ChunkBytes;
static_assert(ChunksPerBlock * TMemoryChunkCache::ChunkBytes == TMemoryChunkCache::BlockBytes);

struct TBlock {
    uintptr_t Start;
    size_t Chunks;
    size_t FreeChunks;
};

struct TChunkStore {
    std::mutex Lock;
    // The free chunks, of blocks partly in use or wholly free.
    std::vector<void*> Chunks;
    // The blocks in address order.
    std::vector<TBlock> Blocks;
    size_t BlockChunks = 0;

    TBlock& BlockOf(void* chunk) {
        const auto address = reinterpret_cast<uintptr_t>(chunk);
        auto after = std::upper_bound(Blocks.begin(), Blocks.end(), address,
                                      [](uintptr_t value, const TBlock& block) { return value < block.Start; });
        return *(after - 1);
    }
};

// Never destroyed: arenas may be released by objects that outlive the function-local statics.
TChunkStore& Store() {
    static TChunkStore* store = new TChunkStore();
    return *store;
}

} // namespace

void* TMemoryChunkCache::Take() {
    TChunkStore& store = Store();
    const std::lock_guard<std::mutex> guard(store.Lock);
    if (store.Chunks.empty()) {
        // Blocks double from one chunk, so that a small parse holds no more than it did before; it is the
        // large ones that the larger blocks spare the alignment's padding.
        const size_t chunks = std::min(size_t{1} << std::min(store.Blocks.size(), size_t{16}), ChunksPerBlock);
        // Room first, so that a failure leaves the store as it was, and so that Give never needs more.
        store.Chunks.reserve(store.BlockChunks + chunks);
        store.Blocks.reserve(store.Blocks.size() + 1);
        const size_t bytes = ChunkBytes * chunks;
        auto* block = static_cast<std::byte*>(::operator new(bytes, std::align_val_t(ChunkBytes)));
        const TBlock added{reinterpret_cast<uintptr_t>(block), chunks, chunks};
        store.Blocks.insert(std::upper_bound(store.Blocks.begin(), store.Blocks.end(), added,
                                             [](const TBlock& a, const TBlock& b) { return a.Start < b.Start; }),
                            added);
        store.BlockChunks += chunks;
        // Handed out from the block's start, as the heap would.
        for (size_t i = chunks; i-- > 0;)
            store.Chunks.push_back(block + i * ChunkBytes);
    }
    void* chunk = store.Chunks.back();
    store.Chunks.pop_back();
    --store.BlockOf(chunk).FreeChunks;
    return chunk;
}

void TMemoryChunkCache::Give(void* chunk) noexcept {
    if (!chunk)
        return;
    TChunkStore& store = Store();
    const std::lock_guard<std::mutex> guard(store.Lock);
    // Within the room Take made for every chunk of every block.
    store.Chunks.push_back(chunk);
    TBlock& block = store.BlockOf(chunk);
    if (++block.FreeChunks < block.Chunks || store.Chunks.size() * ChunkBytes <= CachedBytes)
        return;
    const uintptr_t start = block.Start;
    const size_t bytes = block.Chunks * ChunkBytes;
    std::erase_if(store.Chunks, [start, bytes](void* free) {
        const auto address = reinterpret_cast<uintptr_t>(free);
        return address >= start && address < start + bytes;
    });
    store.BlockChunks -= block.Chunks;
    store.Blocks.erase(store.Blocks.begin() + (&block - store.Blocks.data()));
    ::operator delete(reinterpret_cast<void*>(start), std::align_val_t(ChunkBytes));
}

size_t TMemoryChunkCache::CachedChunks() {
    TChunkStore& store = Store();
    const std::lock_guard<std::mutex> guard(store.Lock);
    return store.Chunks.size();
}

void TNodeArena::OpenScope() noexcept {
    if (FOpenScopes++ == 0)
        FReferences.fetch_add(ScopeBias, std::memory_order_relaxed);
}

void TNodeArena::CloseScope() noexcept {
    if (--FOpenScopes > 0)
        return;
    const int64_t change = FScopeReferences - ScopeBias;
    FScopeReferences = 0;
    if (FReferences.fetch_add(change, std::memory_order_acq_rel) + change == 0)
        delete this;
}

bool TNodeArena::KeepBuffer(const QString& text) {
    QTypedArrayData<char16_t>* buffer = text.data_ptr().d;
    if (!buffer || (FKeptBuffer && FKeptBuffer != buffer))
        return false;
    if (!FKeptBuffer) {
        buffer->ref();
        FKeptBuffer = buffer;
    }
    return true;
}

TNodeArena::~TNodeArena() {
    if (FKeptBuffer) {
        // Let go as the QString that held it would.
        auto* buffer = static_cast<QTypedArrayData<char16_t>*>(const_cast<void*>(FKeptBuffer));
        const QString::DataPointer released(buffer, nullptr, 0);
        FKeptBuffer = nullptr;
    }
    while (FLastChunk) {
        TChunk* previous = FLastChunk->Previous;
        if (FLastChunk->FromCache)
            TMemoryChunkCache::Give(FLastChunk);
        else if (FLastChunk->Bits != 0)
            ::operator delete(static_cast<void*>(FLastChunk), std::align_val_t(size_t{1} << FLastChunk->Bits));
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
    static_assert(sizeof(TChunk) <= ChunkHeaderSize && ChunkHeaderSize % alignof(std::max_align_t) == 0);
    const size_t chunkSize = FNextChunkSize == 0 ? FirstChunkSize : FNextChunkSize;
    const size_t needed = size + alignment + ChunkHeaderSize;
    // A piece too large for the next chunk gets one of its own, and the chunk being filled stays so.
    const bool ownChunk = needed > chunkSize;
    const bool fromCache = !ownChunk && chunkSize == TMemoryChunkCache::ChunkBytes;
    FChunkStarts.reserve(FChunkStarts.size() + 1);
    // A chunk filled in turn lies at a multiple of its size, so that its nodes find it from their address.
    TChunk* chunk;
    if (fromCache)
        chunk = static_cast<TChunk*>(TMemoryChunkCache::Take());
    else if (ownChunk)
        chunk = static_cast<TChunk*>(::operator new(needed));
    else
        chunk = static_cast<TChunk*>(::operator new(chunkSize, std::align_val_t(chunkSize)));
    chunk->Arena = this;
    chunk->Size = ownChunk ? needed : chunkSize;
    chunk->Bits = ownChunk ? 0 : static_cast<uint8_t>(std::countr_zero(chunkSize));
    chunk->FromCache = fromCache;
    if (ownChunk && FLastChunk) {
        // Behind the chunk being filled, which stays first for Holds.
        chunk->Previous = FLastChunk->Previous;
        FLastChunk->Previous = chunk;
    } else {
        chunk->Previous = FLastChunk;
        FLastChunk = chunk;
    }
    const auto start = reinterpret_cast<uintptr_t>(chunk);
    FChunkStarts.insert(std::upper_bound(FChunkStarts.begin(), FChunkStarts.end(), start), start);
    FReserved += chunk->Size;
    auto* first = reinterpret_cast<std::byte*>(chunk) + ChunkHeaderSize;
    if (ownChunk) {
        const uintptr_t aligned =
            (reinterpret_cast<uintptr_t>(first) + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
        return reinterpret_cast<void*>(aligned);
    }
    FNextChunkSize = std::min(chunkSize * 2, TMemoryChunkCache::ChunkBytes);
    FChunkBits = chunk->Bits;
    FCursor = first;
    FEnd = reinterpret_cast<std::byte*>(chunk) + chunkSize;
    return Allocate(size, alignment);
}

} // namespace Lumora
