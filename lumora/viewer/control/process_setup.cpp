#include "lumora/viewer/control/process_setup.h"

#include "lumora/graphics/images/image_glyphs.h"
#include "lumora/graphics/images/image_svg.h"
#include "lumora/graphics/svg/image_svg_native.h"
#include "lumora/layout/interaction/pointer_state.h"
#include "lumora/viewer/control/system_pointer_buttons.h"
#include "lumora/viewer/painting/image_glyphs_qt.h"
#include "lumora/viewer/painting/qt_image_decoder.h"
#include "lumora/viewer/shared/font_mapping.h"

#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Lumora {

namespace {

// glibc raises its threshold for serving a block from its own mapping to the largest such block freed; from
// then on the large blocks of a layout (item chunks, item lists) come from the heap, which keeps them when
// they are freed, so that every layout of a long document after a zoom step or a resize left the process
// larger. A fixed threshold (glibc's first) gives them back to the system as they are freed.
void KeepLargeBlocksMapped() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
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
        SetPointerButtonsSource(&SystemPointerButtons);
        KeepLargeBlocksMapped();
    });
}

} // namespace Lumora
