#include "app/editor/window/editor_overrides.h"

#include "lumora/graphics/mermaid/mermaid_block_override.h"
#include "lumora/layout/highlight/highlighter_interfaces.h"
#include "lumora/layout/highlight/highlighter_pascal.h"

namespace Vesk {

void RegisterEditorBlockOverrides() {
    // Charts first, then diagrams (fenced "mermaid" blocks), each with its document processor.
    Lumora::RegisterChartAndDiagramOverrides();
}

void RegisterEditorHighlighters() {
    Lumora::THighlighterRegistry::RegisterIfAbsent(QStringLiteral("delphi"),
                                                   std::make_shared<Lumora::TPascalSyntaxHighlighter>());
}

} // namespace Vesk
