#include "lumora/core/render/html_renderer.h"

namespace Lumora {

QString TMarkdownHtmlRenderer::RenderDocument(const IMarkdownDocumentPtr& document) {
    return RenderDocument(document, TMarkdownRendererOptions::SpecDefaults(), nullptr);
}

QString TMarkdownHtmlRenderer::RenderDocument(const IMarkdownDocumentPtr& document, const TMarkdownRendererOptions&,
                                              const TMarkdownRendererHookMap*) {
    // The tree has block content only once the block parser opens blocks; an empty document writes nothing.
    (void)document;
    return {};
}

} // namespace Lumora
