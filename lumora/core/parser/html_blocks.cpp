#include "lumora/core/parser/html_blocks.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/parser/char_search.h"

namespace Lumora {

namespace {

constexpr int KindCount = 7;
constexpr int EndingKindCount = 5;

const QRegularExpression* StartPatterns() {
    using O = QRegularExpression::PatternOption;
    static const QRegularExpression patterns[KindCount] = {
        QRegularExpression(QStringLiteral("^<(?:script|pre|textarea|style)(?:\\s|>|$)"), O::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^<!--")),
        QRegularExpression(QStringLiteral("^<\\?")),
        QRegularExpression(QStringLiteral("^<![A-Za-z]")),
        QRegularExpression(QStringLiteral("^<!\\[CDATA\\[")),
        QRegularExpression(
            QStringLiteral("^</?(?:address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|"
                           "details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|footer|form|frame|frameset|"
                           "h[123456]|head|header|hr|html|iframe|legend|li|link|main|menu|menuitem|nav|noframes|ol|"
                           "optgroup|option|p|param|search|section|summary|table|tbody|td|tfoot|th|thead|title|tr|"
                           "track|ul)(?:\\s|/?>|$)"),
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
        QRegularExpression(QStringLiteral("</(?:script|pre|textarea|style)>"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("-->")),
        QRegularExpression(QStringLiteral("\\?>")),
        QRegularExpression(QStringLiteral(">")),
        QRegularExpression(QStringLiteral("\\]\\]>")),
    };
    return patterns;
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
    const int kinds = allowInterruptingKind ? KindCount : KindCount - 1;
    for (int i = 0; i < kinds; ++i) {
        if (i >= static_cast<int>(THtmlBlockKind::Comment) && i <= static_cast<int>(THtmlBlockKind::CData))
            continue;
        if (FStart[i].match(line).hasMatch()) {
            kind = static_cast<THtmlBlockKind>(i);
            return true;
        }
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
        for (const char16_t* name : {u"script>", u"pre>", u"textarea>", u"style>"})
            if (rest.mid(1).startsWith(QStringView(name), Qt::CaseInsensitive))
                return true;
    }
    // Caseless matching beyond ASCII (U+017F matches "s") is left to the pattern.
    for (const QChar c : line)
        if (c.unicode() >= 0x80)
            return FEnd[index].match(line).hasMatch();
    return false;
}

} // namespace Lumora
