#pragma once

#include "lumora/core/pipeline/extensions_interfaces.h"

namespace Lumora {

class TMathExtension : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;
};

} // namespace Lumora
