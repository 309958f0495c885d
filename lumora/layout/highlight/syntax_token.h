#pragma once

#include <cstdint>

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

} // namespace Lumora
