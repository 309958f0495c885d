#pragma once

#include <array>

namespace Lumora {

inline constexpr int MinZoomPercent = 25;
inline constexpr int MaxZoomPercent = 500;
inline constexpr int DefaultZoomPercent = 100;

// Ascending; the keyboard and wheel zoom move along this table.
inline constexpr std::array<int, 17> ZoomSteps = {25,  33,  50,  67,  75,  80,  90,  100, 110,
                                                  125, 150, 175, 200, 250, 300, 400, 500};

enum class TMarkdownZoomCommand { None = 0, ZoomIn = 1, ZoomOut = 2, Reset = 3 };

// The first step above percent; 500 when there is none.
int NextZoomStep(int percent);
// The last step below percent; 25 when there is none.
int PreviousZoomStep(int percent);
int ClampZoom(int percent);

// key is a Qt::Key code. Qt reports the numeric pad's keys with the main keyboard's codes (plus a keypad
// modifier), so one code covers both. The main keyboard's plus key is reported as Key_Equal when Shift is
// not held, which is how Ctrl+"=" zooms in.
TMarkdownZoomCommand ZoomCommandForKey(int key);

} // namespace Lumora
