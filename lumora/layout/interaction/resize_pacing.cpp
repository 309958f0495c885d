/*
 * Compares caller-supplied times to choose between immediate and deferred layout.
 */
#include "lumora/layout/interaction/resize_pacing.h"

namespace Lumora {

bool TMarkdownResizePacer::TryReflowNow(int64_t nowMilliseconds, int64_t lastLayoutMilliseconds) {
    FLastChange = nowMilliseconds;
    // A last layout of 40 ms still reflows at once; 41 ms starts waiting.
    FWaiting = lastLayoutMilliseconds > LiveLayoutMilliseconds;
    return !FWaiting;
}

bool TMarkdownResizePacer::TryFlush(int64_t nowMilliseconds, bool isPointerHeld) {
    if (!FWaiting || isPointerHeld || nowMilliseconds - FLastChange < SettleMilliseconds)
        return false;
    FWaiting = false;
    return true;
}

} // namespace Lumora
