#pragma once

#include <QStringView>

namespace Lumora {

// The white space of tags and autolinks: space and tab to carriage return (with vertical tab and form feed).
inline bool IsTagSpace(QChar c) {
    return c == u' ' || (c.unicode() >= u'\t' && c.unicode() <= u'\r');
}

// The length of the open tag ("<name attributes... >" or "/>") or closing tag ("</name >") that starts at
// text[at], or 0 when none does. Tag and attribute names are ASCII; values are unquoted, or quoted with ' or "
// (and may span lines, as the white space between attributes may).
qsizetype MatchHtmlTag(QStringView text, qsizetype at);

// Whether text holds a surrogate that is not half of a pair: such text is not valid, and is taken as no tag
// and no autolink where a whole line or text is judged.
bool HasUnpairedSurrogate(QStringView text);

} // namespace Lumora
