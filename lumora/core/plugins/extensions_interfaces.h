#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace Lumora {

// The answer of a block parser at a possible block start.
enum class TMarkdownBlockStart : uint8_t { NoMatch, Container, Leaf };

class IMarkdownPipelineBuilder;
class IMarkdownPipeline;

class IMarkdownExtension {
public:
    virtual ~IMarkdownExtension() = default;
    // Called once while the pipeline is built; registers through the builder.
    virtual void Setup(IMarkdownPipelineBuilder& pipeline) = 0;
};

class IMarkdownBlockParserContext {
public:
    virtual ~IMarkdownBlockParserContext() = default;
    // The whole current line, without its line ending.
    virtual QString GetLineText() const = 0;
    // Columns of spaces and tabs (tab stops of 4) from the scan position to the next non-space character.
    virtual int GetIndent() const = 0;
    virtual bool GetIsBlankLine() const = 0;
};

class IMarkdownBlockParser {
public:
    virtual ~IMarkdownBlockParser() = default;
    virtual QString GetName() const = 0;
    virtual TMarkdownBlockStart TryStart(IMarkdownBlockParserContext& context) = 0;
};

class IMarkdownInlineParserContext {
public:
    virtual ~IMarkdownInlineParserContext() = default;
    virtual QString GetContent() const = 0;
    // 1-based index of the trigger character.
    virtual int GetPosition() const = 0;
};

class IMarkdownInlineParser {
public:
    virtual ~IMarkdownInlineParser() = default;
    virtual QString GetName() const = 0;
    // True when the construct at the current position was consumed.
    virtual bool TryParse(IMarkdownInlineParserContext& context) = 0;
};

class IMarkdownDelimiterProcessor {
public:
    virtual ~IMarkdownDelimiterProcessor() = default;
    virtual QChar GetDelimiterCharacter() const = 0;
    virtual int GetMinimumLength() const = 0;
    virtual QString GetNodeName() const = 0;
};

class IMarkdownHtmlWriter {
public:
    virtual ~IMarkdownHtmlWriter() = default;
    virtual void WriteRaw(const QString& html) = 0;
    virtual void WriteEscaped(const QString& text) = 0;
    virtual QString EscapeAttribute(const QString& value) const = 0;
    // Writes a blank, the name, "=" and the escaped value in double quotes.
    virtual void WriteAttribute(const QString& name, const QString& value) = 0;
};

class IMarkdownRendererHook {
public:
    virtual ~IMarkdownRendererHook() = default;
    virtual QString GetNodeName() const = 0;
    virtual void RenderEnter(IMarkdownHtmlWriter& writer, const IMarkdownNodePtr& node) = 0;
    virtual void RenderLeave(IMarkdownHtmlWriter& writer, const IMarkdownNodePtr& node) = 0;
};

class IMarkdownDocumentProcessor {
public:
    virtual ~IMarkdownDocumentProcessor() = default;
    virtual void Process(const IMarkdownDocumentPtr& document) = 0;
    // True when what the HTML shows of the processor's work in a top-level block depends on that block
    // alone, so that a document processed and rendered a few top-level blocks at a time gives the HTML of
    // the whole processed at once.
    virtual bool IsLocalForHtml() const { return false; }
};

using IMarkdownExtensionPtr = std::shared_ptr<IMarkdownExtension>;
using IMarkdownBlockParserPtr = std::shared_ptr<IMarkdownBlockParser>;
using IMarkdownInlineParserPtr = std::shared_ptr<IMarkdownInlineParser>;
using IMarkdownDelimiterProcessorPtr = std::shared_ptr<IMarkdownDelimiterProcessor>;
using IMarkdownRendererHookPtr = std::shared_ptr<IMarkdownRendererHook>;
using IMarkdownDocumentProcessorPtr = std::shared_ptr<IMarkdownDocumentProcessor>;
using IMarkdownPipelinePtr = std::shared_ptr<IMarkdownPipeline>;

// The fluent builder of a parse pipeline; every operation but Build returns the builder itself.
class IMarkdownPipelineBuilder {
public:
    virtual ~IMarkdownPipelineBuilder() = default;
    virtual IMarkdownPipelineBuilder& UseCommonMark() = 0;
    virtual IMarkdownPipelineBuilder& UseGfm() = 0;
    virtual IMarkdownPipelineBuilder& Use(const IMarkdownExtensionPtr& extension) = 0;
    virtual IMarkdownPipelineBuilder& XhtmlOutput() = 0;
    virtual IMarkdownPipelineBuilder& UnsafeHtml() = 0;
    virtual IMarkdownPipelineBuilder& UnsafeLinks() = 0;
    virtual IMarkdownPipelineBuilder& TagFilter() = 0;
    virtual IMarkdownPipelineBuilder& EscapeRawHtml() = 0;
    virtual IMarkdownPipelineBuilder& AllowUrlSchemes(const QStringList& schemes) = 0;
    virtual IMarkdownPipelineBuilder& NoOpenerLinks() = 0;
    virtual IMarkdownPipelineBuilder& RegisterBlockParser(const IMarkdownBlockParserPtr& parser,
                                                          const QString& triggerCharacters, int priority) = 0;
    virtual IMarkdownPipelineBuilder& RegisterInlineParser(const IMarkdownInlineParserPtr& parser,
                                                           const QString& triggerCharacters, int priority) = 0;
    virtual IMarkdownPipelineBuilder& RegisterDelimiterProcessor(const IMarkdownDelimiterProcessorPtr& processor,
                                                                 int priority) = 0;
    virtual IMarkdownPipelineBuilder& RegisterRendererHook(const IMarkdownRendererHookPtr& hook, int priority) = 0;
    virtual IMarkdownPipelineBuilder& RegisterDocumentProcessor(const IMarkdownDocumentProcessorPtr& processor,
                                                                int priority) = 0;
    virtual IMarkdownPipelinePtr Build() = 0;
};

using IMarkdownPipelineBuilderPtr = std::shared_ptr<IMarkdownPipelineBuilder>;

class IMarkdownPipeline {
public:
    virtual ~IMarkdownPipeline() = default;
    virtual QString ToHtml(const QString& source) = 0;
    virtual IMarkdownDocumentPtr Parse(const QString& source) = 0;
};

} // namespace Lumora
