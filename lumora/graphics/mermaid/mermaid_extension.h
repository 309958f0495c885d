#pragma once

#include "lumora/core/plugins/extensions_interfaces.h"
#include "lumora/graphics/mermaid/mermaid_model.h"

#include <QString>
#include <memory>

namespace Lumora {

// Diagrams in a document: every fenced code block whose info string's first word is "mermaid" (in any letter
// case) and whose text is in the diagram subset gets its IMermaidModel as extension data. A parse pipeline can
// carry diagrams through Setup; the programs register CreateDocumentProcessor with the layout
// document-processor registry instead.
class TMermaidExtension final : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;

    static IMarkdownDocumentProcessorPtr CreateDocumentProcessor();
    // The info string, trimmed and cut at its first space, is "mermaid" ignoring case.
    static bool NamesMermaid(const QString& infoString);
    // The node carries a model, or is a fenced code block whose info string names Mermaid; nothing is parsed.
    static bool IsMermaidCodeBlock(const IMarkdownNodePtr& node);
    static bool TryParse(const TNodePtr<IMarkdownCodeBlock>& code, IMermaidModelPtr& model);
    // A model attached by Process.
    static bool TryGetModel(const IMarkdownNodePtr& node, IMermaidModelPtr& model);
    // Attaches a model to every fenced Mermaid block that parses, in containers too; null does nothing. A block
    // whose source range reaches the end of the document (a fence not closed yet, still being typed) stays a
    // code block.
    static void Process(const IMarkdownDocumentPtr& document);
};

class TMermaidDocumentProcessor final : public IMarkdownDocumentProcessor {
public:
    void Process(const IMarkdownDocumentPtr& document) override;
};

} // namespace Lumora
