/*
 * Matches a single HTML tag by hand and checks text for broken surrogate pairs. The small
 * character tests decide where names and unquoted values begin and end; MatchHtmlTag chains them
 * from "<" through the name and a loop over attributes to the final ">". Nothing is kept between
 * calls, so their order does not matter.
 */
#include "lumora/core/parser/html_syntax.h"

#include "lumora/core/base/char_classes.h"

namespace Lumora {

namespace {

bool IsAttributeNameStart(QChar c) {
    return IsAsciiLetter(c) || c == u'_' || c == u':';
}

bool IsAttributeNameChar(QChar c) {
    return IsAsciiAlphanumeric(c) || c == u'_' || c == u':' || c == u'.' || c == u'-';
}

bool IsTagNameChar(QChar c) {
    return IsAsciiAlphanumeric(c) || c == u'-';
}

// Characters beyond ASCII and "/" pass too: in "<a b=c/>" the value is "c/", and the tag still
// ends at ">".
bool IsUnquotedValueChar(QChar c) {
    const char16_t u = c.unicode();
    return u > u' ' && u != u'"' && u != u'\'' && u != u'=' && u != u'<' && u != u'>' && u != u'`';
}

} // namespace

// Every part is read greedily and never given back: a name or value ends only at a character that cannot
// continue it, and what may follow it (white space, "=", "/", ">") never could.
qsizetype MatchHtmlTag(QStringView text, qsizetype at) {
    const qsizetype size = text.size();
    auto skipSpace = [&](qsizetype i) {
        while (i < size && IsTagSpace(text[i]))
            ++i;
        return i;
    };
    if (at + 1 >= size || text[at] != u'<')
        return 0;
    qsizetype i = at + 1;
    const bool closing = text[i] == u'/';
    if (closing)
        ++i;
    if (i >= size || !IsAsciiLetter(text[i]))
        return 0;
    ++i;
    while (i < size && IsTagNameChar(text[i]))
        ++i;
    if (closing) {
        i = skipSpace(i);
        return i < size && text[i] == u'>' ? i + 1 - at : 0;
    }
    for (;;) {
        const qsizetype spaceEnd = skipSpace(i);
        // An attribute needs white space before it: in "<a b="1"c>" the loop ends at "c" and the
        // result is 0.
        if (spaceEnd == i || spaceEnd >= size || !IsAttributeNameStart(text[spaceEnd])) {
            i = spaceEnd;
            break;
        }
        i = spaceEnd + 1;
        while (i < size && IsAttributeNameChar(text[i]))
            ++i;
        // A value is optional: without one after "=", the attribute ends at its name.
        qsizetype value = skipSpace(i);
        // The index stays at the end of the name, so the white space just skipped can still
        // separate the next attribute, as in "<a b c>".
        if (value >= size || text[value] != u'=')
            continue;
        value = skipSpace(value + 1);
        if (value >= size)
            continue;
        const QChar first = text[value];
        if (first == u'"' || first == u'\'') {
            qsizetype close = value + 1;
            while (close < size && text[close] != first)
                ++close;
            // With no closing quote the index stays at the end of the name, and the "=" after it
            // then fails the tag.
            if (close < size)
                i = close + 1;
        } else if (IsUnquotedValueChar(first)) {
            qsizetype end = value + 1;
            while (end < size && IsUnquotedValueChar(text[end]))
                ++end;
            i = end;
        }
    }
    if (i < size && text[i] == u'/')
        ++i;
    return i < size && text[i] == u'>' ? i + 1 - at : 0;
}

bool HasUnpairedSurrogate(QStringView text) {
    const qsizetype size = text.size();
    for (qsizetype i = FirstSurrogate(text); i < size; ++i) {
        const QChar c = text[i];
        // Stepping over the low half keeps it from being judged alone; a low half met first counts
        // as unpaired.
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace Lumora
