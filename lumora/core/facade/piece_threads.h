#pragma once

#include "lumora/core/parser/parser_blocks.h"
#include "lumora/core/plugins/pipeline_configuration.h"
#include "lumora/core/text/arriving_text.h"

#include <QString>

#include <functional>

namespace Lumora {

// Parses a long text into the pieces TBlockParser::ParseInPieces makes, on this thread and one of its own,
// and hands them to take on this thread, in order. The document processors must all be local for HTML.
//
// The text is cut in two at a heading near the middle of what is left to read, and each thread reads the
// block structure of one part with a parser of its own. Where the first part's parser, reading the heading
// itself, finds that every block before it closed there, the second part reads as the whole text would;
// otherwise the first parser reads on to the end and the second part is left. Both threads then build the
// pieces, with the references of both parts (the first part's win), while this one also renders them.
// A failure on either side stops both and is thrown here.
void ParsePiecesOnTwoThreads(const TMarkdownPipelineConfiguration& configuration, const QString& text, int pieceUnits,
                             const TBlockParser::TDocumentPieceSink& take);

// The same for a text that load, run on this thread first, decodes meanwhile (it ends the text, or
// abandons it). The other thread reads the first part's lines as they arrive. Throws ETextAbandoned,
// having handed take nothing, when the text is abandoned.
void ParseArrivingPiecesOnTwoThreads(const TMarkdownPipelineConfiguration& configuration, TArrivingText& text,
                                     const std::function<void()>& load, int pieceUnits,
                                     const TBlockParser::TDocumentPieceSink& take);

// Where a text may be cut for the two parsers, searched from from on, then from notBefore on: the start of
// a line that opens a heading ("#" run, then a space, a tab or the line's end) after an empty line; -1 when
// there is none.
int FindPartCut(const QString& text, int notBefore, int from, int end);

} // namespace Lumora
