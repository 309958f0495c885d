#pragma once

#include "app/editor/commands/edit_buffer.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace Vesk {

// One keyword snippet: the lines it expands to, "|" marking the caret.
struct TSnippet {
    QString Keyword;
    QStringList Lines;
};

// The snippet list in its stored form: a keyword line, then its expansion lines each starting with "=".
QStringList LoadSnippets();
// The snippets of a list in that form; lines before the first keyword are skipped.
std::vector<TSnippet> ParseSnippets(const QStringList& stored);

// The word before the caret a snippet expansion starts from: a letter, then letters, digits, "_" and "-";
// empty when there is none.
QString SnippetWordBeforeCaret(const IEditBuffer& buffer);

// The snippet for word: the one whose keyword it is, else the only one whose keyword starts with it; null
// when there is none or the choice is not unique.
const TSnippet* FindSnippet(const std::vector<TSnippet>& snippets, const QString& word);

// Replaces the word before the caret by its snippet, as one undo step: the expansion's lines after the first
// get the indentation of the caret line, the caret goes to the "|" (else after the expansion). False when
// no snippet fits the word.
bool ExpandSnippet(IEditBuffer& buffer, const std::vector<TSnippet>& snippets);

} // namespace Vesk
