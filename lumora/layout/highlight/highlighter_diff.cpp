/*
 * Gives a diff line one token for its whole length, chosen by its first characters, with the
 * incoming state settling the ambiguous ones.
 */
#include "lumora/layout/highlight/highlighter_diff.h"

namespace Lumora {

namespace {

constexpr int32_t OutsideHunk = 0;
constexpr int32_t InsideHunk = 1;

TSyntaxTokenKind KindOf(QStringView line, int32_t state) {
    if (line.startsWith(u"@@"))
        return TSyntaxTokenKind::Directive;
    // Must come before the "+" and "-" tests, which would also match file headers. Inside a hunk,
    // removing the line "-- x" yields "--- x", which falls through to Deleted.
    if (line.startsWith(u"diff ") ||
        (state == OutsideHunk && (line.startsWith(u"index ") || line.startsWith(u"--- ") || line.startsWith(u"+++ "))))
        return TSyntaxTokenKind::Comment;
    if (line.startsWith(u'+'))
        return TSyntaxTokenKind::Inserted;
    if (line.startsWith(u'-'))
        return TSyntaxTokenKind::Deleted;
    return TSyntaxTokenKind::PlainText;
}

} // namespace

TSyntaxLine TDiffSyntaxHighlighter::TokenizeLine(QStringView line, int32_t state) const {
    TSyntaxLine result;
    result.NextState = state;
    if (line.isEmpty())
        return result;
    // Classified with the incoming state; a change made below counts from the next line.
    result.Tokens.push_back(TSyntaxToken::Create(KindOf(line, state), 1, static_cast<int32_t>(line.size())));
    if (line.startsWith(u"@@"))
        result.NextState = InsideHunk;
    else if (line.startsWith(u"diff "))
        result.NextState = OutsideHunk;
    return result;
}

} // namespace Lumora
