#include "lumora/core/parser/html_blocks.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/char_search.h"
#include "lumora/core/parser/html_syntax.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string_view>

namespace Lumora {

namespace {

constexpr int EndingKindCount = 5;

// The elements whose content is raw text: their block ends only with their end tag.
constexpr std::u16string_view RawTextNames[] = {u"pre", u"script", u"style", u"textarea"};
// The elements whose start or end tag starts a block that a blank line ends.
constexpr std::u16string_view BlockElementNames[] = {
    u"address",  u"article",    u"aside",  u"base",    u"basefont", u"blockquote", u"body",     u"caption",  u"center",
    u"col",      u"colgroup",   u"dd",     u"details", u"dialog",   u"dir",        u"div",      u"dl",       u"dt",
    u"fieldset", u"figcaption", u"figure", u"footer",  u"form",     u"frame",      u"frameset", u"h1",       u"h2",
    u"h3",       u"h4",         u"h5",     u"h6",      u"head",     u"header",     u"hr",       u"html",     u"iframe",
    u"legend",   u"li",         u"link",   u"main",    u"menu",     u"menuitem",   u"nav",      u"noframes", u"ol",
    u"optgroup", u"option",     u"p",      u"param",   u"search",   u"section",    u"summary",  u"table",    u"tbody",
    u"td",       u"tfoot",      u"th",     u"thead",   u"title",    u"tr",         u"track",    u"ul"};
constexpr size_t LongestName = 10;

static_assert(std::is_sorted(std::begin(RawTextNames), std::end(RawTextNames)));
static_assert(std::is_sorted(std::begin(BlockElementNames), std::end(BlockElementNames)));

// A complete open or closing tag alone on its line (white space may follow it). Tag names are ASCII, in either
// letter case, as are the names of the raw text and block elements, matched by hand: a caseless match of
// characters beyond ASCII would let U+017F stand for "s" and U+212A for "k".
bool IsCompleteTagLine(QStringView line) {
    const qsizetype tag = MatchHtmlTag(line, 0);
    if (tag == 0)
        return false;
    for (qsizetype i = tag; i < line.size(); ++i)
        if (!IsTagSpace(line[i]))
            return false;
    return !HasUnpairedSurrogate(line);
}

// The tag name at nameStart of line in ASCII lower case, up to the first character that is no ASCII letter or
// digit; empty when it is longer than any name looked for.
QStringView LowerTagName(QStringView line, qsizetype nameStart, char16_t (&lower)[LongestName]) {
    qsizetype end = nameStart;
    while (end < line.size() && IsAsciiAlphanumeric(line[end]))
        ++end;
    const qsizetype length = end - nameStart;
    if (length > static_cast<qsizetype>(LongestName))
        return {};
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = line[nameStart + i].unicode();
        lower[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    }
    return QStringView(lower, length);
}

// Whether the tag name at nameStart of line is one of names, in any ASCII letter case, and what follows it ends
// it as a start condition wants: white space, ">", "/>" where selfClosing, or the end of the line.
bool MatchTagName(QStringView line, qsizetype nameStart, std::span<const std::u16string_view> names, bool selfClosing) {
    char16_t lower[LongestName];
    const QStringView name = LowerTagName(line, nameStart, lower);
    if (name.isEmpty() || !std::binary_search(names.begin(), names.end(),
                                              std::u16string_view(name.utf16(), static_cast<size_t>(name.size()))))
        return false;
    const qsizetype end = nameStart + name.size();
    if (end == line.size() || IsTagSpace(line[end]) || line[end] == u'>')
        return true;
    return selfClosing && StartsWithText(line.mid(end), u"/>");
}

// Whether line holds closer, a marker that ends with ">".
bool ContainsCloser(QStringView line, QStringView closer) {
    const qsizetype before = closer.size() - 1;
    for (qsizetype at = FindChar(line, before, u'>'); at < line.size(); at = FindChar(line, at + 1, u'>'))
        if (line.mid(at - before, before) == closer.first(before))
            return true;
    return false;
}

} // namespace

bool THtmlBlockScanner::TryMatchStart(QStringView line, bool allowInterruptingKind, THtmlBlockKind& kind) const {
    // The kinds opened by "<!" or "<?" are fixed prefixes; the others need a tag name, which most other
    // lines starting with "<" lack. Neither group can match where the other does.
    if (StartsWithText(line, u"<!--")) {
        kind = THtmlBlockKind::Comment;
        return true;
    }
    if (StartsWithText(line, u"<?")) {
        kind = THtmlBlockKind::ProcessingInstruction;
        return true;
    }
    if (line.size() >= 3 && StartsWithText(line, u"<!") && IsAsciiLetter(line[2])) {
        kind = THtmlBlockKind::Declaration;
        return true;
    }
    if (StartsWithText(line, u"<![CDATA[")) {
        kind = THtmlBlockKind::CData;
        return true;
    }
    const qsizetype nameStart = StartsWithText(line, u"</") ? 2 : 1;
    if (line.size() <= nameStart || line[0] != u'<' || !IsAsciiLetter(line[nameStart]))
        return false;
    // The kinds in their order: raw text elements, block elements, then a complete tag alone on its line.
    if (nameStart == 1 && MatchTagName(line, 1, RawTextNames, false)) {
        kind = THtmlBlockKind::RawTextElement;
        return true;
    }
    if (MatchTagName(line, nameStart, BlockElementNames, true)) {
        kind = THtmlBlockKind::BlockElement;
        return true;
    }
    if (allowInterruptingKind && IsCompleteTagLine(line)) {
        kind = THtmlBlockKind::CompleteTag;
        return true;
    }
    return false;
}

bool THtmlBlockScanner::EndsOnSameLine(THtmlBlockKind kind, QStringView line) const {
    const int index = static_cast<int>(kind);
    if (index >= EndingKindCount)
        return false;
    // Every line of an HTML block is tested: the fixed closers end with ">", which most lines lack, so one
    // search for it decides most lines.
    switch (index) {
    case 1:
        return ContainsCloser(line, u"-->");
    case 2:
        return ContainsCloser(line, u"?>");
    case 3:
        return ContainsCloser(line, u">");
    case 4:
        return ContainsCloser(line, u"]]>");
    default:
        break;
    }
    // A raw text element ends at "</", its name in any ASCII letter case and ">".
    for (qsizetype at = FindChar(line, 0, u'<'); at < line.size(); at = FindChar(line, at + 1, u'<')) {
        if (at + 1 >= line.size() || line[at + 1] != u'/')
            continue;
        char16_t lower[LongestName];
        const QStringView name = LowerTagName(line, at + 2, lower);
        const qsizetype end = at + 2 + name.size();
        if (!name.isEmpty() && end < line.size() && line[end] == u'>' &&
            std::binary_search(std::begin(RawTextNames), std::end(RawTextNames),
                               std::u16string_view(name.utf16(), static_cast<size_t>(name.size()))))
            return true;
    }
    return false;
}

} // namespace Lumora
