/*
 * Hands the test support a list of named stages, each a callable that takes a source text and
 * discards what it makes of it. Every stage starts from that text and does its own parsing, so
 * none relies on another having run. Most go through the one-call functions of TMarkdown;
 * RenderWith covers renderer options those calls do not take, and WalkToc reads a table of
 * contents entry by entry.
 */
#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/output/ast_dump.h"
#include "lumora/core/output/html_renderer.h"
#include "lumora/core/plugins/pipeline_configuration.h"
#include "tests/support/slice_growth.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Lumora;

namespace {

using Lumora::Testing::ExpectStagesAllocateOnlyForTheirText;
using Lumora::Testing::TTextStage;

// The HTML of a GFM document under renderer options other than the pipeline's own, with its hooks.
void RenderWith(const QString& source, void (*change)(TMarkdownRendererOptions&)) {
    const IMarkdownPipelinePtr pipeline = TMarkdown::CachedPipeline(TMarkdownDialect::Gfm, false);
    // The cast is to a reference, so a pipeline that does not provide its configuration throws
    // std::bad_cast here instead of yielding a null.
    const TMarkdownPipelineConfiguration& configuration =
        dynamic_cast<const IMarkdownPipelineConfigurationProvider&>(*pipeline).GetConfiguration();
    // A copy, so what the callback changes lasts for this one rendering and does not reach the
    // cached pipeline.
    TMarkdownRendererOptions options = configuration.RendererOptions();
    change(options);
    TMarkdownHtmlRenderer::RenderDocument(pipeline->Parse(source), options, &configuration.RendererHooks());
}

// Uses its own stack instead of recursion, so deeply nested entries do not deepen the call stack.
// The last entry comes off first: with A and B at the top and C under B, the order is B, C, A.
void WalkToc(const IMarkdownTocPtr& toc, const IMarkdownDocumentPtr& document) {
    std::vector<IMarkdownTocEntryPtr> stack(toc->begin(), toc->end());
    while (!stack.empty()) {
        // Held by value, since pop_back destroys the element that back() refers to.
        const IMarkdownTocEntryPtr entry = stack.back();
        stack.pop_back();
        // As the tool prints an entry.
        const QString line = entry->GetCaption() + u' ' + entry->GetAnchor();
        EXPECT_FALSE(line.isEmpty());
        TNodePtr<IMarkdownHeading> heading;
        TMarkdownToc::TryFindHeading(document, entry->GetAnchor(), heading);
        for (int i = 0; i < entry->GetChildCount(); ++i)
            stack.push_back(entry->GetChild(i));
    }
}

// Everything the core makes of a text: the tree, HTML under each set of options, streamed and incremental,
// Markdown written back, the tree dumps and the table of contents.
TEST(SliceGrowth, CoreOutputsOfADocumentDeepInALargeSourceAllocateOnlyForTheirText) {
    // The stages capture this by reference, so they can run only while the test body is still
    // active.
    const auto gfm = [](const QString& source) { return TMarkdown::Parse(source, TMarkdownDialect::Gfm); };
    ExpectStagesAllocateOnlyForTheirText({
        {"parse",
         [&](const QString& s) {
             gfm(s);
             TMarkdown::Parse(s, TMarkdownDialect::CommonMark);
         }},
        {"HTML",
         [](const QString& s) {
             TMarkdown::ToHtml(s, TMarkdownDialect::Gfm);
             TMarkdown::ToHtml(s, TMarkdownDialect::CommonMark);
             TMarkdown::ToUnsafeHtml(s, TMarkdownDialect::Gfm);
         }},
        {"HTML with raw HTML replaced",
         [](const QString& s) {
             // Returns each literal unchanged, so the replacement path runs without the callback
             // adding text of its own.
             TMarkdown::ToHtml(s, TMarkdownDialect::Gfm, [](const QString& literal, bool) { return literal; });
         }},
        {"HTML under other options",
         [](const QString& s) {
             // RenderWith takes a plain function pointer, so these lambdas must not capture
             // anything. Each starts from fresh options; settings do not add up from call to call.
             RenderWith(s, [](TMarkdownRendererOptions& o) { o.EscapeRawHtml = true; });
             RenderWith(s, [](TMarkdownRendererOptions& o) { o.AllowRawHtml = o.ApplyTagFilter = true; });
             RenderWith(s, [](TMarkdownRendererOptions& o) {
                 o.RestrictUrlSchemes = true;
                 o.AllowedUrlSchemes = {QStringLiteral("https")};
                 o.NoOpenerLinks = true;
             });
         }},
        {"streamed HTML",
         [](const QString& s) {
             // The sink drops every piece, so no output gathers on the caller's side.
             for (const bool unsafe : {false, true})
                 TMarkdown::WriteHtml(QString(s), TMarkdownDialect::Gfm, unsafe, [](QStringView) {});
         }},
        {"incremental HTML",
         [](const QString& s) {
             const IMarkdownIncrementalParserPtr parser = TMarkdown::CreateIncrementalParser(TMarkdownDialect::Gfm);
             // Handed over whole; a further chunk would grow the caller's own text, which the parser keeps.
             parser->Append(s);
             parser->ToHtml();
             // An edit after the first rendering, so the second ToHtml covers a document that has
             // changed since it was rendered.
             parser->ReplaceRange(1, 1, QStringLiteral("<"));
             parser->ToHtml();
         }},
        {"Markdown written back", [&](const QString& s) { TMarkdown::ToMarkdown(gfm(s)); }},
        {"tree dumps",
         [&](const QString& s) {
             const IMarkdownDocumentPtr document = gfm(s);
             for (const auto style : {TMarkdownAstDumpStyle::Lines, TMarkdownAstDumpStyle::Compact,
                                      TMarkdownAstDumpStyle::CompactBareText})
                 DumpMarkdownAst(document, style);
         }},
        {"table of contents",
         [&](const QString& s) {
             const IMarkdownDocumentPtr document = gfm(s);
             WalkToc(TMarkdownToc::FromDocument(document), document);
         }},
    });
}

} // namespace
