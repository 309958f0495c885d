/*
 * Turns a short keyword typed before the caret into a block of text. The stored list is parsed
 * into snippets, the word left of the caret is looked up among them, and the expansion found is
 * inserted in its place. The lookup hands out pointers into the parsed list, so that list must
 * stay unchanged while a result is in use.
 */
#include "app/editor/commands/snippets.h"

#include "app/editor/commands/editor_commands.h"
#include "lumora/core/base/char_classes.h"

#include <QRegularExpression>

namespace Vesk {

QStringList LoadSnippets() {
    return {
        QStringLiteral("h1"),
        QStringLiteral("=# |"),
        QStringLiteral("h2"),
        QStringLiteral("=## |"),
        QStringLiteral("h3"),
        QStringLiteral("=### |"),
        QStringLiteral("code"),
        QStringLiteral("=```"),
        QStringLiteral("=|"),
        QStringLiteral("=```"),
        QStringLiteral("delphi"),
        QStringLiteral("=```delphi"),
        QStringLiteral("=|"),
        QStringLiteral("=```"),
        QStringLiteral("mermaid"),
        QStringLiteral("=```mermaid"),
        QStringLiteral("=flowchart TD"),
        QStringLiteral("=  A --> B"),
        QStringLiteral("=```"),
        QStringLiteral("task"),
        QStringLiteral("=- [ ] |"),
        QStringLiteral("link"),
        QStringLiteral("=[|](https://)"),
    };
}

std::vector<TSnippet> ParseSnippets(const QStringList& stored) {
    std::vector<TSnippet> snippets;
    for (const QString& line : stored) {
        // Only the first "=" is dropped, so a stored "==x" expands to "=x".
        if (!line.startsWith(u'='))
            snippets.push_back({line, {}});
        else if (!snippets.empty())
            snippets.back().Lines.append(line.mid(1));
    }
    return snippets;
}

QString SnippetWordBeforeCaret(const IEditBuffer& buffer) {
    // Anchored at the end of the text left of the caret: "12abc" gives "abc", and a caret after a
    // blank gives an empty word.
    static const QRegularExpression word(QStringLiteral("[a-zA-Z][a-zA-Z0-9_-]*$"));
    const TBufferCoord caret = buffer.CaretXY();
    return word.match(buffer.Line(caret.Line).left(caret.Char - 1)).captured(0);
}

const TSnippet* FindSnippet(const std::vector<TSnippet>& snippets, const QString& word) {
    // Any keyword starts with the empty word, so a list with one snippet would otherwise match
    // without a word.
    if (word.isEmpty())
        return nullptr;
    const TSnippet* found = nullptr;
    for (const TSnippet& snippet : snippets) {
        if (snippet.Keyword == word)
            return &snippet;
        // In the built-in list "d" leads to "delphi", while "h" fits both "h1" and "h2" and gives
        // null. Case counts.
        if (snippet.Keyword.startsWith(word)) {
            if (found)
                return nullptr;
            found = &snippet;
        }
    }
    return found;
}

bool ExpandSnippet(IEditBuffer& buffer, const std::vector<TSnippet>& snippets) {
    const QString word = SnippetWordBeforeCaret(buffer);
    const TSnippet* snippet = FindSnippet(snippets, word);
    if (!snippet)
        return false;
    const TBufferCoord caret = buffer.CaretXY();
    const QString line = buffer.Line(caret.Line);
    qsizetype indent = 0;
    while (indent < line.size() && Lumora::IsSpaceOrTab(line[indent]))
        ++indent;
    // The first line gets no indentation because it replaces a word that already stands behind it.
    QString text = snippet->Lines.join(QLatin1String("\r\n") + line.left(indent));
    const qsizetype bar = text.indexOf(u'|');
    // Only the first "|" becomes the caret mark; later ones stay as text.
    if (bar >= 0)
        text.replace(bar, 1, QStringLiteral("$CURSOR$"));
    TUndoBlock undo(buffer);
    // With "  h1" and the caret at column 5, the two-letter word is selected from column 3 to 5,
    // so the insertion overwrites it.
    buffer.SetSelection({caret.Char - int(word.size()), caret.Line}, caret);
    InsertSnippet(buffer, text);
    return true;
}

} // namespace Vesk
