#include "app/editor/window/editor_overrides.h"

#include "lumora/graphics/mermaid/mermaid_block_override.h"

namespace Vesk {

void RegisterEditorBlockOverrides() {
    // Charts first, then diagrams (fenced "mermaid" blocks), each with its document processor.
    Lumora::RegisterChartAndDiagramOverrides();
}

} // namespace Vesk
