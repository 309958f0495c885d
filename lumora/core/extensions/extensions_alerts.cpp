#include "lumora/core/extensions/extensions_alerts.h"

namespace Lumora {

void TAlertExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    pipeline.RegisterDocumentProcessor(std::make_shared<TAlertDocumentProcessor>(), 100);
}

// Block quotes only come from the block parser; a tree without them has no alerts to mark.
void TAlertDocumentProcessor::Process(const IMarkdownDocumentPtr&) {}

} // namespace Lumora
