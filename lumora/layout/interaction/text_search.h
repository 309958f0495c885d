#pragma once

#include <QChar>
#include <QString>

namespace Lumora {

struct TMarkdownFindOptions {
    bool MatchCase = false;
    bool WholeWord = false;

    static TMarkdownFindOptions Create(bool matchCase, bool wholeWord) { return {matchCase, wholeWord}; }
    bool operator==(const TMarkdownFindOptions&) const = default;
};

// A letter of any category, a decimal digit or "_".
bool IsSearchWordCharacter(QChar ch);
// Whether needle stands in text at the 1-based index; an empty needle never matches.
bool MatchesAt(const QString& needle, const QString& text, int index, const TMarkdownFindOptions& options);
// The 1-based index of the first match at or after startIndex; 0 for none.
int FindMatchFrom(const QString& needle, const QString& text, int startIndex, const TMarkdownFindOptions& options);

} // namespace Lumora
