#pragma once

#include "lumora/core/pipeline/extensions_interfaces.h"

namespace Lumora {

class TAlertExtension : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;
};

// Recognises alert block quotes on the finished tree.
class TAlertDocumentProcessor : public IMarkdownDocumentProcessor {
public:
    void Process(const IMarkdownDocumentPtr& document) override;
};

} // namespace Lumora
