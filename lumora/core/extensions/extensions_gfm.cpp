/*
 * Wires the GFM additions into a pipeline: tables, task lists, strikethrough, autolinks and the
 * tag filter, each as its own extension that can be set up separately. Setup only registers
 * parsers, processors and hooks or sets a builder option; the parsing classes come from the parser
 * headers, while the small renderer hooks for strikethrough and checkboxes are implemented here.
 */
#include "lumora/core/extensions/extensions_gfm.h"

#include "lumora/core/ast/node_names.h"
#include "lumora/core/parser/parser_blocks.h"
#include "lumora/core/parser/parser_inlines.h"

namespace Lumora {

void TGfmTableExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    pipeline.RegisterBlockParser(std::make_shared<TGfmTableBlockStarter>(), QStringLiteral("|:-"), 675);
}

void TGfmTaskListExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    // TGfmInlineParser serves task markers and the autolinks alike; the kind passed to it selects
    // the behaviour.
    pipeline.RegisterInlineParser(std::make_shared<TGfmInlineParser>(TGfmInlineKind::TaskListMarker),
                                  QStringLiteral("["), 950);
    // The checked and unchecked states are separate node names, so each gets its own hook instance
    // with fixed HTML.
    pipeline.RegisterRendererHook(
        std::make_shared<TTaskCheckboxRendererHook>(
            TaskCheckedNodeName(), QStringLiteral("<input checked=\"\" disabled=\"\" type=\"checkbox\">")),
        50);
    pipeline.RegisterRendererHook(
        std::make_shared<TTaskCheckboxRendererHook>(TaskUncheckedNodeName(),
                                                    QStringLiteral("<input disabled=\"\" type=\"checkbox\">")),
        50);
}

void TGfmStrikethroughExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    // Processor and hook must agree on StrikethroughNodeName(), which ties the parsed node to its
    // "<del>" tags.
    pipeline.RegisterDelimiterProcessor(std::make_shared<TStrikethroughDelimiterProcessor>(), 50);
    pipeline.RegisterRendererHook(std::make_shared<TStrikethroughRendererHook>(), 50);
}

void TGfmAutolinkExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    pipeline.RegisterInlineParser(std::make_shared<TGfmInlineParser>(TGfmInlineKind::WwwAutolink), QStringLiteral("w"),
                                  480);
    pipeline.RegisterInlineParser(std::make_shared<TGfmInlineParser>(TGfmInlineKind::UrlAutolink), QStringLiteral("hf"),
                                  470);
    pipeline.RegisterInlineParser(std::make_shared<TGfmInlineParser>(TGfmInlineKind::EmailAutolink),
                                  QStringLiteral("@"), 460);
}

void TGfmTagFilterExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    pipeline.TagFilter();
}

void TStrikethroughRendererHook::RenderEnter(IMarkdownHtmlWriter& writer, const IMarkdownNodePtr&) {
    writer.WriteRaw(QStringLiteral("<del>"));
}

void TStrikethroughRendererHook::RenderLeave(IMarkdownHtmlWriter& writer, const IMarkdownNodePtr&) {
    writer.WriteRaw(QStringLiteral("</del>"));
}

void TTaskCheckboxRendererHook::RenderEnter(IMarkdownHtmlWriter& writer, const IMarkdownNodePtr&) {
    // Written without escaping, so FInputHtml must be finished markup.
    writer.WriteRaw(FInputHtml);
}

// An HTML input element has no closing tag, so nothing follows.
void TTaskCheckboxRendererHook::RenderLeave(IMarkdownHtmlWriter&, const IMarkdownNodePtr&) {}

} // namespace Lumora
