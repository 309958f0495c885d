#pragma once

#include <cstdint>

namespace Lumora {

// Decides whether a size or zoom change re-lays out at once or after the user pauses. Times are passed in
// (milliseconds from any monotonic clock) so that the caller owns the clock and the timer.
class TMarkdownResizePacer {
public:
    // A layout at most this slow keeps resizing live.
    static constexpr int64_t LiveLayoutMilliseconds = 40;
    // Quiet time after the last change before a deferred re-layout runs.
    static constexpr int64_t SettleMilliseconds = 150;

    // Called on every change. True: re-lay out now (any deferred re-layout is dropped). False: wait for
    // TryFlush. Either way the change is remembered as the latest.
    bool TryReflowNow(int64_t nowMilliseconds, int64_t lastLayoutMilliseconds);
    // Called from the caller's timer. True once the deferred re-layout is due: the pacer is waiting, the
    // changes have settled and the pointer button is up (a window edge is still being dragged otherwise).
    bool TryFlush(int64_t nowMilliseconds, bool isPointerHeld);
    bool IsWaiting() const { return FWaiting; }

private:
    bool FWaiting = false;
    int64_t FLastChange = 0;
};

} // namespace Lumora
