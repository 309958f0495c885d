#pragma once

#include "lumora/layout/interaction/pointer_state.h"

namespace Lumora {

// The buttons held right now as the display server reports them, also while the window manager drags a
// window's frame, which no window of the program sees. On X11 they come from the server itself; elsewhere
// (Wayland, the offscreen platform) Qt's own answer stands in: the buttons pressed in the program's windows.
TPointerButtons SystemPointerButtons();

} // namespace Lumora
