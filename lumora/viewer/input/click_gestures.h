#pragma once

#include <cstdint>

namespace Lumora {

// Counts single, double and triple clicks. The platform reports double clicks itself; a third press
// counts as a triple click when it follows a double click closely in time and place.
struct TMarkdownClickCounter {
    int FLastCount = 0;
    int64_t FLastTime = 0; // milliseconds
    float FLastX = 0;
    float FLastY = 0;

    // Answers 1, 2 or 3 and remembers the press. The viewer passes the system double-click interval and
    // half the larger side of the double-click distance as tolerance.
    int RegisterPress(int64_t timeMilliseconds, float x, float y, bool isDoubleClick, uint32_t intervalMilliseconds,
                      float tolerance);
};

enum class TMarkdownClickKind : uint8_t { None, Click, DoubleClick };

// Decides whether a press in text and its release were a click rather than a drag.
struct TMarkdownClickGesture {
    bool FInText = false; // the press started in text
    int FClickCount = 0;
    float FPressX = 0;
    float FPressY = 0;

    void PressInText(float x, float y, int clickCount);
    void PressElsewhere();
    // A triple click answers Click; moving further than dragThreshold on either axis answers None.
    TMarkdownClickKind Release(float x, float y, float dragThreshold);
};

} // namespace Lumora
