#pragma once

#include "lumora/core/output/writer_pieces.h"

#include <QChar>

namespace Lumora {

// Spells emphasis so that it reads back as the same tree. Delimiters written next to each other form one run,
// and the parser pairs runs by their whole lengths (and the rule of three), so a node flush against its parent's
// delimiter or its sibling's mostly takes the other character; strong as the only child shares its parent's runs
// ("***a***"), and mixed emphasis and strong may share one ("***a** b*"). "_" goes only where it opens and
// closes, "*" wherever the choice is free. Each choice is checked against the parser's pairing
// (writer_emphasis_pairing.h), and where it fails others are tried, down to leaving literal stars beside a run,
// or between two, unescaped where a run needs their length.
class TEmphasisDelimiterChooser {
public:
    // Chooses the character of every emphasis item of the pieces, and the spelling of the text characters beside
    // their runs that the pairing needs.
    static void Spell(TInlinePieces& pieces);

    static bool CanOpenUnderscore(QChar previous, QChar next);
    static bool CanCloseUnderscore(QChar previous, QChar next);
};

} // namespace Lumora
