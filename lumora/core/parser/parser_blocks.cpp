#include "lumora/core/parser/parser_blocks.h"

namespace Lumora {

QString TBlockParserContext::GetLineText() const {
    return FParser.CurrentLineText();
}
int TBlockParserContext::GetIndent() const {
    return FParser.CurrentIndent();
}
bool TBlockParserContext::GetIsBlankLine() const {
    return FParser.IsBlank();
}

TBlockParser::TBlockParser(const TMarkdownPipelineConfiguration& configuration)
    : FConfiguration(configuration), FContext(*this) {
    for (const auto& registration : FConfiguration.BlockParsers())
        if (registration.Parser && registration.Parser->GetName() == QStringLiteral("math"))
            FMathEnabled = true;
}

IMarkdownDocumentPtr TBlockParser::Parse(const QString& source) {
    auto document = std::make_shared<TMarkdownDocumentNode>();
    document->SetSegment(TMarkdownSegment::Create(1, static_cast<int>(source.size()) + 1));
    for (const auto& processor : FConfiguration.DocumentProcessors())
        processor->Process(document);
    return document;
}

TMarkdownBlockStart TBlockParser::TryCoreStart(TCommonMarkBlockKind) {
    return TMarkdownBlockStart::NoMatch;
}
TMarkdownBlockStart TBlockParser::TryTableStart() {
    return TMarkdownBlockStart::NoMatch;
}
TMarkdownBlockStart TBlockParser::TryMathStart() {
    return TMarkdownBlockStart::NoMatch;
}

namespace {

TBlockParser* EngineOf(IMarkdownBlockParserContext& context) {
    auto* own = dynamic_cast<TBlockParserContext*>(&context);
    return own ? &own->Parser() : nullptr;
}

} // namespace

TMarkdownBlockStart TCommonMarkBlockStarter::TryStart(IMarkdownBlockParserContext& context) {
    TBlockParser* engine = EngineOf(context);
    return engine ? engine->TryCoreStart(FKind) : TMarkdownBlockStart::NoMatch;
}

TMarkdownBlockStart TGfmTableBlockStarter::TryStart(IMarkdownBlockParserContext& context) {
    TBlockParser* engine = EngineOf(context);
    return engine ? engine->TryTableStart() : TMarkdownBlockStart::NoMatch;
}

TMarkdownBlockStart TMathBlockStarter::TryStart(IMarkdownBlockParserContext& context) {
    TBlockParser* engine = EngineOf(context);
    return engine ? engine->TryMathStart() : TMarkdownBlockStart::NoMatch;
}

} // namespace Lumora
