#pragma once

#include "lumora/core/pipeline/extensions_interfaces.h"

#include <cstdint>

namespace Lumora {

enum class TCommonMarkInlineKind : uint8_t {
    Backslash,
    LineEnding,
    EmphasisRun,
    CodeSpan,
    AngleBracket,
    Entity,
    LinkOpener,
    ImageOpener,
    LinkCloser
};

enum class TGfmInlineKind : uint8_t { TaskListMarker, WwwAutolink, UrlAutolink, EmailAutolink };

class TInlineParser;

// The context the inline parser hands to inline parsers; the built-in parsers reach the engine through it.
class TInlineParserContext : public IMarkdownInlineParserContext {
public:
    explicit TInlineParserContext(TInlineParser& parser) : FParser(parser) {}
    QString GetContent() const override;
    int GetPosition() const override;
    TInlineParser& Parser() const { return FParser; }

private:
    TInlineParser& FParser;
};

class TCommonMarkInlineParser : public IMarkdownInlineParser {
public:
    TCommonMarkInlineParser(const QString& name, TCommonMarkInlineKind kind) : FName(name), FKind(kind) {}
    QString GetName() const override { return FName; }
    bool TryParse(IMarkdownInlineParserContext& context) override;
    TCommonMarkInlineKind Kind() const { return FKind; }

private:
    QString FName;
    TCommonMarkInlineKind FKind;
};

class TGfmInlineParser : public IMarkdownInlineParser {
public:
    explicit TGfmInlineParser(TGfmInlineKind kind) : FKind(kind) {}
    QString GetName() const override;
    bool TryParse(IMarkdownInlineParserContext& context) override;
    TGfmInlineKind Kind() const { return FKind; }

private:
    TGfmInlineKind FKind;
};

class TMathInlineParser : public IMarkdownInlineParser {
public:
    QString GetName() const override { return QStringLiteral("math"); }
    bool TryParse(IMarkdownInlineParserContext& context) override;
};

} // namespace Lumora
