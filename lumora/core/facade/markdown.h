#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/output/html_renderer.h"
#include "lumora/core/plugins/extensions_interfaces.h"
#include "lumora/core/plugins/incremental_interfaces.h"

namespace Lumora {

// The library's front door. One built pipeline per dialect and safety level is kept for the whole process.
class TMarkdown {
public:
    static QString Version();
    static IMarkdownDocumentPtr Parse(const QString& source, TMarkdownDialect dialect);
    static QString ToHtml(const QString& source, TMarkdownDialect dialect);
    // Safe HTML in which replacement(literal, isBlock) stands for each piece of raw HTML, and
    // mathReplacement, when given, for each formula.
    static QString ToHtml(const QString& source, TMarkdownDialect dialect,
                          const TMarkdownHtmlRenderer::TRawHtmlReplacement& replacement,
                          const TMarkdownHtmlRenderer::TMathReplacement& mathReplacement = nullptr);
    // Raw HTML kept and unsafe links allowed.
    static QString ToUnsafeHtml(const QString& source, TMarkdownDialect dialect);
    // The HTML of ToHtml with a raw HTML replacement for a document that Parse made of the dialect, so that a
    // caller can read the tree as well.
    static QString ToHtml(const IMarkdownDocumentPtr& document, TMarkdownDialect dialect,
                          const TMarkdownHtmlRenderer::TRawHtmlReplacement& replacement,
                          const TMarkdownHtmlRenderer::TMathReplacement& mathReplacement = nullptr);
    // The HTML of ToHtml (or of ToUnsafeHtml when unsafe), handed to sink piece by piece. The tree is built,
    // rendered and let go a few top-level blocks at a time, so that neither the whole tree nor the whole
    // output is ever held. A caller that knows the source holds no U+0000 (LoadTextFile tells) passes
    // mayHoldNuls false, so that it is not searched for one again.
    static void WriteHtml(QString&& source, TMarkdownDialect dialect, bool unsafe,
                          const TMarkdownHtmlRenderer::TOutputSink& sink, bool mayHoldNuls = true);
    // The HTML of a Markdown file, loaded as LoadTextFile loads it, handed to sink as WriteHtml hands it on.
    // A long UTF-8 file is parsed as it is decoded. Throws EMarkdownError as LoadTextFile does.
    static void WriteHtmlOfFile(const QString& fileName, TMarkdownDialect dialect, bool unsafe,
                                const TMarkdownHtmlRenderer::TOutputSink& sink);
    // Receives a piece of a document's tree with the HTML of its blocks; the piece is let go when it returns.
    using THtmlPieceSink = std::function<void(const IMarkdownDocumentPtr& piece, QString&& html)>;
    // The HTML of ToHtml with the replacements, made as WriteHtml makes it: the tree is built, rendered and let
    // go a few top-level blocks at a time, each piece handed to take in document order with its HTML, which
    // joined is that of the whole document. The replacements are called in document order throughout.
    static void WriteHtmlPieces(const QString& source, TMarkdownDialect dialect,
                                const TMarkdownHtmlRenderer::TRawHtmlReplacement& replacement,
                                const TMarkdownHtmlRenderer::TMathReplacement& mathReplacement,
                                const THtmlPieceSink& take);
    // Empty for a null document.
    static QString ToMarkdown(const IMarkdownDocumentPtr& document);
    // An incremental parser over the dialect's safe pipeline.
    static IMarkdownIncrementalParserPtr CreateIncrementalParser(TMarkdownDialect dialect);

    // The cached pipeline of a dialect and safety level, built on first use.
    static IMarkdownPipelinePtr CachedPipeline(TMarkdownDialect dialect, bool unsafe);
};

} // namespace Lumora
