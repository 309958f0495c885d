/*
 * Works out how far a view moves during auto-scroll from the pointer's distance to the origin and
 * the time passed. Start enters Pressed; leaving the dead zone makes it Holding, and Release then
 * ends a hold or turns an unmoved press into Toggled. Step measures from the time mark that Start
 * or the last Step left.
 */
#include "lumora/viewer/input/auto_scroll.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

// At distance 48, a is 4 and the speed 4 * 2 - 1 = 7. At 12 the curve gives 1 - 1 = 0, so motion
// starts without a jump at the edge.
float AutoScrollSpeed(float distance) {
    const float a = distance / AutoScrollDeadZone;
    if (a > 1)
        return a * std::sqrt(a) - 1;
    if (a < -1)
        return a * std::sqrt(-a) + 1;
    return 0;
}

void TMarkdownAutoScroll::Start(float originX, float originY, float scale, int64_t timeMilliseconds) {
    FState = TMarkdownAutoScrollState::Pressed;
    FOriginX = originX;
    FOriginY = originY;
    FScale = std::max(1.0f, scale);
    FLastTime = timeMilliseconds;
}

void TMarkdownAutoScroll::PointerMoved(float x, float y) {
    if (FState != TMarkdownAutoScrollState::Pressed)
        return;
    if (std::fabs((y - FOriginY) / FScale) > AutoScrollDeadZone ||
        std::fabs((x - FOriginX) / FScale) > AutoScrollDeadZone)
        FState = TMarkdownAutoScrollState::Holding;
}

bool TMarkdownAutoScroll::Release() {
    switch (FState) {
    case TMarkdownAutoScrollState::Pressed:
        // A click without moving: scrolling goes on until the next click.
        FState = TMarkdownAutoScrollState::Toggled;
        break;
    case TMarkdownAutoScrollState::Holding:
        FState = TMarkdownAutoScrollState::Idle;
        break;
    case TMarkdownAutoScrollState::Idle:
    case TMarkdownAutoScrollState::Toggled:
        break;
    }
    return FState == TMarkdownAutoScrollState::Idle;
}

float TMarkdownAutoScroll::Step(int64_t timeMilliseconds, float pointerY) {
    if (FState == TMarkdownAutoScrollState::Idle)
        return 0;
    // After a 500 ms stall only 100 ms count; the time mark still moves to now, so the rest is
    // dropped.
    const int64_t elapsed = std::min(timeMilliseconds - FLastTime, AutoScrollMaxStepMilliseconds);
    FLastTime = timeMilliseconds;
    if (elapsed <= 0)
        return 0;
    const float distance = (pointerY - FOriginY) / FScale;
    // Back to client pixels: distance 48 at scale 1 over 16 ms gives 7 * 16 / 20 = 5.6.
    return AutoScrollSpeed(distance) * FScale * float(elapsed) / 20.0f;
}

TMarkdownAutoScrollDirection TMarkdownAutoScroll::Direction(float pointerY) const {
    const float distance = (pointerY - FOriginY) / FScale;
    if (distance > AutoScrollDeadZone)
        return TMarkdownAutoScrollDirection::Down;
    if (distance < -AutoScrollDeadZone)
        return TMarkdownAutoScrollDirection::Up;
    return TMarkdownAutoScrollDirection::Both;
}

} // namespace Lumora
