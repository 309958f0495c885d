#pragma once

#include <functional>

namespace Vesk {

// Marks a window busy for a scope (its actions refused, closing and drops ignored), optionally with the
// hourglass; the window hears of each change to update its actions. Both end also when the work fails, and
// the busy flag goes back to what it was, so that scopes nest.
class TVeskBusyGuard {
public:
    TVeskBusyGuard(bool& busy, std::function<void()> changed, bool hourglass = false);
    ~TVeskBusyGuard();
    TVeskBusyGuard(const TVeskBusyGuard&) = delete;
    TVeskBusyGuard& operator=(const TVeskBusyGuard&) = delete;

private:
    bool& FBusy;
    bool FWasBusy;
    std::function<void()> FChanged;
    bool FHourglass;
};

} // namespace Vesk
