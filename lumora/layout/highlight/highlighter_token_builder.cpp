/*
 * Grows and shortens the token list of one line. Since Add may lengthen a plain-text token that is
 * already there, a count alone cannot undo it, so Rewind restores the last token's length too.
 */
#include "lumora/layout/highlight/highlighter_token_builder.h"

namespace Lumora {

void TSyntaxTokenBuilder::Add(TSyntaxTokenKind kind, int32_t startIndex, int32_t tokenLength) {
    if (tokenLength < 1)
        return;
    if (kind == TSyntaxTokenKind::PlainText && !FTokens.empty()) {
        TSyntaxToken& last = FTokens.back();
        if (last.Kind == TSyntaxTokenKind::PlainText && last.Start + last.Length == startIndex) {
            last.Length += tokenLength;
            return;
        }
    }
    // Most lines have a handful of tokens: one allocation instead of several regrowths.
    if (FTokens.empty())
        FTokens.reserve(16);
    FTokens.push_back(TSyntaxToken::Create(kind, startIndex, tokenLength));
}

void TSyntaxTokenBuilder::Rewind(const TMark& mark) {
    // Growing the list here would fill it with default tokens.
    if (mark.Count > FTokens.size())
        return;
    // With a mark of count 3 and length 5, later tokens go and a third token grown to 9 returns to
    // 5.
    FTokens.resize(mark.Count);
    if (!FTokens.empty())
        FTokens.back().Length = mark.LastLength;
}

} // namespace Lumora
