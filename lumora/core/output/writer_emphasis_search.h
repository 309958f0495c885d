#pragma once

#include "lumora/core/output/writer_emphasis_pairing.h"

#include <cstdint>
#include <vector>

namespace Lumora {

constexpr int Asterisk = 0;
constexpr int Underscore = 1;

inline QChar DelimiterChar(int choice) {
    return choice == Underscore ? QChar(u'_') : QChar(u'*');
}

// What the reference at the start of a text after a junction shows beyond the junction: nothing else; the next
// junction, where the text is that one character; or the next junction's pad, where the text is that character
// and the pad.
enum class TReferenceReach : uint8_t { None, NextJunction, NextPad };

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
    // Per junction: what it sees where the end of the text before it, or the start of the text after it, goes out
    // otherwise (";" and "&" of a numeric reference, or a tab as it is), U+0000 where it may not.
    std::vector<QChar> RespelledBefore;
    std::vector<QChar> RespelledAfter;
    // Per junction: the end of the text before it may go out otherwise only where the junction before leaves a
    // character of its pad escaped (the text holds that pad and the end only).
    std::vector<bool> RespellBeforeNeedsEscapedPad;
    // Per junction: what else the reference at the start of the text after it changes.
    std::vector<TReferenceReach> AfterReferenceReaches;
};

// The delimiter characters left unescaped per junction: at the end of the text before it, at the start of the
// text after it; and whether those ends go out otherwise.
struct TPadUse {
    int Before = 0;
    int After = 0;
    bool RespellBefore = false;
    bool RespellAfter = false;
};

// Checks the preferred characters against the parser's pairing and, where they do not pair as meant, first tries
// a few whole spellings, one path each: all "*", all "_", and each of the three as a source would have written
// it (one character per run, the delimiter characters of a text beside a run taken into it), so that deep nesting
// and long runs spelled that way cost work in proportion to their length. Only then it searches junction by
// junction, paths that depart from the preferred characters at fewer junctions first. A junction may take all
// "*", all "_" or its innermost openers flipped, leave delimiter characters of the text beside it unescaped to
// join its run, write the ends of the texts beside it otherwise, or, across a text of such characters only, be
// written as one run with the next. Once every delimiter so far has paired, what is chosen stays. Where that finds
// nothing, the search starts over from all "*", then from all "_"; where it runs long or finds nothing each time,
// the rest stays as preferred, and the choices say so. Sets the items' characters (and the junctions' sides, as
// references show them) and gives the pads' and references' use.
struct TChoices {
    std::vector<TPadUse> Pads;
    // Whether every delimiter pairs with its own.
    bool Paired = true;
};
TChoices SearchChoices(TScopeLayout& layout, const std::vector<int>& preferred);

// The steps every search of this thread has taken so far, which tests count to show how the work grows.
int64_t EmphasisSearchSteps();

} // namespace Lumora
