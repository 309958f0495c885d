#include "lumora/viewer/control/system_pointer_buttons.h"

#include <QGuiApplication>

#if defined(LUMORA_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#include <cstdlib>
#include <xcb/xcb.h>
#define LUMORA_ASK_X11 1
#endif
#endif

namespace Lumora {

namespace {

// Qt reports logical buttons: the primary one is always Qt::LeftButton, with the user's swap applied by the
// window system already.
TPointerButtons QtPointerButtons() {
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    return TPointerButtons{buttons.testFlag(Qt::LeftButton), buttons.testFlag(Qt::RightButton), false};
}

#if defined(LUMORA_ASK_X11)
// The server's mask holds logical buttons, after the pointer mapping that swaps them for left-handed use:
// button 1 is the primary one.
bool TryX11PointerButtons(TPointerButtons& buttons) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screen.rem == 0)
        return false;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen.data->root), nullptr);
    if (!reply)
        return false;
    buttons = TPointerButtons{(reply->mask & XCB_BUTTON_MASK_1) != 0, (reply->mask & XCB_BUTTON_MASK_3) != 0, false};
    std::free(reply);
    return true;
}
#endif

} // namespace

TPointerButtons SystemPointerButtons() {
#if defined(LUMORA_ASK_X11)
    TPointerButtons buttons;
    if (TryX11PointerButtons(buttons))
        return buttons;
#endif
    return QtPointerButtons();
}

} // namespace Lumora
