#pragma once

#include "lumora/core/output/writer_emphasis_pairing.h"

#include <vector>

namespace Lumora {

constexpr int Asterisk = 0;
constexpr int Underscore = 1;

inline QChar DelimiterChar(int choice) {
    return choice == Underscore ? QChar(u'_') : QChar(u'*');
}

// The emphasis of one scope in writing order, as the choice of its characters sees it. A scope is what a
// paragraph, heading, cell, link or image text holds, through strikethrough and up to the next link or image
// text: its delimiters pair among themselves only.
struct TScopeLayout {
    std::vector<TPairingItem> Items;
    // Per item: the enclosing item or -1, and whether it shares its parent's runs (strong as the only child).
    std::vector<int> Parents;
    std::vector<bool> SharesParentRuns;
    std::vector<TPairingJunction> Junctions;
    // Per junction: the text that ends right before it and the one that starts right after it (their pieces),
    // or -1.
    std::vector<int> TextsBefore;
    std::vector<int> TextsAfter;
    // Per junction: the text before it holds delimiter characters only and follows the junction before;
    // unescaped, it joins the two junctions into one.
    std::vector<bool> Bridgeable;
};

// The delimiter characters left unescaped per junction: at the end of the text before it, at the start of the
// text after it.
struct TPadUse {
    int Before = 0;
    int After = 0;
};

// Checks the preferred characters against the parser's pairing and, where they do not pair as meant, searches
// junction by junction for others, paths that depart from the preferred ones at fewer junctions first. A
// junction may take all "*", all "_" or its innermost openers flipped, leave delimiter characters of the text
// beside it unescaped to join its run, or, across a text of such characters only, be written as one run with
// the next. Once every delimiter so far has paired, what is chosen stays. Where that finds nothing, the search
// starts over from all "*", then from all "_"; where it runs long or finds nothing each time, the rest stays as
// preferred. Sets the items' characters and gives the pads' use.
std::vector<TPadUse> SearchChoices(TScopeLayout& layout, const std::vector<int>& preferred);

} // namespace Lumora
