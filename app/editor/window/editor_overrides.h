#pragma once

namespace Vesk {

// Registers the block overrides the editor's preview and output draw with: charts, then diagrams. Once per
// process; later calls do nothing. Runs before any text reaches the preview.
void RegisterEditorBlockOverrides();

// Registers the code colourings the editor offers beyond the built-in ones: "delphi", the language its Code
// Block dialog, snippet and completion propose first, coloured as Pascal. A highlighter already registered
// under that name stays.
void RegisterEditorHighlighters();

} // namespace Vesk
