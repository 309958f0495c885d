/*
 * Finds the fenced code blocks that describe a chart and stores the parsed model on the node as
 * extension data. Process walks the document through VisitFencedCodeBlocks and writes under
 * ChartModelDataKey; TryGetModel later reads the same key, so layout needs no second parse.
 * Process must therefore run before anything asks for a model.
 */
#include "lumora/graphics/chart/chart_extension.h"

#include "lumora/graphics/chart/chart_parser.h"

#include <vector>

namespace Lumora {

namespace {

// Paragraphs, headings and tables hold inline content only, never a code block.
bool MayHoldCodeBlocks(TMarkdownNodeKind kind) {
    return kind != TMarkdownNodeKind::Paragraph && kind != TMarkdownNodeKind::Heading &&
           kind != TMarkdownNodeKind::Table;
}

// Pushes the last child first, so that the first child is popped first and the walk keeps document
// order. Null children are left out, which lets the walk use each popped node unchecked.
void PushChildren(const IMarkdownNodePtr& node, std::vector<IMarkdownNodePtr>& stack) {
    for (int i = node->GetChildCount() - 1; i >= 0; --i)
        if (IMarkdownNodePtr child = node->GetChild(i))
            stack.push_back(std::move(child));
}

} // namespace

void TChartExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    pipeline.RegisterDocumentProcessor(CreateDocumentProcessor(), 100);
}

IMarkdownDocumentProcessorPtr TChartExtension::CreateDocumentProcessor() {
    return std::make_shared<TChartDocumentProcessor>();
}

// Looks for an attached model first, because that saves a parse; only a fenced block without one
// is parsed.
bool TChartExtension::IsChartCodeBlock(const IMarkdownNodePtr& node) {
    IChartModelPtr model;
    if (TryGetModel(node, model))
        return true;
    const auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node);
    return code && code->GetIsFenced() && TryParse(code, model);
}

bool TChartExtension::TryParse(const TNodePtr<IMarkdownCodeBlock>& code, IChartModelPtr& model) {
    model.reset();
    return code && TChartParser::TryBuildModel(code->GetLiteral(), model);
}

// Clears model first, so a failed call never leaves an earlier result in it. Data of another type
// under the key also gives false.
bool TChartExtension::TryGetModel(const IMarkdownNodePtr& node, IChartModelPtr& model) {
    model.reset();
    std::shared_ptr<IInterface> data;
    if (!node || !node->TryGetExtensionData(ChartModelDataKey(), data))
        return false;
    model = std::dynamic_pointer_cast<IChartModel>(data);
    return model != nullptr;
}

void TChartExtension::Process(const IMarkdownDocumentPtr& document) {
    VisitFencedCodeBlocks(document, [](const TNodePtr<IMarkdownCodeBlock>& code) {
        IChartModelPtr model;
        // A block that does not parse is left as it was and stays an ordinary code block.
        if (TryParse(code, model))
            code->SetExtensionData(ChartModelDataKey(), model);
    });
}

void VisitFencedCodeBlocks(const IMarkdownDocumentPtr& document,
                           const std::function<void(const TNodePtr<IMarkdownCodeBlock>&)>& visit) {
    if (!document)
        return;
    // An explicit stack in document order: deep nesting must not exhaust the call stack.
    std::vector<IMarkdownNodePtr> stack;
    PushChildren(document, stack);
    while (!stack.empty()) {
        const IMarkdownNodePtr node = std::move(stack.back());
        stack.pop_back();
        if (node->GetKind() == TMarkdownNodeKind::CodeBlock) {
            const auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node);
            if (code && code->GetIsFenced())
                visit(code);
            continue;
        }
        // Skipping nodes that hold only inline content keeps the walk from visiting their inline
        // children.
        if (MayHoldCodeBlocks(node->GetKind()))
            PushChildren(node, stack);
    }
}

void TChartDocumentProcessor::Process(const IMarkdownDocumentPtr& document) {
    TChartExtension::Process(document);
}

} // namespace Lumora
