/*
 * Drives the scanning of a line and supplies the helpers that language scanners build on. Scan
 * lets ResumeState finish what the previous line left open, then calls ScanToken until FPosition
 * passes the end. AddTokenTo adds a token and moves FPosition together, so the next token starts
 * where the last one ended, while FState gathers what the following line has to know.
 */
#include "lumora/layout/highlight/highlighter_line_scanner.h"

#include <algorithm>
#include <array>

namespace Lumora {

TSyntaxLine TSyntaxLineScanner::Scan() {
    ResumeState();
    while (FPosition <= LineLength()) {
        const int32_t before = FPosition;
        // Taken before ScanToken, so that Rewind can drop whatever it added without moving on. The
        // plain character then advances by one, which guarantees that the loop ends.
        const TSyntaxTokenBuilder::TMark mark = FBuilder.Mark();
        ScanToken();
        if (FPosition <= before) {
            FBuilder.Rewind(mark);
            FPosition = before;
            AddPlainChar();
        }
    }
    return std::move(FBuilder).ToLine(FState);
}

bool TSyntaxLineScanner::IsKeyword(QStringView) const {
    return false;
}

int32_t TSyntaxLineScanner::Find(QStringView text, int32_t from) const {
    if (from < 1)
        from = 1;
    if (from > LineLength())
        return 0;
    const qsizetype found = FLine.indexOf(text, from - 1);
    return found < 0 ? 0 : static_cast<int32_t>(found + 1);
}

void TSyntaxLineScanner::AddTokenTo(TSyntaxTokenKind kind, int32_t end) {
    end = std::min(end, LineLength() + 1);
    FBuilder.Add(kind, FPosition, end - FPosition);
    FPosition = std::max(FPosition, end);
}

// The search start is separate from FPosition so that a caller can skip the opener and still have
// it in the token.
bool TSyntaxLineScanner::ScanThrough(TSyntaxTokenKind kind, int32_t searchFrom, QStringView closer,
                                     int32_t stateWhenOpen) {
    const int32_t found = Find(closer, searchFrom);
    if (found == 0) {
        AddRestOfLine(kind);
        FState = stateWhenOpen;
        return false;
    }
    AddTokenTo(kind, found + static_cast<int32_t>(closer.size()));
    return true;
}

// "3.14" is taken whole, but "1..5" ends before the first dot.
int32_t TSyntaxLineScanner::NumberEnd(int32_t index) const {
    while (IsAsciiDigit(CharAt(index)))
        ++index;
    if (CharAt(index) == u'.' && IsAsciiDigit(CharAt(index + 1))) {
        index += 2;
        while (IsAsciiDigit(CharAt(index)))
            ++index;
    }
    return index;
}

void TSyntaxLineScanner::ScanWord() {
    int32_t p = FPosition;
    for (char16_t c = CharAt(p); IsAsciiWordCharacter(c); c = CharAt(++p)) {
    }
    const QStringView word = FLine.sliced(FPosition - 1, p - FPosition);
    AddTokenTo(IsKeyword(word) ? TSyntaxTokenKind::Keyword : TSyntaxTokenKind::PlainText, p);
}

void TSyntaxLineScanner::ScanQuoted(char16_t quote) {
    int32_t p = FPosition + 1;
    while (p <= LineLength()) {
        if (CharAt(p) == quote) {
            // A doubled quote is stepped over as a pair, so 'it''s' stays one token.
            if (CharAt(p + 1) != quote) {
                ++p;
                break;
            }
            ++p;
        }
        ++p;
    }
    AddTokenTo(TSyntaxTokenKind::StringLiteral, p);
}

void TSyntaxLineScanner::ScanNumberWordOrPlain() {
    const char16_t c = CharAt(FPosition);
    if (IsAsciiDigit(c))
        ScanNumber();
    else if (IsAsciiLetter(c) || c == u'_')
        ScanWord();
    else
        AddPlainChar();
}

// The words are views into the given text, not copies, so that text must outlive the set.
TSyntaxKeywordSet::TSyntaxKeywordSet(std::string_view lowerCaseWords) {
    while (!lowerCaseWords.empty()) {
        const size_t blank = lowerCaseWords.find(' ');
        // A blank at index 0 comes from a leading or doubled blank and adds no empty word.
        if (blank != 0)
            FWords.push_back(lowerCaseWords.substr(0, blank));
        lowerCaseWords = blank == std::string_view::npos ? std::string_view() : lowerCaseWords.substr(blank + 1);
    }
    std::sort(FWords.begin(), FWords.end());
    for (std::string_view word : FWords)
        FLongest = std::max(FLongest, word.size());
}

bool TSyntaxKeywordSet::Contains(QStringView word) const {
    if (word.isEmpty() || static_cast<size_t>(word.size()) > FLongest)
        return false;
    std::array<char, 64> lowered{};
    // The buffer holds 64 characters; a set with a longer keyword matches nothing at all.
    if (FLongest > lowered.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        // Keywords are ASCII, so another character rules the word out, and the narrowing to char
        // below loses nothing.
        if (c >= 0x80)
            return false;
        lowered[static_cast<size_t>(i)] = c >= u'A' && c <= u'Z' ? char(c - u'A' + 'a') : char(c);
    }
    return std::binary_search(FWords.begin(), FWords.end(),
                              std::string_view(lowered.data(), static_cast<size_t>(word.size())));
}

// A new scanner is made per line, so only the state value links one line to the next.
TSyntaxLine TSyntaxHighlighter::TokenizeLine(QStringView line, int32_t state) const {
    const std::unique_ptr<TSyntaxLineScanner> scanner = CreateScanner(line, state);
    return scanner->Scan();
}

} // namespace Lumora
