/*
 * Turns presses and releases into click counts and click kinds. The counter compares a press with
 * the press before it, while the gesture compares a release with the press that began it.
 */
#include "lumora/viewer/input/click_gestures.h"

#include <cmath>

namespace Lumora {

int TMarkdownClickCounter::RegisterPress(int64_t timeMilliseconds, float x, float y, bool isDoubleClick,
                                         uint32_t intervalMilliseconds, float tolerance) {
    int count;
    // Only a remembered 2 leads to 3, so a fourth quick press counts as 1 or 2 again, by the
    // platform's flag.
    if (FLastCount == 2 && timeMilliseconds - FLastTime <= int64_t(intervalMilliseconds) &&
        std::fabs(x - FLastX) <= tolerance && std::fabs(y - FLastY) <= tolerance)
        count = 3;
    else
        count = isDoubleClick ? 2 : 1;
    FLastCount = count;
    FLastTime = timeMilliseconds;
    FLastX = x;
    FLastY = y;
    return count;
}

void TMarkdownClickGesture::PressInText(float x, float y, int clickCount) {
    FInText = true;
    FClickCount = clickCount;
    FPressX = x;
    FPressY = y;
}

void TMarkdownClickGesture::PressElsewhere() {
    FInText = false;
}

TMarkdownClickKind TMarkdownClickGesture::Release(float x, float y, float dragThreshold) {
    const bool wasInText = FInText;
    // Cleared at each release, so another release without a new press answers None.
    FInText = false;
    if (!wasInText || std::fabs(x - FPressX) > dragThreshold || std::fabs(y - FPressY) > dragThreshold)
        return TMarkdownClickKind::None;
    return FClickCount == 2 ? TMarkdownClickKind::DoubleClick : TMarkdownClickKind::Click;
}

} // namespace Lumora
