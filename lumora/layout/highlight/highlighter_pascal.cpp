/*
 * Finds the coloured tokens in a line of Pascal source. ResumeState continues a comment that an
 * earlier line left open, and ScanToken chooses the kind of the token at FPosition from its first
 * two characters. Whatever has no rule here goes to ScanNumberWordOrPlain, and IsKeyword tells
 * which words are keywords.
 */
#include "lumora/layout/highlight/highlighter_pascal.h"

#include "lumora/core/base/char_classes.h"

namespace Lumora {

namespace {

// Held in FState across lines, so the two must differ from each other and from 0, which stands for
// nothing open.
constexpr int32_t InsideBraceComment = 1;
constexpr int32_t InsideParenStarComment = 2;

} // namespace

void TPascalLineScanner::ResumeState() {
    if (FState == InsideBraceComment) {
        // Only the matching closer is searched for, so "*)" within a brace comment does not end
        // it.
        if (ScanThrough(TSyntaxTokenKind::Comment, FPosition, u"}", InsideBraceComment))
            FState = 0;
    } else if (FState == InsideParenStarComment) {
        if (ScanThrough(TSyntaxTokenKind::Comment, FPosition, u"*)", InsideParenStarComment))
            FState = 0;
    }
}

void TPascalLineScanner::ScanToken() {
    const char16_t c = CharAt(FPosition);
    const char16_t next = CharAt(FPosition + 1);
    if (c == u'{') {
        // A directive only on the line it starts; its continuation is a comment like any other.
        const TSyntaxTokenKind kind = next == u'$' ? TSyntaxTokenKind::Directive : TSyntaxTokenKind::Comment;
        ScanThrough(kind, FPosition + 1, u"}", InsideBraceComment);
    } else if (c == u'(' && next == u'*') {
        // Searched after the star, so "(*)" stays open.
        ScanThrough(TSyntaxTokenKind::Comment, FPosition + 2, u"*)", InsideParenStarComment);
    } else if (c == u'/' && next == u'/') {
        AddRestOfLine(TSyntaxTokenKind::Comment);
    } else if (c == u'\'') {
        ScanQuoted(u'\'');
    } else if (c == u'$' && IsAsciiHexDigit(next)) {
        // For "$FF;" at position 1, p stops at 4, one past the last digit, and the token covers
        // "$FF".
        int32_t p = FPosition + 1;
        while (IsAsciiHexDigit(CharAt(p)))
            ++p;
        AddTokenTo(TSyntaxTokenKind::NumberLiteral, p);
    } else {
        ScanNumberWordOrPlain();
    }
}

bool TPascalLineScanner::IsKeyword(QStringView word) const {
    // Built on the first call and kept. Each literal but the last must end in a blank, or the
    // words at the seam would merge, as in "exportsfile".
    static const TSyntaxKeywordSet Keywords(
        "and array as asm begin case class const constructor destructor div do downto else end except exports "
        "file finalization finally for function goto if implementation in inherited initialization interface is "
        "label library mod nil not object of or out packed procedure program property raise record repeat "
        "resourcestring set shl shr string then threadvar to try type unit until uses var while with xor");
    return Keywords.Contains(word);
}

} // namespace Lumora
