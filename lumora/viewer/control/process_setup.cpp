#include "lumora/viewer/control/process_setup.h"

#include "lumora/graphics/images/image_glyphs.h"
#include "lumora/graphics/images/image_svg.h"
#include "lumora/graphics/svg/image_svg_native.h"
#include "lumora/layout/interaction/pointer_state.h"
#include "lumora/viewer/painting/image_glyphs_qt.h"
#include "lumora/viewer/painting/qt_image_decoder.h"
#include "lumora/viewer/shared/font_mapping.h"

#include <QGuiApplication>
#include <curl/curl.h>
#include <mutex>

namespace Lumora {

namespace {

// Qt reports logical buttons: the primary one is always Qt::LeftButton, with the user's swap applied by the
// window system already.
TPointerButtons QtPointerButtons() {
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    return TPointerButtons{buttons.testFlag(Qt::LeftButton), buttons.testFlag(Qt::RightButton), false};
}

} // namespace

void SetUpProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        InstallFontSubstitutions();
        if (!IsGlyphOutlinerRegistered())
            RegisterQtGlyphOutliner();
        if (!IsSvgRasterizerRegistered())
            RegisterNativeSvgRasterizer();
        RegisterQtImageDecoder();
        SetPointerButtonsSource(&QtPointerButtons);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

} // namespace Lumora
