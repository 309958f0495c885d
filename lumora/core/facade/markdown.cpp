#include "lumora/core/facade/markdown.h"

#include "lumora/core/base/char_search.h"
#include "lumora/core/facade/piece_threads.h"
#include "lumora/core/facade/pipeline.h"
#include "lumora/core/incremental/parser_incremental.h"
#include "lumora/core/output/writer_markdown.h"
#include "lumora/core/parser/parser_blocks.h"
#include "lumora/core/text/arriving_text.h"
#include "lumora/core/text/text_file_format.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace Lumora {

namespace {

// Slot i is dialect * 2 + unsafe. A slot is read without the lock; the build and the store happen under
// it. The slots are atomic so that the unlocked read of a slot that another thread is filling is safe.
struct TPipelineCache {
    std::atomic<IMarkdownPipelinePtr> Slots[4];
    std::mutex Lock;
};

TPipelineCache& Cache() {
    static TPipelineCache cache;
    return cache;
}

IMarkdownPipelinePtr BuildDialectPipeline(TMarkdownDialect dialect, bool unsafe) {
    IMarkdownPipelineBuilderPtr builder = TMarkdownPipeline::Create();
    builder->UseCommonMark();
    if (dialect == TMarkdownDialect::Gfm)
        builder->UseGfm();
    if (unsafe) {
        builder->UnsafeHtml();
        builder->UnsafeLinks();
    }
    return builder->Build();
}

// About how much source a piece of the tree covers when HTML is written as the tree is built: enough that
// the work per piece is lost in that of its blocks, little beside the source and the staging blocks.
constexpr int HtmlPieceUnits = 64 * 1024;

// U+0000 is the scanners' "no character"; CommonMark replaces it before parsing.
QString WithoutNulls(const QString& source) {
    if (!ContainsChar(source, u'\0'))
        return source;
    QString out = source;
    ReplaceNulsInPlace(reinterpret_cast<char16_t*>(out.data()), 0, out.size());
    return out;
}

bool AllProcessorsLocalForHtml(const TMarkdownPipelineConfiguration& configuration);

// Hands take the document's pieces as ParseInPieces makes them, or the whole document when one of the
// pipeline's document processors needs more of it than a piece.
void ForEachHtmlPiece(const IMarkdownPipelinePtr& pipeline, const TMarkdownPipelineConfiguration& configuration,
                      const QString& text, const TBlockParser::TDocumentPieceSink& take) {
    if (!AllProcessorsLocalForHtml(configuration)) {
        take(pipeline->Parse(text));
        return;
    }
    TBlockParser parser(configuration);
    parser.ParseInPieces(text, HtmlPieceUnits, take);
}

// Pieces of a text this long are parsed on two threads while the calling thread renders those before
// them; below it, starting the thread and handing a few pieces over costs more than the overlap gains
// (measured: a text of 600 K characters is written a twentieth slower on two threads, one of 1 M a little
// faster).
constexpr int ParallelPieceUnits = 16 * HtmlPieceUnits;
// Whether a text of length characters is parsed on two threads.
bool ParsesBeside(qsizetype length) {
    return length >= ParallelPieceUnits && QThread::idealThreadCount() > 1;
}

// The pieces of text for take: on two threads when the text is long, else on this one.
void ParseHtmlPieces(const IMarkdownPipelinePtr& pipeline, const TMarkdownPipelineConfiguration& configuration,
                     const QString& text, const TBlockParser::TDocumentPieceSink& take) {
    if (ParsesBeside(text.size()) && AllProcessorsLocalForHtml(configuration))
        ParsePiecesOnTwoThreads(configuration, text, HtmlPieceUnits, take);
    else
        ForEachHtmlPiece(pipeline, configuration, text, take);
}

bool AllProcessorsLocalForHtml(const TMarkdownPipelineConfiguration& configuration) {
    const auto& processors = configuration.DocumentProcessors();
    return std::all_of(processors.begin(), processors.end(),
                       [](const IMarkdownDocumentProcessorPtr& processor) { return processor->IsLocalForHtml(); });
}

} // namespace

