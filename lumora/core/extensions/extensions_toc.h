#pragma once

#include "lumora/core/pipeline/extensions_interfaces.h"

namespace Lumora {

class TTocExtension : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;
};

// Turns table-of-contents marker paragraphs into generated lists on the finished tree.
class TTocMarkerProcessor : public IMarkdownDocumentProcessor {
public:
    void Process(const IMarkdownDocumentPtr& document) override;
};

} // namespace Lumora
