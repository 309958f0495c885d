/*
 * Keeps one process-wide button source behind a mutex and asks it afresh on each query.
 */
#include "lumora/layout/interaction/pointer_state.h"

#include <mutex>
#include <utility>

namespace Lumora {

namespace {

struct TPointerSourceRegistry {
    std::mutex Lock;
    TPointerButtonsSource Source;
};

TPointerSourceRegistry& Registry() {
    // Built on first use, so a source can be installed even during static initialization.
    static TPointerSourceRegistry registry;
    return registry;
}

} // namespace

void SetPointerButtonsSource(TPointerButtonsSource source) {
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    registry.Source = std::move(source);
}

bool IsPrimaryButtonHeld(const TPointerButtons& buttons) {
    return buttons.Swapped ? buttons.RightDown : buttons.LeftDown;
}

bool IsPrimaryButtonDown() {
    TPointerButtonsSource source;
    {
        auto& registry = Registry();
        std::lock_guard guard(registry.Lock);
        // The copy keeps the callable alive for the call below even if another thread replaces the
        // registered one meanwhile.
        source = registry.Source;
    }
    // Called outside the lock so that a source may itself install another one.
    return source && IsPrimaryButtonHeld(source());
}

} // namespace Lumora
