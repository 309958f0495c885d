#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace Lumora {

// U* converts to T*: a pointer to a node converts to one to its base interfaces, as a raw pointer would.
template <typename U, typename T>
concept PointerConvertibleTo = std::is_convertible_v<U*, T*>;

// Holds a document-tree node through the node's own reference count, so that the node lives exactly as long
// as the last pointer to it. A tree has a node for every few bytes of its source: a count inside the node
// costs no control block of its own, and the pointer is one word. Used like std::shared_ptr; T is a node
// interface or class, which answers AddReference and ReleaseReference.
template <typename T> class TNodePtr {
public:
    using element_type = T;

    constexpr TNodePtr() noexcept = default;
    constexpr TNodePtr(std::nullptr_t) noexcept {}
    // Takes a reference of its own on node, which may be null.
    explicit TNodePtr(T* node) noexcept : FNode(node) { Hold(); }
    TNodePtr(const TNodePtr& other) noexcept : FNode(other.FNode) { Hold(); }
    TNodePtr(TNodePtr&& other) noexcept : FNode(std::exchange(other.FNode, nullptr)) {}
    template <PointerConvertibleTo<T> U> TNodePtr(const TNodePtr<U>& other) noexcept : FNode(other.get()) { Hold(); }
    template <PointerConvertibleTo<T> U> TNodePtr(TNodePtr<U>&& other) noexcept : FNode(other.FNode) {
        other.FNode = nullptr;
    }
    ~TNodePtr() { Drop(); }

    TNodePtr& operator=(const TNodePtr& other) noexcept {
        TNodePtr(other).swap(*this);
        return *this;
    }
    TNodePtr& operator=(TNodePtr&& other) noexcept {
        TNodePtr(std::move(other)).swap(*this);
        return *this;
    }
    template <PointerConvertibleTo<T> U> TNodePtr& operator=(const TNodePtr<U>& other) noexcept {
        TNodePtr(other).swap(*this);
        return *this;
    }
    template <PointerConvertibleTo<T> U> TNodePtr& operator=(TNodePtr<U>&& other) noexcept {
        TNodePtr(std::move(other)).swap(*this);
        return *this;
    }
    TNodePtr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    // Takes over a reference the caller holds on node, without taking one of its own.
    static TNodePtr Adopt(T* node) noexcept {
        TNodePtr adopted;
        adopted.FNode = node;
        return adopted;
    }
    // Hands the pointer's reference to the caller, who lets it go, and leaves the pointer null.
    T* Detach() noexcept { return std::exchange(FNode, nullptr); }

    void reset() noexcept { TNodePtr().swap(*this); }
    void swap(TNodePtr& other) noexcept { std::swap(FNode, other.FNode); }

    T* get() const noexcept { return FNode; }
    T& operator*() const noexcept { return *FNode; }
    T* operator->() const noexcept { return FNode; }
    explicit operator bool() const noexcept { return FNode != nullptr; }
    // The node's references in all, 0 for a null pointer.
    long use_count() const noexcept { return FNode ? static_cast<long>(FNode->ReferenceCount()) : 0; }

private:
    template <typename U> friend class TNodePtr;

    void Hold() const noexcept {
        if (FNode)
            FNode->AddReference();
    }
    void Drop() noexcept {
        if (FNode)
            std::exchange(FNode, nullptr)->ReleaseReference();
    }

    T* FNode = nullptr;
};

template <typename T, typename U> bool operator==(const TNodePtr<T>& a, const TNodePtr<U>& b) noexcept {
    return a.get() == b.get();
}
template <typename T> bool operator==(const TNodePtr<T>& a, std::nullptr_t) noexcept {
    return !a;
}
template <typename T, typename U>
std::strong_ordering operator<=>(const TNodePtr<T>& a, const TNodePtr<U>& b) noexcept {
    return std::compare_three_way()(a.get(), b.get());
}

// "Does this node provide that view": null when it does not.
template <typename T, typename U> TNodePtr<T> dynamic_pointer_cast(const TNodePtr<U>& node) noexcept {
    return TNodePtr<T>(dynamic_cast<T*>(node.get()));
}
template <typename T, typename U> TNodePtr<T> static_pointer_cast(const TNodePtr<U>& node) noexcept {
    return TNodePtr<T>(static_cast<T*>(node.get()));
}

} // namespace Lumora

template <typename T> struct std::hash<Lumora::TNodePtr<T>> {
    size_t operator()(const Lumora::TNodePtr<T>& node) const noexcept { return std::hash<T*>()(node.get()); }
};
