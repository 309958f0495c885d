#pragma once

#include <QWidget>
#include <functional>

namespace Vesk {

// Runs `step` once, from the event loop, after `window` was first shown on screen and painted: for work the
// first window does not show, so that it costs nothing before the window appears. Qt paints a window as
// the server first exposes it, so the step is queued behind that expose. A window destroyed before it was
// ever exposed never runs it; one already on screen runs it next.
void RunAfterFirstPaint(QWidget& window, std::function<void()> step);

} // namespace Vesk
