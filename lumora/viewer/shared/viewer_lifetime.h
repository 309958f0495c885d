#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Lumora {

// Whether the owner of queued work still lives. Shared between the owner and every closure or task that
// may outlive it; read from any thread.
class IMarkdownViewerLifetime {
public:
    virtual ~IMarkdownViewerLifetime() = default;
    virtual bool IsAlive() const = 0;
    virtual void Shutdown() = 0;
};
using IMarkdownViewerLifetimePtr = std::shared_ptr<IMarkdownViewerLifetime>;

class TMarkdownViewerLifetime final : public IMarkdownViewerLifetime {
public:
    static IMarkdownViewerLifetimePtr Create() { return std::make_shared<TMarkdownViewerLifetime>(); }

    bool IsAlive() const override { return FState.load(std::memory_order_acquire) == 0; }
    void Shutdown() override { FState.store(1, std::memory_order_release); }

private:
    // 0 alive, 1 shut down.
    std::atomic<int64_t> FState{0};
};

} // namespace Lumora