QString TMarkdown::Version() {
    return QStringLiteral("2.3.0");
}

IMarkdownPipelinePtr TMarkdown::CachedPipeline(TMarkdownDialect dialect, bool unsafe) {
    TPipelineCache& cache = Cache();
    auto& slot = cache.Slots[static_cast<int>(dialect) * 2 + (unsafe ? 1 : 0)];
    if (IMarkdownPipelinePtr held = slot.load(std::memory_order_acquire))
        return held;
    std::lock_guard<std::mutex> guard(cache.Lock);
    if (IMarkdownPipelinePtr held = slot.load(std::memory_order_acquire))
        return held;
    // A failed build throws before the store, so the slot stays empty and the next call tries again.
    IMarkdownPipelinePtr built = BuildDialectPipeline(dialect, unsafe);
    slot.store(built, std::memory_order_release);
    return built;
}

IMarkdownDocumentPtr TMarkdown::Parse(const QString& source, TMarkdownDialect dialect) {
    return CachedPipeline(dialect, false)->Parse(WithoutNulls(source));
}

QString TMarkdown::ToHtml(const QString& source, TMarkdownDialect dialect) {
    return CachedPipeline(dialect, false)->ToHtml(WithoutNulls(source));
}

QString TMarkdown::ToHtml(const QString& source, TMarkdownDialect dialect,
                          const TMarkdownHtmlRenderer::TRawHtmlReplacement& replacement,
                          const TMarkdownHtmlRenderer::TMathReplacement& mathReplacement) {
    return ToHtml(CachedPipeline(dialect, false)->Parse(WithoutNulls(source)), dialect, replacement, mathReplacement);
}

QString TMarkdown::ToUnsafeHtml(const QString& source, TMarkdownDialect dialect) {
    return CachedPipeline(dialect, true)->ToHtml(WithoutNulls(source));
}

QString TMarkdown::ToHtml(const IMarkdownDocumentPtr& document, TMarkdownDialect dialect,
                          const TMarkdownHtmlRenderer::TRawHtmlReplacement& replacement,
                          const TMarkdownHtmlRenderer::TMathReplacement& mathReplacement) {
    const auto& provider = dynamic_cast<const IMarkdownPipelineConfigurationProvider&>(*CachedPipeline(dialect, false));
    const TMarkdownPipelineConfiguration& configuration = provider.GetConfiguration();
    return TMarkdownHtmlRenderer::RenderDocument(document, configuration.RendererOptions(),
                                                 &configuration.RendererHooks(), replacement, mathReplacement);
}

void TMarkdown::WriteHtml(QString&& source, TMarkdownDialect dialect, bool unsafe,
                          const TMarkdownHtmlRenderer::TOutputSink& sink, bool mayHoldNuls) {
    const IMarkdownPipelinePtr pipeline = CachedPipeline(dialect, unsafe);
    const auto& provider = dynamic_cast<const IMarkdownPipelineConfigurationProvider&>(*pipeline);
    const TMarkdownPipelineConfiguration& configuration = provider.GetConfiguration();
    const TMarkdownRendererOptions& options = configuration.RendererOptions();
    const TMarkdownRendererHookMap* hooks = &configuration.RendererHooks();
    const QString text = mayHoldNuls ? WithoutNulls(source) : source;
    source = QString();
    TMarkdownHtmlRenderer::RenderPiecesTo(
        [&](const auto& render) { ParseHtmlPieces(pipeline, configuration, text, render); }, options, hooks, sink);
}

