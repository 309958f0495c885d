/*
 * Splits a JSON line into tokens, with ScanToken choosing the rule by the character at FPosition.
 * A string is examined twice: IsKeyString looks ahead without moving FPosition to settle the kind,
 * then ScanString emits the pieces.
 */
#include "lumora/layout/highlight/highlighter_json.h"

#include "lumora/core/base/char_classes.h"

#include <algorithm>

namespace Lumora {

int32_t TJsonLineScanner::EscapeLength(int32_t index) const {
    const int32_t length = CharAt(index + 1) == u'u' ? 6 : 2;
    return std::min(length, LineLength() - index + 1);
}

bool TJsonLineScanner::IsKeyString() const {
    int32_t p = FPosition + 1;
    // Escapes are stepped over whole, so that an escaped quote does not end the string.
    while (p <= LineLength() && CharAt(p) != u'"')
        p += CharAt(p) == u'\\' ? EscapeLength(p) : 1;
    if (p > LineLength())
        return false;
    ++p;
    while (IsSpaceOrTab(CharAt(p)))
        ++p;
    return CharAt(p) == u':';
}

void TJsonLineScanner::ScanString() {
    const TSyntaxTokenKind kind = IsKeyString() ? TSyntaxTokenKind::JsonKey : TSyntaxTokenKind::StringLiteral;
    int32_t p = FPosition + 1;
    while (p <= LineLength()) {
        const char16_t c = CharAt(p);
        if (c == u'"') {
            AddTokenTo(kind, p + 1);
            return;
        }
        if (c == u'\\') {
            // The escape splits the string: the part before it, the escape, then the string resumes.
            AddTokenTo(kind, p);
            AddTokenTo(TSyntaxTokenKind::EscapeSequence, p + EscapeLength(p));
            // AddTokenTo has moved FPosition past the escape, and the next piece starts there. The
            // string "a\nb" becomes three tokens: "a with its quote, the escape, and b with the
            // closing quote.
            p = FPosition;
        } else {
            ++p;
        }
    }
    AddTokenTo(kind, p);
}

void TJsonLineScanner::ScanJsonNumber() {
    int32_t p = NumberEnd(CharAt(FPosition) == u'-' ? FPosition + 1 : FPosition);
    if (CharAt(p) == u'e' || CharAt(p) == u'E') {
        const char16_t sign = CharAt(p + 1);
        const int32_t digits = sign == u'+' || sign == u'-' ? p + 2 : p + 1;
        // Without a digit the exponent is not part of the number: 12e gives the number 12 and then
        // the word e.
        if (IsAsciiDigit(CharAt(digits))) {
            for (p = digits; IsAsciiDigit(CharAt(p)); ++p) {
            }
        }
    }
    AddTokenTo(TSyntaxTokenKind::NumberLiteral, p);
}

void TJsonLineScanner::ScanToken() {
    const char16_t c = CharAt(FPosition);
    if (c == u'"') {
        ScanString();
    } else if (IsAsciiDigit(c) || (c == u'-' && IsAsciiDigit(CharAt(FPosition + 1)))) {
        ScanJsonNumber();
    } else if (IsAsciiLetter(c)) {
        // The whole run of letters is taken before comparing, so "nullable" does not begin with a
        // keyword.
        int32_t p = FPosition;
        while (IsAsciiLetter(CharAt(p)))
            ++p;
        const QStringView word = FLine.sliced(FPosition - 1, p - FPosition);
        const bool literal = word == u"true" || word == u"false" || word == u"null";
        AddTokenTo(literal ? TSyntaxTokenKind::Keyword : TSyntaxTokenKind::PlainText, p);
    } else {
        AddPlainChar();
    }
}

} // namespace Lumora
