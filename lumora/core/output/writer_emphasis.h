#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QChar>
#include <QString>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Lumora {

// The literal of a node with text of its own (an IMarkdownText), else empty.
QString LiteralOf(const IMarkdownNodePtr& node);

// The text an autolink is written as: its own text, or its destination where it has none.
QString AutolinkText(const IMarkdownNodePtr& node);

// A www link, and a link the bare form found that angle brackets cannot carry (a control character or a
// space in it, an odd domain), are written bare.
bool IsWrittenBare(const QString& autolinkText);

// An autolink to an e-mail address: the bare form ends it where the characters of an address end.
bool IsEmailAutolink(const IMarkdownNodePtr& node);

// How the writer spells the emphasis of a tree: the delimiter character of each emphasis and strong node,
// per text how many delimiter characters at its start and at its end go unescaped, to join the run beside
// them, and whether its first and its last character go out as a numeric character reference, as the rules
// around them would read them otherwise (a blank ending a line, a letter beside the dollars of math, a blank
// inside a delimiter run or a letter outside one that the source had as a reference).
struct TEmphasisSpelling {
    std::unordered_map<const IMarkdownNode*, QChar> Delimiters;
    std::unordered_map<const IMarkdownNode*, std::pair<int, int>> UnescapedEnds;
    std::unordered_map<const IMarkdownNode*, std::pair<bool, bool>> ReferenceEnds;
    // Address links written bare, as a delimiter run after them needs a letter before it.
    std::unordered_set<const IMarkdownNode*> BareAutolinks;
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