void TMarkdown::WriteHtmlOfFile(const QString& fileName, TMarkdownDialect dialect, bool unsafe,
                                const TMarkdownHtmlRenderer::TOutputSink& sink) {
    const IMarkdownPipelinePtr pipeline = CachedPipeline(dialect, unsafe);
    const auto& provider = dynamic_cast<const IMarkdownPipelineConfigurationProvider&>(*pipeline);
    const TMarkdownPipelineConfiguration& configuration = provider.GetConfiguration();
    const QFileInfo info(fileName);
    // A UTF-8 text decodes to at most as many characters as it has bytes. A file too large to load fails
    // below as it always did, before its room is made.
    const qint64 bytes = info.isFile() ? info.size() : 0;
    if (bytes <= MaxDocumentBytes && ParsesBeside(static_cast<qsizetype>(bytes)) &&
        AllProcessorsLocalForHtml(configuration)) {
        // The file is decoded here while the other thread reads its lines as they arrive.
        TArrivingText text(static_cast<qsizetype>(bytes));
        bool arrived = false;
        try {
            TMarkdownHtmlRenderer::RenderPiecesTo(
                [&](const auto& render) {
                    ParseArrivingPiecesOnTwoThreads(
                        configuration, text,
                        [&] {
                            try {
                                arrived = TryLoadUtf8Arriving(fileName, text);
                            } catch (...) {
                                text.Abandon();
                                throw;
                            }
                            if (!arrived)
                                text.Abandon();
                        },
                        HtmlPieceUnits, render);
                },
                configuration.RendererOptions(), &configuration.RendererHooks(), sink);
            return;
        } catch (const ETextAbandoned&) {
            // Not a UTF-8 file without a mark after all: nothing was written yet.
            if (arrived)
                throw;
        }
    }
    TMarkdownTextFormat format = TMarkdownTextFormat::Default();
    bool holdsNul = true;
    QString source = LoadTextFile(fileName, format, nullptr, &holdsNul);
    WriteHtml(std::move(source), dialect, unsafe, sink, holdsNul);
}

void TMarkdown::WriteHtmlPieces(const QString& source, TMarkdownDialect dialect,
                                const TMarkdownHtmlRenderer::TRawHtmlReplacement& replacement,
                                const TMarkdownHtmlRenderer::TMathReplacement& mathReplacement,
                                const THtmlPieceSink& take) {
    const IMarkdownPipelinePtr pipeline = CachedPipeline(dialect, false);
    const auto& provider = dynamic_cast<const IMarkdownPipelineConfigurationProvider&>(*pipeline);
    const TMarkdownPipelineConfiguration& configuration = provider.GetConfiguration();
    // A renderer per piece is one over the whole: between top-level blocks it holds no state. The
    // replacements may hold some, so every piece calls the same ones.
    const TMarkdownHtmlRenderer::TRawHtmlReplacement shared =
        replacement ? [&replacement](const QString& literal, bool isBlock) { return replacement(literal, isBlock); }
                    : TMarkdownHtmlRenderer::TRawHtmlReplacement();
    const TMarkdownHtmlRenderer::TMathReplacement sharedMath =
        mathReplacement ? [&mathReplacement](const TMarkdownHtmlRenderer::TMath& math) { return mathReplacement(math); }
                        : TMarkdownHtmlRenderer::TMathReplacement();
    const QString text = WithoutNulls(source);
    ParseHtmlPieces(pipeline, configuration, text, [&](IMarkdownDocumentPtr piece) {
        take(piece, TMarkdownHtmlRenderer::RenderDocument(piece, configuration.RendererOptions(),
                                                          &configuration.RendererHooks(), shared, sharedMath));
    });
}

QString TMarkdown::ToMarkdown(const IMarkdownDocumentPtr& document) {
    if (!document)
        return {};
    return TMarkdownWriter::WriteDocument(document);
}

IMarkdownIncrementalParserPtr TMarkdown::CreateIncrementalParser(TMarkdownDialect dialect) {
    return TMarkdownIncrementalParser::CreateParser(CachedPipeline(dialect, false));
}

} // namespace Lumora
