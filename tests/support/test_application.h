#pragma once

#include <functional>

namespace Lumora::Testing {

// One application for the whole test binary, made by whichever test needs it first; the widget flavour, so
// that widget tests work whatever ran before them. It uses the offscreen platform unless QT_QPA_PLATFORM
// names another, so that a test binary run by hand needs no display. It is never destroyed: objects Qt
// hangs on it (input devices) would otherwise be freed after the registries they belong to at exit. The
// process set-up follows, as in the programs' main().
void EnsureApplication();

// Qt makes input devices on demand as children of the application, which lives in a static; freed at exit
// after Qt's device registry, they would crash the binary. Tests that send input release them as they end.
void ReleaseInputDevices();

// Spins the event loop until done() or the time is up; answers done().
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMilliseconds = 5000);

} // namespace Lumora::Testing
