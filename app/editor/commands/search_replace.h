#pragma once

#include "app/editor/commands/edit_buffer.h"

#include <QString>

namespace Vesk {

// How one search or replace step runs over the edit buffer.
struct TVeskSearchOptions {
    // The search text is a regular expression (with $0 … $9 and ${n} in the replacement), else plain text.
    bool Regex = false;
    bool MatchCase = false;
    // Towards the start of the text: the last match before the selection.
    bool Backwards = false;
    // The whole text instead of from the selection on (or up to it, backwards).
    bool EntireScope = false;
    // Replaces the first match found; inside the selection when one exists.
    bool Replace = false;
    // Replaces every match of the whole text.
    bool ReplaceAll = false;
};

// One step of search and replace on the buffer's text, as one undo step. Searching selects the match
// found; replacing leaves the caret after the (first) replaced text. Answers the number of matches found or
// replaced (0 or 1 unless ReplaceAll). An empty match is found only once at a place, so patterns such as
// "^" or "x*" end. A regular expression that does not compile raises EVeskError with its error before
// anything changes.
int SearchReplace(IEditBuffer& buffer, const QString& search, const QString& replacement,
                  const TVeskSearchOptions& options);

} // namespace Vesk
