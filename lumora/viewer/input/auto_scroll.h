#pragma once

#include <cstdint>

namespace Lumora {

// What middle-button auto-scrolling moves: the viewer control.
class IMarkdownAutoScrollTarget {
public:
    virtual ~IMarkdownAutoScrollTarget() = default;
    // May auto-scroll start now (the content is taller than the view)?
    virtual bool CanAutoScroll() = 0;
    // Pixels, positive = down.
    virtual void AutoScrollBy(float delta) = 0;
    // Auto-scroll started or stopped.
    virtual void AutoScrollChanged() = 0;
};

enum class TMarkdownAutoScrollState : uint8_t { Idle, Pressed, Toggled, Holding };
enum class TMarkdownAutoScrollDirection : uint8_t { Both, Up, Down };

// Logical pixels around the origin in which the view stands still.
constexpr float AutoScrollDeadZone = 12;
// The longest pause one step makes up for, so that a stalled timer does not jump.
constexpr int64_t AutoScrollMaxStepMilliseconds = 100;

// Logical pixels per 20 ms at a vertical distance d from the origin: 0 inside the dead zone, then growing
// with the distance to the power 1.5.
float AutoScrollSpeed(float distance);

// The state machine of auto-scrolling, free of any platform: the caller supplies positions (client pixels)
// and times (milliseconds).
struct TMarkdownAutoScroll {
    TMarkdownAutoScrollState FState = TMarkdownAutoScrollState::Idle;
    float FOriginX = 0;
    float FOriginY = 0;
    float FScale = 1; // pixels per logical pixel, at least 1
    int64_t FLastTime = 0;

    void Start(float originX, float originY, float scale, int64_t timeMilliseconds);
    void Stop() { FState = TMarkdownAutoScrollState::Idle; }
    bool IsActive() const { return FState != TMarkdownAutoScrollState::Idle; }
    // Leaving the dead zone with the button held turns a press into holding.
    void PointerMoved(float x, float y);
    // The middle button went up; true when auto-scrolling is over.
    bool Release();
    // Pixels to scroll for the time since the last step.
    float Step(int64_t timeMilliseconds, float pointerY);
    TMarkdownAutoScrollDirection Direction(float pointerY) const;
};

} // namespace Lumora
