/*
 * Declares the pipeline extension that adds math blocks and inline math.
 */
#pragma once

#include "lumora/core/plugins/extensions_interfaces.h"

namespace Lumora {

class TMathExtension : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;
};

} // namespace Lumora
