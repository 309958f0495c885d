/*
 * Gathers parsers, processors, hooks and options, then turns them into a pipeline that parses
 * Markdown and renders it to HTML. Registering calls fill lists of entries numbered from one
 * shared counter, while extensions wait in a queue. Build empties that queue first, since an
 * extension's Setup registers its parts through the same builder, and then hands lists and options
 * to a configuration. The resulting instance uses that one configuration for parsing and for
 * rendering.
 */
#include "lumora/core/facade/pipeline.h"

#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/core/extensions/extensions_gfm.h"
#include "lumora/core/extensions/extensions_math.h"
#include "lumora/core/extensions/extensions_toc.h"
#include "lumora/core/output/html_renderer.h"
#include "lumora/core/parser/parser_blocks.h"
#include "lumora/core/parser/parser_inlines.h"
#include "lumora/core/text/url_safety.h"

namespace Lumora {

namespace {

// One row of the table from which UseCommonMark makes a block starter. Name and Triggers must be
// null-terminated, as QString::fromUtf16 is called on them without a length.
struct TCoreBlockStart {
    const char16_t* Name;
    TCommonMarkBlockKind Kind;
    const char16_t* Triggers;
    int Priority;
};

// Rows may share a trigger: "-" stands in setextheading (700), thematicbreak (650) and listitem
// (600). CommonMark ranks a setext underline above a thematic break and a thematic break above a
// list item, and the numbers keep that order.
constexpr TCoreBlockStart CoreBlockStarts[] = {
    {u"blockquote", TCommonMarkBlockKind::BlockQuote, u">", 900},
    {u"atxheading", TCommonMarkBlockKind::AtxHeading, u"#", 850},
    {u"fencedcode", TCommonMarkBlockKind::FencedCode, u"`~", 800},
    {u"htmlblock", TCommonMarkBlockKind::HtmlBlock, u"<", 750},
    {u"setextheading", TCommonMarkBlockKind::SetextHeading, u"=-", 700},
    {u"thematicbreak", TCommonMarkBlockKind::ThematicBreak, u"*-_", 650},
    {u"listitem", TCommonMarkBlockKind::ListItem, u"*+-0123456789", 600},
    {u"indentedcode", TCommonMarkBlockKind::IndentedCode, u"", 550},
};

struct TCoreInline {
    const char16_t* Name;
    TCommonMarkInlineKind Kind;
    const char16_t* Triggers;
    int Priority;
};

// No character triggers two of these rows, so they do not compete with one another; their
// priorities matter beside inline parsers registered elsewhere for the same character.
constexpr TCoreInline CoreInlines[] = {
    {u"backslash", TCommonMarkInlineKind::Backslash, u"\\", 900},
    {u"linebreak", TCommonMarkInlineKind::LineEnding, u"\n", 850},
    {u"emphasis", TCommonMarkInlineKind::EmphasisRun, u"*_", 800},
    {u"codespan", TCommonMarkInlineKind::CodeSpan, u"`", 750},
    {u"anglebracket", TCommonMarkInlineKind::AngleBracket, u"<", 700},
    {u"entity", TCommonMarkInlineKind::Entity, u"&", 650},
    {u"linkopener", TCommonMarkInlineKind::LinkOpener, u"[", 600},
    {u"imageopener", TCommonMarkInlineKind::ImageOpener, u"!", 550},
    {u"linkcloser", TCommonMarkInlineKind::LinkCloser, u"]", 500},
};

} // namespace

// A new builder has the safe default options and nothing registered, not even the CommonMark core,
// which UseCommonMark or UseGfm must add.
IMarkdownPipelineBuilderPtr TMarkdownPipeline::Create() {
    return std::make_shared<TMarkdownPipelineBuilder>();
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::UseCommonMark() {
    // UseGfm calls this method too, so without the flag a caller using both would register the 17
    // core parsers twice.
    if (FCommonMarkRegistered)
        return *this;
    FCommonMarkRegistered = true;
    // Block and inline parsers draw on the same counter: on a fresh builder the block rows get
    // ordinals 0 to 7 and the inline rows 8 to 16.
    for (const auto& start : CoreBlockStarts)
        RegisterBlockParser(std::make_shared<TCommonMarkBlockStarter>(QString::fromUtf16(start.Name), start.Kind),
                            QString::fromUtf16(start.Triggers), start.Priority);
    for (const auto& parser : CoreInlines)
        RegisterInlineParser(std::make_shared<TCommonMarkInlineParser>(QString::fromUtf16(parser.Name), parser.Kind),
                             QString::fromUtf16(parser.Triggers), parser.Priority);
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::UseGfm() {
    // The core is registered at once but the extensions below are only queued, so whatever their
    // Setup registers gets higher ordinals than the core parsers.
    UseCommonMark();
    if (FGfmRegistered)
        return *this;
    FGfmRegistered = true;
    // The queue is first in, first out, so this order is also the order in which Build sets the
    // extensions up.
    Use(std::make_shared<TGfmTableExtension>());
    Use(std::make_shared<TGfmTaskListExtension>());
    Use(std::make_shared<TGfmStrikethroughExtension>());
    Use(std::make_shared<TGfmAutolinkExtension>());
    Use(std::make_shared<TGfmTagFilterExtension>());
    Use(std::make_shared<TMathExtension>());
    Use(std::make_shared<TAlertExtension>());
    Use(std::make_shared<TTocExtension>());
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::Use(const IMarkdownExtensionPtr& extension) {
    // A null extension is dropped here, because Build calls Setup without a check. Duplicates are
    // kept: an extension passed twice is set up twice.
    if (extension)
        FPendingExtensions.push_back(extension);
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::XhtmlOutput() {
    FOptions.XhtmlOutput = true;
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::UnsafeHtml() {
    // Affects raw HTML alone; unsafe links have a switch of their own in UnsafeLinks.
    FOptions.AllowRawHtml = true;
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::UnsafeLinks() {
    FOptions.AllowUnsafeLinks = true;
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::TagFilter() {
    FOptions.ApplyTagFilter = true;
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::EscapeRawHtml() {
    // Leaves AllowRawHtml as it is, so both flags can be set at once.
    FOptions.EscapeRawHtml = true;
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::AllowUrlSchemes(const QStringList& schemes) {
    // Normalise everything first, so that an invalid name leaves the options unchanged.
    QStringList normalized;
    normalized.reserve(schemes.size());
    for (const QString& scheme : schemes)
        normalized.append(TMarkdownUrlSafety::NormalizedScheme(scheme));
    // Replaces the list of an earlier call instead of adding to it. An empty list still turns the
    // restriction on.
    FOptions.AllowedUrlSchemes = normalized;
    FOptions.RestrictUrlSchemes = true;
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::NoOpenerLinks() {
    FOptions.NoOpenerLinks = true;
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::RegisterBlockParser(const IMarkdownBlockParserPtr& parser,
                                                                        const QString& triggerCharacters,
                                                                        int priority) {
    // The ordinal records the order of registration across all five lists, not within this one: a
    // block parser registered right after UseCommonMark on a fresh builder gets 17.
    FBlockParsers.push_back({parser, triggerCharacters, priority, FNextOrdinal++});
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::RegisterInlineParser(const IMarkdownInlineParserPtr& parser,
                                                                         const QString& triggerCharacters,
                                                                         int priority) {
    FInlineParsers.push_back({parser, triggerCharacters, priority, FNextOrdinal++});
    return *this;
}

IMarkdownPipelineBuilder&
TMarkdownPipelineBuilder::RegisterDelimiterProcessor(const IMarkdownDelimiterProcessorPtr& processor, int priority) {
    FDelimiterProcessors.push_back({processor, priority, FNextOrdinal++});
    return *this;
}

IMarkdownPipelineBuilder& TMarkdownPipelineBuilder::RegisterRendererHook(const IMarkdownRendererHookPtr& hook,
                                                                         int priority) {
    FRendererHooks.push_back({hook, priority, FNextOrdinal++});
    return *this;
}

IMarkdownPipelineBuilder&
TMarkdownPipelineBuilder::RegisterDocumentProcessor(const IMarkdownDocumentProcessorPtr& processor, int priority) {
    FDocumentProcessors.push_back({processor, priority, FNextOrdinal++});
    return *this;
}

IMarkdownPipelinePtr TMarkdownPipelineBuilder::Build() {
    // An extension queued by another's Setup is set up in the same loop.
    while (!FPendingExtensions.empty()) {
        // Copied and popped before Setup runs, because Setup may push onto this queue through Use.
        // The copy also keeps the extension alive when the queue held the last reference to it.
        IMarkdownExtensionPtr extension = FPendingExtensions.front();
        FPendingExtensions.pop_front();
        extension->Setup(*this);
    }
    // The lists are passed without std::move and the queue is now empty, so a later Build starts
    // from the same registrations, plus those added since, without repeating the Setups already
    // run.
    auto configuration = std::make_unique<TMarkdownPipelineConfiguration>(
        FBlockParsers, FInlineParsers, FDelimiterProcessors, FRendererHooks, FDocumentProcessors, FOptions);
    return std::make_shared<TMarkdownPipelineInstance>(std::move(configuration));
}

IMarkdownDocumentPtr TMarkdownPipelineInstance::Parse(const QString& source) {
    // Each call has a block parser of its own, so no parser state passes from one source to the
    // next.
    TBlockParser parser(*FConfiguration);
    return parser.Parse(source);
}

QString TMarkdownPipelineInstance::ToHtml(const QString& source) {
    const IMarkdownDocumentPtr document = Parse(source);
    // Options and hooks come from the configuration that Parse used, so tree and output follow the
    // same setup. The hooks are passed by address, which stays valid during the call because this
    // instance owns the configuration.
    return TMarkdownHtmlRenderer::RenderDocument(document, FConfiguration->RendererOptions(),
                                                 &FConfiguration->RendererHooks());
}

} // namespace Lumora
