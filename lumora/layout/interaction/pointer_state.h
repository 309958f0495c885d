#pragma once

#include <functional>

namespace Lumora {

// Physical buttons as the system reports them, independent of any event being delivered.
struct TPointerButtons {
    bool LeftDown = false;
    bool RightDown = false;
    // The user swapped the buttons: the right physical button is the primary one.
    bool Swapped = false;
};

using TPointerButtonsSource = std::function<TPointerButtons()>;

// The layout library has no access to the window system; the viewer layer's process set-up installs the
// source that asks it. An empty source means "no pointer", so nothing ever appears held.
void SetPointerButtonsSource(TPointerButtonsSource source);

bool IsPrimaryButtonHeld(const TPointerButtons& buttons);
// Whether the primary button is held right now, as reported by the installed source.
bool IsPrimaryButtonDown();

} // namespace Lumora
