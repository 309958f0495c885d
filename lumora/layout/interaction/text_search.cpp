/*
 * Plain text search over 1-based indices, in which 0 is free to mean "not found". FindMatchFrom
 * tries MatchesAt at each index in turn.
 */
#include "lumora/layout/interaction/text_search.h"

#include "lumora/core/base/char_classes.h"

namespace Lumora {

bool IsSearchWordCharacter(QChar ch) {
    return IsWordCharacter(ch);
}

bool MatchesAt(const QString& needle, const QString& text, int index, const TMarkdownFindOptions& options) {
    const int length = int(needle.size());
    if (length == 0 || index < 1 || index - 1 + length > text.size())
        return false;
    const int start = index - 1;
    for (int i = 0; i < length; ++i) {
        const QChar a = needle[i];
        const QChar b = text[start + i];
        if (a == b)
            continue;
        // Case is folded one UTF-16 unit at a time, so a match has exactly the needle's length.
        if (options.MatchCase || a.toLower() != b.toLower())
            return false;
    }
    // Only the neighbours of the match are tested; the needle itself may contain spaces.
    if (options.WholeWord) {
        if (start > 0 && IsSearchWordCharacter(text[start - 1]))
            return false;
        if (start + length < text.size() && IsSearchWordCharacter(text[start + length]))
            return false;
    }
    return true;
}

int FindMatchFrom(const QString& needle, const QString& text, int startIndex, const TMarkdownFindOptions& options) {
    // The last index where the needle still fits: 5 characters and a needle of 2 give 4. A longer
    // needle gives 0 or less and skips the loop.
    const int last = int(text.size() - needle.size()) + 1;
    for (int i = std::max(startIndex, 1); i <= last; ++i)
        if (MatchesAt(needle, text, i, options))
            return i;
    return 0;
}

} // namespace Lumora
