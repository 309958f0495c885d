#include "app/editor/window/editor_overrides.h"

#include "lumora/graphics/chart/chart_block_override.h"

namespace Vesk {

void RegisterEditorBlockOverrides() {
    Lumora::TChartBlockOverride::RegisterOverride();
    // The diagram override (fenced "mermaid" blocks) registers here, after the charts.
}

} // namespace Vesk
