#pragma once

namespace Vesk {

// Registers the block overrides the editor's preview and output draw with: charts, then diagrams. Once per
// process; later calls do nothing. Runs before any text reaches the preview.
void RegisterEditorBlockOverrides();

} // namespace Vesk
