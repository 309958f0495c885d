#include "lumora/graphics/mermaid/mermaid_extension.h"

#include "lumora/graphics/chart/chart_extension.h"
#include "lumora/graphics/mermaid/mermaid_parser.h"

namespace Lumora {

void TMermaidExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    pipeline.RegisterDocumentProcessor(CreateDocumentProcessor(), 100);
}

IMarkdownDocumentProcessorPtr TMermaidExtension::CreateDocumentProcessor() {
    return std::make_shared<TMermaidDocumentProcessor>();
}

bool TMermaidExtension::NamesMermaid(const QString& infoString) {
    const QString info = infoString.trimmed();
    const qsizetype space = info.indexOf(u' ');
    return QStringView(info).first(space < 0 ? info.size() : space).compare(u"mermaid", Qt::CaseInsensitive) == 0;
}

bool TMermaidExtension::IsMermaidCodeBlock(const IMarkdownNodePtr& node) {
    IMermaidModelPtr model;
    if (TryGetModel(node, model))
        return true;
    const auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node);
    return code && code->GetIsFenced() && NamesMermaid(code->GetInfoString());
}

bool TMermaidExtension::TryParse(const TNodePtr<IMarkdownCodeBlock>& code, IMermaidModelPtr& model) {
    model.reset();
    return code && TMermaidParser::TryBuild(code->GetLiteral(), model);
}

bool TMermaidExtension::TryGetModel(const IMarkdownNodePtr& node, IMermaidModelPtr& model) {
    model.reset();
    std::shared_ptr<IInterface> data;
    if (!node || !node->TryGetExtensionData(MermaidModelDataKey(), data))
        return false;
    model = std::dynamic_pointer_cast<IMermaidModel>(data);
    return model != nullptr;
}

void TMermaidExtension::Process(const IMarkdownDocumentPtr& document) {
    if (!document)
        return;
    // A block's range ends with its last line, before that line's break, while the document's runs to the
    // end of the text: a fence still open at the end leaves at most the final line break (LF, CR LF or CR)
    // outside its block, a closed one at least its closing fence.
    const int openEnd = document->GetSegment().EndOffset - 2;
    VisitFencedCodeBlocks(document, [openEnd](const TNodePtr<IMarkdownCodeBlock>& code) {
        IMermaidModelPtr model;
        if (NamesMermaid(code->GetInfoString()) && code->GetSegment().EndOffset < openEnd && TryParse(code, model))
            code->SetExtensionData(MermaidModelDataKey(), model);
    });
}

void TMermaidDocumentProcessor::Process(const IMarkdownDocumentPtr& document) {
    TMermaidExtension::Process(document);
}

} // namespace Lumora
