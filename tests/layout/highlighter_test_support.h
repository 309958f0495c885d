#pragma once

// Shared by the highlighter tests and the highlighter fuzz target: the registry emptied around a test, and
// the rules every produced line must keep.
#include "lumora/layout/highlight/builtin_highlighters.h"
#include "lumora/layout/highlight/highlighter_interfaces.h"

#include <QString>
#include <QStringList>

#include <set>

namespace Lumora::Testing {

// The registry is process-wide: a test starts and ends with it empty.
class THighlighterRegistryScope {
public:
    explicit THighlighterRegistryScope(bool withBuiltIns = false) {
        THighlighterRegistry::Clear();
        if (withBuiltIns) {
            for (const TRegisteredHighlighter& entry : BuiltInHighlighters())
                THighlighterRegistry::Register(entry.Language, entry.Highlighter);
        }
    }
    ~THighlighterRegistryScope() { THighlighterRegistry::Clear(); }
    THighlighterRegistryScope(const THighlighterRegistryScope&) = delete;
    THighlighterRegistryScope& operator=(const THighlighterRegistryScope&) = delete;
};

// The tokens of a line as "Kind 'text'" pieces, for failure messages and token tables.
inline QString DescribeTokens(QStringView line, const TSyntaxLine& tokens) {
    QStringList parts;
    for (const TSyntaxToken& token : tokens.Tokens) {
        const QStringView text = token.Start >= 1 && token.Length >= 0 && token.Start - 1 + token.Length <= line.size()
                                     ? line.sliced(token.Start - 1, token.Length)
                                     : QStringView(u"<outside the line>");
        parts << QStringLiteral("%1 '%2'").arg(QLatin1String(SyntaxTokenKindName(token.Kind)), text);
    }
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" -> %1").arg(tokens.NextState);
}

// The states a built-in highlighter may hand on; the JSON highlighter only passes its state through.
inline std::set<int32_t> NamedStates(const QString& language) {
    if (language == QLatin1String("pascal") || language == QLatin1String("xml"))
        return {0, 1, 2};
    if (language == QLatin1String("sql") || language == QLatin1String("diff"))
        return {0, 1};
    return {};
}

// Empty when the tokens tile the line from its first character to its last, no token is empty, no two
// plain-text tokens touch and the next state is a named one or the state the line started with; otherwise
// what is wrong.
inline QString TokenFault(const QString& language, QStringView line, int32_t state, const TSyntaxLine& tokens) {
    int32_t next = 1;
    bool previousPlain = false;
    for (const TSyntaxToken& token : tokens.Tokens) {
        if (token.Start != next)
            return QStringLiteral("token at %1 where %2 was expected").arg(token.Start).arg(next);
        if (token.Length < 1)
            return QStringLiteral("token of length %1 at %2").arg(token.Length).arg(token.Start);
        if (static_cast<int>(token.Kind) >= SyntaxTokenKindCount)
            return QStringLiteral("token kind %1").arg(static_cast<int>(token.Kind));
        const bool plain = token.Kind == TSyntaxTokenKind::PlainText;
        if (plain && previousPlain)
            return QStringLiteral("two plain-text tokens touch at %1").arg(token.Start);
        previousPlain = plain;
        next = token.Start + token.Length;
    }
    if (next != line.size() + 1)
        return QStringLiteral("tokens end at %1 in a line of %2").arg(next - 1).arg(line.size());
    const std::set<int32_t> named = NamedStates(language);
    if (tokens.NextState != state && !named.contains(tokens.NextState))
        return QStringLiteral("next state %1 after state %2").arg(tokens.NextState).arg(state);
    return {};
}

} // namespace Lumora::Testing
