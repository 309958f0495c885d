#include "lumora/graphics/mermaid/mermaid_block_override.h"

#include "lumora/graphics/chart/chart_block_override.h"
#include "lumora/graphics/mermaid/mermaid_extension.h"
#include "lumora/graphics/mermaid/mermaid_layout.h"
#include "lumora/layout/overrides/layout_document_processors.h"

#include <algorithm>

namespace Lumora {

QString TMermaidBlockOverride::Name() {
    return QStringLiteral("lumora.mermaid");
}

bool TMermaidBlockOverride::CanHandle(const IMarkdownNodePtr& node) {
    IMermaidModelPtr model;
    return TMermaidExtension::TryGetModel(node, model);
}

float TMermaidBlockOverride::Layout(const IMarkdownNodePtr& node, ILayoutBlockContext& context, float top) {
    IMermaidModelPtr model;
    if (!TMermaidExtension::TryGetModel(node, model))
        return 0;
    // From x = 0: the engine moves the block's items to its own left edge, inside indents and quotes. The
    // diagram is laid out once, for its height and its drawing together.
    return TMermaidLayouter::Layout(*model, {0, top}, std::max(context.GetWidth(), 0.0f), context.GetTheme(),
                                    context.GetMeasurer(), context.GetCanvas());
}

void TMermaidBlockOverride::RegisterOverride() {
    if (TLayoutBlockOverrideRegistry::IsRegistered(Name(), Priority))
        return;
    TLayoutBlockOverrideRegistry::Register(std::make_shared<TMermaidBlockOverride>(), Priority);
    TLayoutDocumentProcessorRegistry::Register(Name(), TMermaidExtension::CreateDocumentProcessor());
}

void RegisterChartAndDiagramOverrides() {
    TChartBlockOverride::RegisterOverride();
    TMermaidBlockOverride::RegisterOverride();
}

} // namespace Lumora
