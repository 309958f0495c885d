#pragma once

// What must hold of the pieces a long text is parsed into on two threads, for any text: checked by the
// pieces fuzz target (which aborts on a problem) and by the tests of the two-thread parse. Header only and
// free of the test framework, as document_invariants.h is.
#include "lumora/core/facade/markdown.h"
#include "lumora/core/facade/piece_threads.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <thread>
#include <vector>

namespace Lumora::Testing {

// The top-level blocks of documents, one line each: kind, source range and, for a heading, its line.
inline QStringList TopLevelOutline(const std::vector<IMarkdownDocumentPtr>& documents) {
    QStringList lines;
    for (const IMarkdownDocumentPtr& document : documents)
        for (int i = 0; i < document->GetChildCount(); ++i) {
            const IMarkdownNodePtr block = document->GetChild(i);
            const TMarkdownSegment segment = block->GetSegment();
            QString line = QStringLiteral("%1 [%2,%3)")
                               .arg(static_cast<int>(block->GetKind()))
                               .arg(segment.StartOffset)
                               .arg(segment.EndOffset);
            if (auto heading = dynamic_pointer_cast<IMarkdownHeading>(block))
                line += QStringLiteral(" line %1").arg(heading->GetSourceLine());
            lines << line;
        }
    return lines;
}

// How the pieces of text, parsed on two threads in pieces of pieceUnits (GFM), differ from its parse as a
// whole, one line each; empty when they do not. The pieces must render to the same HTML and have the same
// top-level blocks, and come on the calling thread. With arriving, the text reaches the other thread in runs
// of a few characters, as a decoded file does; pieces, when given, gets how many pieces there were.
inline QStringList PieceProblems(const QString& text, bool arriving, int pieceUnits, size_t* pieces = nullptr) {
    // U+0000 is replaced before any parser sees it, as the library's HTML paths do.
    const QString source = QString(text).replace(QChar(0), QChar(0xFFFD));
    const IMarkdownPipelinePtr pipeline = TMarkdown::CachedPipeline(TMarkdownDialect::Gfm, false);
    const auto& configuration =
        dynamic_cast<const IMarkdownPipelineConfigurationProvider&>(*pipeline).GetConfiguration();
    std::vector<IMarkdownDocumentPtr> taken;
    bool elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    const auto take = [&](IMarkdownDocumentPtr piece) {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        taken.push_back(std::move(piece));
    };
    if (arriving) {
        TArrivingText text(source.size());
        ParseArrivingPiecesOnTwoThreads(
            configuration, text,
            [&] {
                const auto* from = reinterpret_cast<const char16_t*>(source.constData());
                for (qsizetype at = 0; at < source.size(); at += 7) {
                    const qsizetype run = std::min<qsizetype>(7, source.size() - at);
                    std::copy_n(from + at, run, text.WritableData() + at);
                    text.Publish(at + run);
                }
                text.Finish(source.size());
            },
            pieceUnits, take);
    } else {
        ParsePiecesOnTwoThreads(configuration, source, pieceUnits, take);
    }
    QString html;
    for (const IMarkdownDocumentPtr& piece : taken)
        html += TMarkdown::ToHtml(piece, TMarkdownDialect::Gfm, nullptr);
    const IMarkdownDocumentPtr whole = TMarkdown::Parse(source, TMarkdownDialect::Gfm);
    QStringList problems;
    if (elsewhere)
        problems << QStringLiteral("a piece came on another thread");
    if (html != TMarkdown::ToHtml(whole, TMarkdownDialect::Gfm, nullptr))
        problems << QStringLiteral("the pieces' HTML is not the whole text's");
    const QStringList outline = TopLevelOutline(taken);
    const QStringList expected = TopLevelOutline({whole});
    if (outline != expected)
        problems << QStringLiteral("top-level blocks of the pieces:") << outline << QStringLiteral("of the whole text:")
                 << expected;
    if (pieces)
        *pieces = taken.size();
    return problems;
}

} // namespace Lumora::Testing
