#include "lumora/viewer/control/process_setup.h"

#include "lumora/graphics/images/image_glyphs.h"
#include "lumora/graphics/images/image_svg.h"
#include "lumora/graphics/svg/image_svg_native.h"
#include "lumora/layout/interaction/pointer_state.h"
#include "lumora/viewer/control/system_pointer_buttons.h"
#include "lumora/viewer/painting/image_glyphs_qt.h"
#include "lumora/viewer/painting/qt_image_decoder.h"
#include "lumora/viewer/shared/font_mapping.h"

#include <curl/curl.h>
#include <mutex>

namespace Lumora {

void SetUpProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        InstallFontSubstitutions();
        if (!IsGlyphOutlinerRegistered())
            RegisterQtGlyphOutliner();
        if (!IsSvgRasterizerRegistered())
            RegisterNativeSvgRasterizer();
        RegisterQtImageDecoder();
        SetPointerButtonsSource(&SystemPointerButtons);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

} // namespace Lumora
