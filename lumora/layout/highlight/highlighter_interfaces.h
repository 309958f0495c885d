#pragma once

#include "lumora/layout/highlight/syntax_token.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace Lumora {

// Colours the lines of a code block one at a time; the state a line returns is handed to the next, so that
// comments and sections spanning lines continue. Implementations may be called from several threads at once.
class IMarkdownSyntaxHighlighter {
public:
    virtual ~IMarkdownSyntaxHighlighter() = default;
    // The state to pass with the first line of a block.
    virtual int32_t InitialState() const = 0;
    // The tokens of one line (without its line break) and the state for the line after it.
    virtual TSyntaxLine TokenizeLine(QStringView line, int32_t state) const = 0;
};
using IMarkdownSyntaxHighlighterPtr = std::shared_ptr<IMarkdownSyntaxHighlighter>;

struct TRegisteredHighlighter {
    QString Language; // as registered
    IMarkdownSyntaxHighlighterPtr Highlighter;

    static TRegisteredHighlighter Create(const QString& language, IMarkdownSyntaxHighlighterPtr highlighter) {
        return {language, std::move(highlighter)};
    }
};

// The process-wide highlighters by language name, compared without regard to ASCII letter case. Every
// operation holds one lock for the list operation only; highlighters are called outside it.
class THighlighterRegistry {
public:
    THighlighterRegistry() = delete;

    // A name registered before keeps its place and its spelling and gets the new highlighter.
    static void Register(const QString& language, IMarkdownSyntaxHighlighterPtr highlighter);
    // Registers only when no highlighter has the name yet, checked and done under one lock; true when it did.
    static bool RegisterIfAbsent(const QString& language, IMarkdownSyntaxHighlighterPtr highlighter);
    // False (and a null highlighter) for a name without one.
    static bool TryGet(QStringView language, IMarkdownSyntaxHighlighterPtr& highlighter);
    static void Clear();
    // The language's highlighter on the line; without one, the whole line as plain text and the state kept.
    static TSyntaxLine TokenizeLine(QStringView language, QStringView line, int32_t state);
    // A copy of the entries in registration order.
    static std::vector<TRegisteredHighlighter> Entries();
};

// ASCII letters compared without case, everything else exactly: no locale can make "IF" differ from "if".
bool SameTextAsciiCase(QStringView a, QStringView b);

} // namespace Lumora
