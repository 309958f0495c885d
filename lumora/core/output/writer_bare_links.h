#pragma once

#include "lumora/core/output/writer_pieces.h"

namespace Lumora {

// A link written bare ends where the parser's end trimming ends it, which looks at what follows it up to the next
// blank or "<" (or "]" inside an open bracket), delimiters included. Decides on the pieces what lies around the
// bare links so that each ends where it did: the "[" that opens a bracket again before a link whose tail holds a
// "]", the spelling of the text after it up to its blank, a hard break after it, tabs right before it.
void SpellAroundBareLinks(TInlinePieces& pieces);

// Whether a bare address link would take in the character beside it: it reaches back over the characters of
// the local part and on over those of a domain.
bool ExtendsBareAddress(const TWrittenPiece& link, char32_t c, bool before);
// Whether an address link goes out bare as itself: its text is an address that the bare form takes in whole,
// and its destination the one the bare form gives it.
bool ReadsBackAsBareAddress(const IMarkdownNodePtr& node);
// Whether a character written right after, or right before, a bare address link leaves it where it is.
bool EndsBareAddress(QChar next);
bool EndsBareAddressBefore(QChar previous);
// Whether a bare address link that starts with "www." would read as a link to a web address after the character
// written before it: a blank, the line's start, "(" or a delimiter character.
bool StartsWebLinkAfter(const QString& address, QChar previous);

} // namespace Lumora
