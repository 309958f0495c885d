#pragma once

#include "lumora/core/ast/ast.h"
#include "lumora/core/pipeline/extensions_interfaces.h"
#include "lumora/core/pipeline/pipeline_configuration.h"

#include <cstdint>

namespace Lumora {

enum class TCommonMarkBlockKind : uint8_t {
    BlockQuote,
    AtxHeading,
    FencedCode,
    HtmlBlock,
    SetextHeading,
    ThematicBreak,
    ListItem,
    IndentedCode
};

class TBlockParser;

// The context the block parser hands to block parsers; the built-in starters reach the engine through it.
class TBlockParserContext : public IMarkdownBlockParserContext {
public:
    explicit TBlockParserContext(TBlockParser& parser) : FParser(parser) {}
    QString GetLineText() const override;
    int GetIndent() const override;
    bool GetIsBlankLine() const override;
    TBlockParser& Parser() const { return FParser; }

private:
    TBlockParser& FParser;
};

// Turns Markdown source into a document tree for one parse; made anew for every parse.
class TBlockParser {
public:
    explicit TBlockParser(const TMarkdownPipelineConfiguration& configuration);
    TBlockParser(const TBlockParser&) = delete;
    TBlockParser& operator=(const TBlockParser&) = delete;

    IMarkdownDocumentPtr Parse(const QString& source);

    // The built-in block starts behind TCommonMarkBlockStarter.
    TMarkdownBlockStart TryCoreStart(TCommonMarkBlockKind kind);
    TMarkdownBlockStart TryTableStart();
    TMarkdownBlockStart TryMathStart();

    const QString& CurrentLineText() const { return FCurrentLineText; }
    int CurrentIndent() const { return 0; }
    bool IsBlank() const { return FBlank; }

private:
    const TMarkdownPipelineConfiguration& FConfiguration;
    TBlockParserContext FContext;
    QString FCurrentLineText;
    bool FBlank = false;
    bool FMathEnabled = false;
};

class TCommonMarkBlockStarter : public IMarkdownBlockParser {
public:
    TCommonMarkBlockStarter(const QString& name, TCommonMarkBlockKind kind) : FName(name), FKind(kind) {}
    QString GetName() const override { return FName; }
    TMarkdownBlockStart TryStart(IMarkdownBlockParserContext& context) override;
    TCommonMarkBlockKind Kind() const { return FKind; }

private:
    QString FName;
    TCommonMarkBlockKind FKind;
};

class TGfmTableBlockStarter : public IMarkdownBlockParser {
public:
    QString GetName() const override { return QStringLiteral("table"); }
    TMarkdownBlockStart TryStart(IMarkdownBlockParserContext& context) override;
};

class TMathBlockStarter : public IMarkdownBlockParser {
public:
    QString GetName() const override { return QStringLiteral("math"); }
    TMarkdownBlockStart TryStart(IMarkdownBlockParserContext& context) override;
};

} // namespace Lumora
