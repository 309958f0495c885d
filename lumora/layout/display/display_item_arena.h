#pragma once

#include "lumora/layout/display/display_list.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Lumora {

// The item classes in the order of their kinds.
using TDisplayItemClasses = std::tuple<TDisplayTextRun, TDisplayRectangle, TDisplayLine, TDisplayImage,
                                       TDisplayCheckbox, TDisplayWedge, TDisplayPolygon, TDisplayDisclosure>;
static_assert(std::tuple_size_v<TDisplayItemClasses> == DisplayItemKindCount);

// Memory for the items of one layout, handed out by bumping a pointer through large chunks. Every item made
// here shares the arena's one reference count instead of a control block and a heap block of its own: an
// item kept after its list is released keeps the whole arena, and so every item of it, valid. The items
// are destroyed with the arena. Making items is for the one thread that lays out; references may be taken
// and dropped on any thread.
class TDisplayItemArena {
public:
    TDisplayItemArena() = default;
    ~TDisplayItemArena();
    TDisplayItemArena(const TDisplayItemArena&) = delete;
    TDisplayItemArena& operator=(const TDisplayItemArena&) = delete;

    // An item of one of the display item classes, held through owner.
    template <typename T, typename... Args>
    static std::shared_ptr<T> Make(const std::shared_ptr<TDisplayItemArena>& owner, Args&&... args) {
        static_assert(alignof(T) <= Alignment);
        static_assert(Bytes<T>() == BytesOf(KindOf<T>()));
        TDisplayItemArena& arena = *owner;
        void* memory = arena.Allocate(Bytes<T>());
        T* item;
        try {
            item = new (memory) T(std::forward<Args>(args)...);
        } catch (...) {
            // The block was the last one handed out: taken back, the chunk holds whole items only.
            arena.FCursor = static_cast<std::byte*>(memory);
            throw;
        }
        // The walk that destroys the items finds each by the kind at the start of its block.
        if (static_cast<const IDisplayItem*>(item) != memory || item->GetKind() != KindOf<T>())
            std::terminate();
        return std::shared_ptr<T>(owner, item);
    }

    // True when item was made by the arena owner holds.
    static bool Holds(const std::shared_ptr<TDisplayItemArena>& owner, const IDisplayItemPtr& item) {
        return owner && !owner.owner_before(item) && !item.owner_before(owner);
    }

    // Bytes taken from the heap so far, for tests and benchmarks.
    size_t ReservedBytes() const { return FReserved; }

private:
    static constexpr size_t Alignment = alignof(void*);

    struct TChunk {
        TChunk* Previous;
        std::byte* Used;
        size_t Size;
    };
    static constexpr size_t HeaderBytes() { return (sizeof(TChunk) + Alignment - 1) & ~(Alignment - 1); }

    template <typename T, size_t Index = 0> static constexpr TDisplayItemKind KindOf() {
        if constexpr (std::is_same_v<T, std::tuple_element_t<Index, TDisplayItemClasses>>)
            return static_cast<TDisplayItemKind>(Index);
        else
            return KindOf<T, Index + 1>();
    }
    template <typename T> static constexpr size_t Bytes() { return (sizeof(T) + Alignment - 1) & ~(Alignment - 1); }
    template <size_t... Index> static constexpr size_t BytesOf(TDisplayItemKind kind, std::index_sequence<Index...>) {
        constexpr size_t bytes[] = {Bytes<std::tuple_element_t<Index, TDisplayItemClasses>>()...};
        return bytes[static_cast<size_t>(kind)];
    }
    static constexpr size_t BytesOf(TDisplayItemKind kind) {
        return BytesOf(kind, std::make_index_sequence<DisplayItemKindCount>());
    }

    void* Allocate(size_t bytes) {
        if (static_cast<size_t>(FEnd - FCursor) < bytes)
            NewChunk(bytes);
        void* memory = FCursor;
        FCursor += bytes;
        return memory;
    }
    void NewChunk(size_t bytes);
    static void DestroyItems(std::byte* from, std::byte* to) noexcept;

    std::byte* FCursor = nullptr;
    std::byte* FEnd = nullptr;
    TChunk* FLastChunk = nullptr;
    size_t FNextChunkSize = 0;
    size_t FReserved = 0;
};

using TDisplayItemArenaPtr = std::shared_ptr<TDisplayItemArena>;

// While a scope is open on a thread, MakeDisplayItem draws from its arena; scopes nest.
class TDisplayItemArenaScope {
public:
    explicit TDisplayItemArenaScope(TDisplayItemArenaPtr arena) noexcept
        : FArena(std::move(arena)), FPrevious(Current()) {
        Current() = &FArena;
    }
    ~TDisplayItemArenaScope() { Current() = FPrevious; }
    TDisplayItemArenaScope(const TDisplayItemArenaScope&) = delete;
    TDisplayItemArenaScope& operator=(const TDisplayItemArenaScope&) = delete;

    // The arena of the innermost open scope, or nullptr.
    static const TDisplayItemArenaPtr* Open() noexcept { return Current(); }

private:
    static const TDisplayItemArenaPtr*& Current() noexcept {
        thread_local const TDisplayItemArenaPtr* current = nullptr;
        return current;
    }

    TDisplayItemArenaPtr FArena;
    const TDisplayItemArenaPtr* FPrevious;
};

// For the layout making a list: an item the open arena made is held by nobody but that layout yet, so it
// changes in place; any other item is replaced by a changed copy. RejoinRun takes a text run; ShiftItem
// leaves an item that cannot move as it is.
void RejoinRun(IDisplayItemPtr& run, TDisplayTextJoin join, int indentLevel);
void ShiftItem(IDisplayItemPtr& item, float deltaX, float deltaY);

// An item from the open arena, or from the heap when none is open.
template <typename T, typename... Args> std::shared_ptr<T> MakeDisplayItem(Args&&... args) {
    if (const TDisplayItemArenaPtr* arena = TDisplayItemArenaScope::Open())
        return TDisplayItemArena::Make<T>(*arena, std::forward<Args>(args)...);
    return std::make_shared<T>(std::forward<Args>(args)...);
}

} // namespace Lumora
