#include "lumora/core/parser/html_blocks.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/parser/char_search.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <span>
#include <string_view>

namespace Lumora {

namespace {

constexpr int KindCount = 7;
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

// "name|name|...", for the patterns.
QString Alternatives(std::span<const std::u16string_view> names) {
    QStringList alternatives;
    for (const std::u16string_view name : names)
        alternatives << QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
    return alternatives.join(u'|');
}

// The patterns of the start conditions. The names of the raw text and block elements are matched by hand
// (MatchTagName), the patterns only decide the lines that it leaves to them.
const QRegularExpression* StartPatterns() {
    using O = QRegularExpression::PatternOption;
    static const QRegularExpression patterns[KindCount] = {
        QRegularExpression(QStringLiteral("^<(?:") + Alternatives(RawTextNames) + QStringLiteral(")(?:\\s|>|$)"),
                           O::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^<!--")),
        QRegularExpression(QStringLiteral("^<\\?")),
        QRegularExpression(QStringLiteral("^<![A-Za-z]")),
        QRegularExpression(QStringLiteral("^<!\\[CDATA\\[")),
        QRegularExpression(QStringLiteral("^</?(?:") + Alternatives(BlockElementNames) +
                               QStringLiteral(")(?:\\s|/?>|$)"),
                           O::CaseInsensitiveOption),
        QRegularExpression(
            QStringLiteral("^(?:<[A-Za-z][A-Za-z0-9-]*(?:\\s+[a-zA-Z_:][a-zA-Z0-9:._-]*(?:\\s*=\\s*(?:[^\"'=<>`\\x00-"
                           "\\x20]+|'[^']*'|\"[^\"]*\"))?)*\\s*/?>|</[A-Za-z][A-Za-z0-9-]*\\s*>)\\s*$"),
            O::CaseInsensitiveOption),
    };
    return patterns;
}

const QRegularExpression* EndPatterns() {
    static const QRegularExpression patterns[EndingKindCount] = {
        QRegularExpression(QStringLiteral("</(?:") + Alternatives(RawTextNames) + QStringLiteral(")>"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("-->")),
        QRegularExpression(QStringLiteral("\\?>")),
        QRegularExpression(QStringLiteral(">")),
        QRegularExpression(QStringLiteral("\\]\\]>")),
    };
    return patterns;
}

// What the patterns' "\s" matches.
bool IsPatternSpace(QChar c) {
    return c == u' ' || (c.unicode() >= u'\t' && c.unicode() <= u'\r');
}

enum class TNameMatch : uint8_t { No, Yes, LeftToPattern };

// Whether the tag name at nameStart of line is one of names (ASCII letter case ignored) and what follows it
// ends it as the start patterns want: white space, ">", "/>" where selfClosing, or the end of the line.
// Caseless matching lets a few characters beyond ASCII stand for letters (U+017F for "s"): a name that runs
// into one is left to the pattern.
TNameMatch MatchTagName(QStringView line, qsizetype nameStart, std::span<const std::u16string_view> names,
                        bool selfClosing) {
    qsizetype end = nameStart;
    while (end < line.size() && IsAsciiAlphanumeric(line[end]))
        ++end;
    if (end < line.size() && line[end].unicode() >= 0x80)
        return TNameMatch::LeftToPattern;
    const qsizetype length = end - nameStart;
    if (length == 0 || length > static_cast<qsizetype>(LongestName))
        return TNameMatch::No;
    char16_t lower[LongestName];
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = line[nameStart + i].unicode();
        lower[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    }
    if (!std::binary_search(names.begin(), names.end(), std::u16string_view(lower, static_cast<size_t>(length))))
        return TNameMatch::No;
    if (end == line.size() || IsPatternSpace(line[end]) || line[end] == u'>')
        return TNameMatch::Yes;
    return selfClosing && line.mid(end).startsWith(u"/>") ? TNameMatch::Yes : TNameMatch::No;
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

THtmlBlockScanner::THtmlBlockScanner() : FStart(StartPatterns()), FEnd(EndPatterns()) {}

bool THtmlBlockScanner::TryMatchStart(QStringView line, bool allowInterruptingKind, THtmlBlockKind& kind) const {
    // The kinds opened by "<!" or "<?" are fixed prefixes; the others need a tag name, which most other
    // lines starting with "<" lack. Neither group can match where the other does.
    if (line.startsWith(u"<!--")) {
        kind = THtmlBlockKind::Comment;
        return true;
    }
    if (line.startsWith(u"<?")) {
        kind = THtmlBlockKind::ProcessingInstruction;
        return true;
    }
    if (line.size() >= 3 && line.startsWith(u"<!") && IsAsciiLetter(line[2])) {
        kind = THtmlBlockKind::Declaration;
        return true;
    }
    if (line.startsWith(u"<![CDATA[")) {
        kind = THtmlBlockKind::CData;
        return true;
    }
    // Caseless matching lets a few characters beyond ASCII (U+017F for "s") stand for a letter: those are
    // left to the patterns.
    const qsizetype nameStart = line.startsWith(u"</") ? 2 : 1;
    if (line.size() <= nameStart || line[0] != u'<' ||
        !(IsAsciiLetter(line[nameStart]) || line[nameStart].unicode() >= 0x80))
        return false;
    // The kinds in their order: raw text elements, block elements, then a complete tag alone on its line.
    const struct {
        THtmlBlockKind Kind;
        TNameMatch Match;
    } named[] = {
        {THtmlBlockKind::RawTextElement, nameStart == 1 ? MatchTagName(line, 1, RawTextNames, false) : TNameMatch::No},
        {THtmlBlockKind::BlockElement, MatchTagName(line, nameStart, BlockElementNames, true)},
    };
    for (const auto& [namedKind, match] : named) {
        if (match == TNameMatch::Yes ||
            (match == TNameMatch::LeftToPattern && FStart[static_cast<int>(namedKind)].match(line).hasMatch())) {
            kind = namedKind;
            return true;
        }
    }
    if (allowInterruptingKind && FStart[static_cast<int>(THtmlBlockKind::CompleteTag)].match(line).hasMatch()) {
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
    for (qsizetype at = FindChar(line, 0, u'<'); at < line.size(); at = FindChar(line, at + 1, u'<')) {
        const QStringView rest = line.mid(at + 1);
        if (!rest.startsWith(u'/'))
            continue;
        for (const std::u16string_view name : RawTextNames)
            if (const QStringView tag = rest.mid(1); tag.startsWith(QStringView(name), Qt::CaseInsensitive) &&
                                                     tag.mid(static_cast<qsizetype>(name.size())).startsWith(u'>'))
                return true;
    }
    // Caseless matching beyond ASCII (U+017F matches "s") is left to the pattern.
    for (const QChar c : line)
        if (c.unicode() >= 0x80)
            return FEnd[index].match(line).hasMatch();
    return false;
}

} // namespace Lumora
