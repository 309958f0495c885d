/*
 * Declares the builder that collects a pipeline's parts and the pipeline that comes out of it. The
 * builder is changed step by step through chained calls until Build, while the finished pipeline
 * offers no way to change its configuration.
 */
#pragma once

#include "lumora/core/plugins/extensions_interfaces.h"
#include "lumora/core/plugins/pipeline_configuration.h"

#include <deque>
#include <memory>
#include <vector>

namespace Lumora {

class TMarkdownPipelineBuilder : public IMarkdownPipelineBuilder {
public:
    IMarkdownPipelineBuilder& UseCommonMark() override;
    IMarkdownPipelineBuilder& UseGfm() override;
    IMarkdownPipelineBuilder& Use(const IMarkdownExtensionPtr& extension) override;
    IMarkdownPipelineBuilder& XhtmlOutput() override;
    IMarkdownPipelineBuilder& UnsafeHtml() override;
    IMarkdownPipelineBuilder& UnsafeLinks() override;
    IMarkdownPipelineBuilder& TagFilter() override;
    IMarkdownPipelineBuilder& EscapeRawHtml() override;
    IMarkdownPipelineBuilder& AllowUrlSchemes(const QStringList& schemes) override;
    IMarkdownPipelineBuilder& NoOpenerLinks() override;
    IMarkdownPipelineBuilder& RegisterBlockParser(const IMarkdownBlockParserPtr& parser,
                                                  const QString& triggerCharacters, int priority) override;
    IMarkdownPipelineBuilder& RegisterInlineParser(const IMarkdownInlineParserPtr& parser,
                                                   const QString& triggerCharacters, int priority) override;
    IMarkdownPipelineBuilder& RegisterDelimiterProcessor(const IMarkdownDelimiterProcessorPtr& processor,
                                                         int priority) override;
    IMarkdownPipelineBuilder& RegisterRendererHook(const IMarkdownRendererHookPtr& hook, int priority) override;
    IMarkdownPipelineBuilder& RegisterDocumentProcessor(const IMarkdownDocumentProcessorPtr& processor,
                                                        int priority) override;
    IMarkdownPipelinePtr Build() override;

    // Refers to the builder's own options, so later setter calls show through it, and it must not
    // outlive the builder.
    const TMarkdownRendererOptions& Options() const { return FOptions; }

private:
    std::vector<TMarkdownBlockParserRegistration> FBlockParsers;
    std::vector<TMarkdownInlineParserRegistration> FInlineParsers;
    std::vector<TMarkdownDelimiterProcessorRegistration> FDelimiterProcessors;
    std::vector<TMarkdownRendererHookRegistration> FRendererHooks;
    std::vector<TMarkdownDocumentProcessorRegistration> FDocumentProcessors;
    // Extensions not yet set up: Use adds at the back and Build takes from the front, even while a
    // Setup is adding more.
    std::deque<IMarkdownExtensionPtr> FPendingExtensions;
    // The setters only switch flags on, so a caller who wants one off again needs a new builder.
    TMarkdownRendererOptions FOptions = TMarkdownRendererOptions::SafeDefaults();
    int FNextOrdinal = 0;
    // Two flags, since UseGfm after UseCommonMark must skip the core but still queue its
    // extensions.
    bool FCommonMarkRegistered = false;
    bool FGfmRegistered = false;
};

struct TMarkdownPipeline {
    static IMarkdownPipelineBuilderPtr Create();
};

// Also a configuration provider, so that code holding a plain pipeline pointer can reach the
// configuration by a dynamic cast, as TMarkdownIncrementalParser::CreateParser does.
class TMarkdownPipelineInstance : public IMarkdownPipeline, public IMarkdownPipelineConfigurationProvider {
public:
    // Takes ownership. The configuration must not be null, as the methods dereference it
    // unchecked.
    explicit TMarkdownPipelineInstance(std::unique_ptr<TMarkdownPipelineConfiguration> configuration)
        : FConfiguration(std::move(configuration)) {}
    QString ToHtml(const QString& source) override;
    IMarkdownDocumentPtr Parse(const QString& source) override;
    // The reference lives as long as this pipeline, so whoever keeps it must keep the pipeline
    // too.
    const TMarkdownPipelineConfiguration& GetConfiguration() const override { return *FConfiguration; }

private:
    std::unique_ptr<TMarkdownPipelineConfiguration> FConfiguration;
};

} // namespace Lumora
