#include "lumora/core/parser/html_blocks.h"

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

} // namespace

THtmlBlockScanner::THtmlBlockScanner() : FStart(StartPatterns()), FEnd(EndPatterns()) {}

bool THtmlBlockScanner::TryMatchStart(const QString& lineRest, bool allowInterruptingKind, THtmlBlockKind& kind) const {
    const int kinds = allowInterruptingKind ? KindCount : KindCount - 1;
    for (int i = 0; i < kinds; ++i) {
        if (FStart[i].match(lineRest).hasMatch()) {
            kind = static_cast<THtmlBlockKind>(i);
            return true;
        }
    }
    return false;
}

bool THtmlBlockScanner::EndsOnSameLine(THtmlBlockKind kind, const QString& lineRest) const {
    const int index = static_cast<int>(kind);
    if (index >= EndingKindCount)
        return false;
    return FEnd[index].match(lineRest).hasMatch();
}

} // namespace Lumora
