#pragma once

#include "lumora/core/plugins/extensions_interfaces.h"

#include <QString>

namespace Lumora {

// The extension data key under which a marker paragraph carries its generated List node.
inline QString MarkdownTocDataKey() {
    return QStringLiteral("lumora.toc");
}

// True when the node carries a node under the table-of-contents key; list is cleared first.
bool TryGetTocList(const IMarkdownNodePtr& node, IMarkdownNodePtr& list);

class TTocExtension : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;
};

// Gives every top-level "[TOC]" or "[[TOC]]" paragraph the document's table of contents as a bullet list
// of links; the paragraph itself stays as it is.
class TTocMarkerProcessor : public IMarkdownDocumentProcessor {
public:
    void Process(const IMarkdownDocumentPtr& document) override;
    // The list hung on a marker is for the layout; the HTML shows the marker's paragraph as it stands.
    bool IsLocalForHtml() const override { return true; }
};

} // namespace Lumora
