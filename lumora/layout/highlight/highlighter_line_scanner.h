#pragma once

#include "lumora/core/base/char_classes.h"
#include "lumora/layout/highlight/highlighter_interfaces.h"
#include "lumora/layout/highlight/highlighter_token_builder.h"

#include <QStringView>

#include <memory>
#include <string_view>
#include <vector>

namespace Lumora {

// Scans one line into tokens. A descendant classifies the token at FPosition in ScanToken and steps past it;
// positions are 1-based UTF-16 indexes, and every character tested is matched against ASCII ranges only.
class TSyntaxLineScanner {
public:
    TSyntaxLineScanner(QStringView line, int32_t state) : FLine(line), FState(state) {}
    virtual ~TSyntaxLineScanner() = default;
    TSyntaxLineScanner(const TSyntaxLineScanner&) = delete;
    TSyntaxLineScanner& operator=(const TSyntaxLineScanner&) = delete;

    // Resumes what the previous line left open, then scans token by token. A ScanToken that does not move
    // on is a fault of the scanner: its tokens are dropped and the character is taken as plain text.
    TSyntaxLine Scan();

protected:
    // Continues a construct carried over from the previous line; the base does nothing.
    virtual void ResumeState() {}
    virtual void ScanToken() = 0;
    virtual bool IsKeyword(QStringView word) const;

    int32_t LineLength() const { return static_cast<int32_t>(FLine.size()); }
    // The character at a 1-based index, or 0 outside the line.
    char16_t CharAt(int32_t index) const {
        return index >= 1 && index <= LineLength() ? FLine[index - 1].unicode() : char16_t(0);
    }
    // The 1-based index of the first text at or after from, or 0.
    int32_t Find(QStringView text, int32_t from) const;
    bool ContinuesWith(QStringView text) const { return FLine.sliced(FPosition - 1).startsWith(text); }

    // A token from FPosition up to (not including) end; FPosition moves to end.
    void AddTokenTo(TSyntaxTokenKind kind, int32_t end);
    void AddPlainChar() { AddTokenTo(TSyntaxTokenKind::PlainText, FPosition + 1); }
    void AddRestOfLine(TSyntaxTokenKind kind) { AddTokenTo(kind, LineLength() + 1); }
    // One token of kind from FPosition through the first closer at or after searchFrom; without a closer, to
    // the end of the line and FState becomes stateWhenOpen. True when the closer was found.
    bool ScanThrough(TSyntaxTokenKind kind, int32_t searchFrom, QStringView closer, int32_t stateWhenOpen);
    // Where digits from index end, with a "." and more digits only when a digit follows the ".".
    int32_t NumberEnd(int32_t index) const;
    // Digits, then a "." and digits only when a digit follows the ".": one number.
    void ScanNumber() { AddTokenTo(TSyntaxTokenKind::NumberLiteral, NumberEnd(FPosition)); }
    // Letters, digits and "_": a keyword when IsKeyword says so, else plain text.
    void ScanWord();
    // From the opening quote to the closing one (a doubled quote stays inside), or to the end of the line.
    void ScanQuoted(char16_t quote);
    // A number, a word (letters, digits and "_" after a letter or "_") or one plain character, by the
    // character at FPosition: the rules of the languages whose words are keywords.
    void ScanNumberWordOrPlain();

    QStringView FLine;
    int32_t FState;
    int32_t FPosition = 1;
    TSyntaxTokenBuilder FBuilder;
};

// Keywords of one language, matched as whole words after ASCII lower-casing.
class TSyntaxKeywordSet {
public:
    // The words in lower case, separated by blanks.
    explicit TSyntaxKeywordSet(std::string_view lowerCaseWords);
    bool Contains(QStringView word) const;

private:
    std::vector<std::string_view> FWords; // sorted
    size_t FLongest = 0;
};

// A highlighter that scans every line with a fresh scanner and holds no state of its own, so one instance
// serves any number of blocks and threads.
class TSyntaxHighlighter : public IMarkdownSyntaxHighlighter {
public:
    int32_t InitialState() const override { return 0; }
    TSyntaxLine TokenizeLine(QStringView line, int32_t state) const override;

protected:
    // The scanner this highlighter uses, made for one line.
    virtual std::unique_ptr<TSyntaxLineScanner> CreateScanner(QStringView line, int32_t state) const = 0;
};

// Any highlighter whose scanner class is TScanner; the scanner of a line lives on the stack.
template <class TScanner> class TScannerHighlighter : public TSyntaxHighlighter {
public:
    TSyntaxLine TokenizeLine(QStringView line, int32_t state) const override {
        TScanner scanner(line, state);
        return scanner.Scan();
    }

protected:
    std::unique_ptr<TSyntaxLineScanner> CreateScanner(QStringView line, int32_t state) const override {
        return std::make_unique<TScanner>(line, state);
    }
};

} // namespace Lumora
