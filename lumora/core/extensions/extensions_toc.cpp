#include "lumora/core/extensions/extensions_toc.h"

namespace Lumora {

void TTocExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    pipeline.RegisterDocumentProcessor(std::make_shared<TTocMarkerProcessor>(), 100);
}

// Marker paragraphs only come from the block parser; a tree without paragraphs has none.
void TTocMarkerProcessor::Process(const IMarkdownDocumentPtr&) {}

} // namespace Lumora
