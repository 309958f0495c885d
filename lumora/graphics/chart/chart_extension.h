#pragma once

#include "lumora/core/plugins/extensions_interfaces.h"
#include "lumora/graphics/chart/chart_model.h"

#include <functional>
#include <memory>

namespace Lumora {

// Charts in a document: every fenced code block (whatever its info string) whose literal is a chart
// description gets its IChartModel as extension data. A parse pipeline can carry charts through Setup; the
// programs register CreateDocumentProcessor with the layout document-processor registry instead.
class TChartExtension final : public IMarkdownExtension {
public:
    void Setup(IMarkdownPipelineBuilder& pipeline) override;

    static IMarkdownDocumentProcessorPtr CreateDocumentProcessor();
    // The node carries a model, or is a fenced code block whose literal parses (the model is then dropped).
    static bool IsChartCodeBlock(const IMarkdownNodePtr& node);
    static bool TryParse(const TNodePtr<IMarkdownCodeBlock>& code, IChartModelPtr& model);
    // A model attached by Process.
    static bool TryGetModel(const IMarkdownNodePtr& node, IChartModelPtr& model);
    // Attaches a freshly parsed model to every fenced chart block, in containers too; null does nothing.
    static void Process(const IMarkdownDocumentPtr& document);
};

// Calls visit for every fenced code block of the document in document order, inside containers too, walking
// with an explicit stack; null does nothing.
void VisitFencedCodeBlocks(const IMarkdownDocumentPtr& document,
                           const std::function<void(const TNodePtr<IMarkdownCodeBlock>&)>& visit);

class TChartDocumentProcessor final : public IMarkdownDocumentProcessor {
public:
    void Process(const IMarkdownDocumentPtr& document) override;
};

} // namespace Lumora
