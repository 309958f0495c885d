/*
 * Runs the library's process setup first, then registers the embedded math font.
 */
#include "app/editor/window/editor_process.h"

#include "lumora/mathfont/qt_math_font.h"
#include "lumora/viewer/control/process_setup.h"

namespace Vesk {

void SetUpEditorProcess() {
    Lumora::SetUpProcess();
    Lumora::RegisterEmbeddedMathFont();
}

} // namespace Vesk
