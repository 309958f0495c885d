#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/pipeline/pipeline_configuration.h"

namespace Lumora {

class TMarkdownHtmlRenderer {
public:
    // Raw HTML and unsafe links allowed, no hooks.
    static QString RenderDocument(const IMarkdownDocumentPtr& document);
    // hooks may be null.
    static QString RenderDocument(const IMarkdownDocumentPtr& document, const TMarkdownRendererOptions& options,
                                  const TMarkdownRendererHookMap* hooks);
};

} // namespace Lumora
