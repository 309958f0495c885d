#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace Lumora {

// The kinds of token the code-block highlighters produce; the theme holds one colour for each.
enum class TSyntaxTokenKind : uint8_t {
    PlainText,
    Keyword,
    StringLiteral,
    NumberLiteral,
    Comment,
    Directive,
    EscapeSequence,
    JsonKey,
    TagName,
    AttributeName,
    AttributeValue,
    Entity,
    CDataSection,
    Inserted,
    Deleted
};

inline constexpr int SyntaxTokenKindCount = static_cast<int>(TSyntaxTokenKind::Deleted) + 1;

// The kind's name as written above, for token listings; "?" for a value outside the enumeration.
inline const char* SyntaxTokenKindName(TSyntaxTokenKind kind) {
    static const char* const Names[SyntaxTokenKindCount] = {
        "PlainText",      "Keyword",        "StringLiteral", "NumberLiteral", "Comment",
        "Directive",      "EscapeSequence", "JsonKey",       "TagName",       "AttributeName",
        "AttributeValue", "Entity",         "CDataSection",  "Inserted",      "Deleted"};
    const int index = static_cast<int>(kind);
    return index < SyntaxTokenKindCount ? Names[index] : "?";
}

// One coloured piece of a line: Start is the 1-based index of its first UTF-16 unit, Length counts units.
struct TSyntaxToken {
    TSyntaxTokenKind Kind = TSyntaxTokenKind::PlainText;
    int32_t Start = 1;
    int32_t Length = 0;

    static TSyntaxToken Create(TSyntaxTokenKind kind, int32_t start, int32_t length) { return {kind, start, length}; }
    bool operator==(const TSyntaxToken&) const = default;
};

// The tokens of one line in line order, and the state to hand to the line after it (0: nothing carried).
struct TSyntaxLine {
    std::vector<TSyntaxToken> Tokens;
    int32_t NextState = 0;

    static TSyntaxLine Create(std::vector<TSyntaxToken> tokens, int32_t nextState) {
        return {std::move(tokens), nextState};
    }
};

} // namespace Lumora
