#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QChar>
#include <QString>
#include <unordered_map>
#include <utility>

namespace Lumora {

// The literal of a node with text of its own (an IMarkdownText), else empty.
QString LiteralOf(const IMarkdownNodePtr& node);

// How the writer spells the emphasis of a tree: the delimiter character of each emphasis and strong node,
// and per text how many delimiter characters at its start and at its end go unescaped, to join the run
// beside them.
struct TEmphasisSpelling {
    std::unordered_map<const IMarkdownNode*, QChar> Delimiters;
    std::unordered_map<const IMarkdownNode*, std::pair<int, int>> UnescapedEnds;
};

// Spells emphasis so that it reads back as the same tree. Delimiters written next to each other form one
// run, and the parser pairs runs by their whole lengths (and the rule of three), so a node flush against its
// parent's delimiter or its sibling's mostly takes the other character; strong as the only child shares its
// parent's runs ("***a***"), and mixed emphasis and strong may share one ("***a** b*"). "_" goes only where
// it opens and closes, "*" wherever the choice is free. Each choice is checked against the parser's pairing
// (writer_emphasis_pairing.h), and where it fails others are tried, down to leaving literal stars beside a
// run, or between two, unescaped where a run needs their length.
class TEmphasisDelimiterChooser {
public:
    static TEmphasisSpelling Spell(const IMarkdownNodePtr& root);

    // The first and last character the writer produces for a node: what the flanking rules see on either
    // side of a delimiter next to it.
    static QChar FirstWrittenChar(const IMarkdownNodePtr& node);
    static QChar LastWrittenChar(const IMarkdownNodePtr& node);

    static bool CanOpenUnderscore(QChar previous, QChar next);
    static bool CanCloseUnderscore(QChar previous, QChar next);
};

} // namespace Lumora
