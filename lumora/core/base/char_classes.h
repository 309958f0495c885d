#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace Lumora {

// Character classes shared by the parsers, the HTML readers, selection and search. Inline, since the
// parsers test every character of a document with them.

// Whether text begins with prefix, compared in place: for the short fixed prefixes looked for at many places
// of a document, where a library call costs more than the comparison.
inline bool StartsWithText(QStringView text, std::u16string_view prefix) {
    if (text.size() < static_cast<qsizetype>(prefix.size()))
        return false;
    // A loop rather than a call to memcmp: most comparisons end at the first character.
    const char16_t* const units = text.utf16();
    for (size_t i = 0; i < prefix.size(); ++i)
        if (units[i] != prefix[i])
            return false;
    return true;
}

// Space and tab only: Markdown's indentation, fences, headings and link syntax.
inline bool IsSpaceOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

// A to Z and a to z, 0 to 9: the letters and digits of names, schemes and references.
inline bool IsAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

inline bool IsAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

inline bool IsAsciiAlphanumeric(QChar c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}

// ASCII letters, digits and "_": a word character of a colouring pattern's \b and of identifiers.
inline bool IsAsciiWordCharacter(QChar c) {
    return IsAsciiAlphanumeric(c) || c == u'_';
}

// 0 to 9, a to f and A to F.
inline bool IsAsciiHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return IsAsciiDigit(c) || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// The value 0 to 15 of a hexadecimal digit; -1 for any other character.
inline int AsciiHexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (IsAsciiDigit(c))
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Unicode white space as HTML white-space collapsing, math delimiters and word selection read it: tab to
// carriage return, space, U+0085, U+00A0 and the space, line and paragraph separators.
inline bool IsUnicodeWhitespace(char32_t codePoint) {
    if ((codePoint >= 9 && codePoint <= 13) || codePoint == 0x20 || codePoint == 0x85 || codePoint == 0xA0)
        return true;
    if (codePoint < 0x1680)
        return false;
    const QChar::Category category = QChar::category(codePoint);
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

inline bool IsUnicodeWhitespace(QChar c) {
    return IsUnicodeWhitespace(char32_t(c.unicode()));
}

// White space as CommonMark reads it for delimiter runs (emphasis flanking): the space separators, tab, line
// feed, form feed and carriage return. Line and paragraph separators, U+0085 and the vertical tab are
// ordinary characters there.
inline bool IsCommonMarkWhitespace(char32_t codePoint) {
    if (codePoint == 9 || codePoint == 10 || codePoint == 12 || codePoint == 13 || codePoint == 0x20)
        return true;
    return codePoint > 0x7F && QChar::category(codePoint) == QChar::Separator_Space;
}

// A character of a word for word selection and whole-word search: a letter of any category, a decimal
// digit of any script, or "_".
inline bool IsWordCharacter(QChar c) {
    return c.isLetter() || c.category() == QChar::Number_DecimalDigit || c == u'_';
}

// U+0000 to U+0020: the blank and the control characters below it, which the trimming of addresses,
// markers and HTML text drops.
inline bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

// A copy with only A to Z lower-cased, as HTML folds tag and attribute names and URL schemes fold: folding
// beyond ASCII would let look-alikes such as "hre\u017F" (long s) pass for "href".
inline QString AsciiLowerCase(QStringView text) {
    QString lowered = text.toString();
    for (QChar& c : lowered)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return lowered;
}

// The part [start, end) of text that remains when the characters for which drop answers true are removed
// at both ends.
template <typename TPredicate> void TrimmedRange(QStringView text, TPredicate drop, qsizetype& start, qsizetype& end) {
    start = 0;
    end = text.size();
    while (start < end && drop(text[start]))
        ++start;
    while (end > start && drop(text[end - 1]))
        --end;
}

// text without the characters at both ends for which drop answers true.
template <typename TPredicate> QString TrimmedBy(const QString& text, TPredicate drop) {
    qsizetype start = 0;
    qsizetype end = 0;
    TrimmedRange(text, drop, start, end);
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

// The part of text (a view into it) without the characters at both ends for which drop answers true.
template <typename TPredicate> QStringView TrimmedViewBy(QStringView text, TPredicate drop) {
    qsizetype start = 0;
    qsizetype end = 0;
    TrimmedRange(text, drop, start, end);
    return text.mid(start, end - start);
}

// Index of the first surrogate unit of text (paired or not), or its size when it has none. Surrogates are
// rare and whole paragraphs are checked for them: four units are tested at once, a lane of the word
// becoming zero exactly where its unit is a surrogate.
inline qsizetype FirstSurrogate(QStringView text) {
    const char16_t* const data = text.utf16();
    const qsizetype size = text.size();
    constexpr uint64_t Mask = 0xF800F800F800F800u;
    constexpr uint64_t Surrogates = 0xD800D800D800D800u;
    constexpr uint64_t LaneOnes = 0x0001000100010001u;
    constexpr uint64_t LaneHighs = 0x8000800080008000u;
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof(word));
        const uint64_t lanes = (word & Mask) ^ Surrogates;
        if ((lanes - LaneOnes) & ~lanes & LaneHighs)
            break;
    }
    for (; i < size; ++i)
        if ((data[i] & 0xF800) == 0xD800)
            return i;
    return size;
}

inline QString TrimSpacesAndTabs(const QString& text) {
    return TrimmedBy(text, [](QChar c) { return IsSpaceOrTab(c); });
}

// Blanks and control characters (IsBlankOrControl) removed at both ends.
inline QString TrimBlanksAndControls(const QString& text) {
    return TrimmedBy(text, [](QChar c) { return IsBlankOrControl(c); });
}

} // namespace Lumora
