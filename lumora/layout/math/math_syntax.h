#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/base/defines.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace Lumora {

// Raised only for enumeration values outside their range; formula text never raises.
class EMathSyntaxError : public EMarkdownError {
public:
    using EMarkdownError::EMarkdownError;
};

enum class TMathNodeKind : uint8_t {
    Row,
    Symbol,
    Text,
    Fraction,
    Script,
    Radical,
    Delimited,
    Accent,
    Space,
    Matrix,
    Styled,
    Colored
};

// Spacing classes, as in TeX.
enum class TMathAtomClass : uint8_t { Ordinary, Operator, Binary, Relation, Opening, Closing, Punctuation, Inner };

enum class TMathFontVariant : uint8_t {
    Italic,
    Upright,
    Bold,
    BoldItalic,
    DoubleStruck,
    Script,
    Fraktur,
    SansSerif,
    Monospace
};

enum class TMathColumnAlignment : uint8_t { Centre, Left, Alternate };

enum class TMathTokenKind : uint8_t {
    EndOfInput,
    Command,
    Character,
    OpenBrace,
    CloseBrace,
    Superscript,
    Subscript,
    Ampersand,
    Prime
};

struct TMathToken {
    TMathTokenKind Kind = TMathTokenKind::EndOfInput;
    // A command's name without the backslash, or the character (a whole code point).
    QString Text;
};

struct TMathSymbolInfo {
    QString Text; // the characters drawn
    TMathAtomClass AtomClass = TMathAtomClass::Ordinary;
    TMathFontVariant Variant = TMathFontVariant::Upright;
    bool TakesLimits = false; // scripts go above and below in display style
    bool IsLarge = false;     // drawn enlarged in display style
};

struct TMathSymbolEntry {
    QString Name;
    QString Text;
    TMathAtomClass AtomClass = TMathAtomClass::Ordinary;
    TMathFontVariant Variant = TMathFontVariant::Upright;
    bool TakesLimits = false;
    bool IsLarge = false;
};

class IMathNode;
using IMathNodePtr = std::shared_ptr<IMathNode>;

// One node of a formula tree; read-only once parsed.
class IMathNode : public virtual IInterface {
public:
    virtual TMathNodeKind GetKind() const = 0;
    virtual QString GetText() const = 0;
    virtual TMathAtomClass GetAtomClass() const = 0;
    virtual TMathFontVariant GetVariant() const = 0;
    virtual int GetChildCount() const = 0;
    // Raises std::out_of_range outside 0 .. count - 1.
    virtual IMathNodePtr GetChild(int index) const = 0;
    virtual QString GetLeftDelimiter() const = 0;
    virtual QString GetRightDelimiter() const = 0;
    virtual float GetSpaceWidth() const = 0; // em, may be negative
    virtual bool GetTakesLimits() const = 0;
    virtual bool GetIsLarge() const = 0;
    virtual bool GetIsError() const = 0;
    virtual bool GetHasRule() const = 0;
    virtual TMathColumnAlignment GetAlignment() const = 0;
    virtual uint32_t GetColor() const = 0;
    // A Row without children.
    virtual bool IsEmpty() const = 0;
};

// A Matrix node's Text holds an array's column letters (l, c or r for each column from the left), empty for
// the other environments. An Accent node's IsLarge marks a wide accent, drawn as wide as its base.
class TMathNode final : public IMathNode {
public:
    explicit TMathNode(TMathNodeKind kind) : FKind(kind) {}

    TMathNodeKind GetKind() const override { return FKind; }
    QString GetText() const override { return FText; }
    TMathAtomClass GetAtomClass() const override { return FAtomClass; }
    TMathFontVariant GetVariant() const override { return FVariant; }
    int GetChildCount() const override { return static_cast<int>(FChildren.size()); }
    IMathNodePtr GetChild(int index) const override;
    QString GetLeftDelimiter() const override { return FLeftDelimiter; }
    QString GetRightDelimiter() const override { return FRightDelimiter; }
    float GetSpaceWidth() const override { return FSpaceWidth; }
    bool GetTakesLimits() const override { return FTakesLimits; }
    bool GetIsLarge() const override { return FIsLarge; }
    bool GetIsError() const override { return FIsError; }
    bool GetHasRule() const override { return FHasRule; }
    TMathColumnAlignment GetAlignment() const override { return FAlignment; }
    uint32_t GetColor() const override { return FColor; }
    bool IsEmpty() const override { return FKind == TMathNodeKind::Row && FChildren.empty(); }

    // Used only while parsing.
    void AddChild(IMathNodePtr child) { FChildren.push_back(std::move(child)); }
    void SetChild(int index, IMathNodePtr child);
    std::vector<IMathNodePtr> TakeChildren() { return std::move(FChildren); }

    TMathNodeKind FKind;
    QString FText;
    TMathAtomClass FAtomClass = TMathAtomClass::Ordinary;
    TMathFontVariant FVariant = TMathFontVariant::Italic;
    std::vector<IMathNodePtr> FChildren;
    QString FLeftDelimiter;
    QString FRightDelimiter;
    float FSpaceWidth = 0;
    bool FTakesLimits = false;
    bool FIsLarge = false;
    bool FIsError = false;
    bool FHasRule = true;
    TMathColumnAlignment FAlignment = TMathColumnAlignment::Centre;
    uint32_t FColor = 0;
};

using TMathNodePtr = std::shared_ptr<TMathNode>;

// Splits formula text into tokens. White space between tokens is skipped; it survives only in raw reads.
class TMathScanner {
public:
    explicit TMathScanner(const QString& source) : FSource(source) {}

    // The next token without consuming it; valid until the scanner moves.
    const TMathToken& Peek();
    TMathToken Next();
    // Consumes the next token.
    void Skip();
    bool AtEnd() { return Peek().Kind == TMathTokenKind::EndOfInput; }
    // A braced group's text (nested braces counted, a backslash escaping the next character), or the one
    // character after the blanks when no "{" follows; the rest of the text when the group is not closed.
    QString ReadRawGroup();
    QString ReadRemainder();

    // Characters the scanners of this thread have stepped over, for tests that check the work stays linear.
    static int64_t CharactersScanned();

private:
    TMathToken Scan();
    void SkipWhiteSpace();
    // The length of the code point at i (2 for a surrogate pair).
    qsizetype CodePointLength(qsizetype i) const;

    QString FSource;
    qsizetype FPosition = 0; // 0-based
    bool FPeeked = false;
    TMathToken FPeekedToken;
    qsizetype FPeekedPosition = 0;
};

// The recursive-descent parser of one formula text. Every recursive path runs through Primary, which counts
// the depth: past MaxDepth the rest of the text becomes one error node, so the recursion stays bounded.
class TMathTreeParser {
public:
    static constexpr int MaxDepth = 99;
    static constexpr int MaxChemistryDepth = 4;
    // UTF-16 units of a chemistry formula's text: a hundred times the longest reaction equations. Each unit
    // makes several nodes and boxes, so that a longer one is the error node of "\ce", as one nested too deep.
    static constexpr qsizetype MaxChemistryLength = 10000;

    TMathTreeParser(const QString& source, int chemistryDepth, int depth);

    IMathNodePtr Parse();

private:
    bool IsRowTerminator(const TMathToken& token) const;
    void ParseRowItems(TMathNode& row, bool untilBracket = false);
    IMathNodePtr ParseScriptedItem();
    IMathNodePtr ParseScripts(IMathNodePtr base);
    IMathNodePtr ParsePrimary();
    IMathNodePtr ParseGroup();
    IMathNodePtr ParseArgument();
    IMathNodePtr ParseCharacter(const QString& text);
    IMathNodePtr ParseCommand(const QString& name);
    // The commands that read no argument through the parser; null and false for the others.
    IMathNodePtr ParseLeafCommand(const QString& name, bool& handled);
    IMathNodePtr ParseChemistry();
    IMathNodePtr ParseFraction(bool binomial);
    IMathNodePtr ParseWrapped(TMathNodeKind kind, TMathFontVariant variant, const char16_t* accent, bool wide = false);
    // The row items in square brackets right after a command, up to "]"; an empty Row without a "[".
    TMathNodePtr ParseOptionalArgument();
    IMathNodePtr ParseRadical();
    IMathNodePtr ParseLabelledArrow(const char16_t* arrow);
    IMathNodePtr ParseLeft();
    IMathNodePtr ParseEnvironment();
    IMathNodePtr ParseColor(const QString& name);
    QString ReadDelimiter();

    TMathScanner FScanner;
    int FDepth;
    int FChemistryDepth;
};

class TMathParser {
public:
    TMathParser() = delete;

    // Never raises for bad input: what it cannot read becomes error nodes.
    static IMathNodePtr Parse(const QString& source);
};

class TMathSymbolTable {
public:
    TMathSymbolTable() = delete;

    // Case-sensitive lookup of a command name.
    static bool TryFind(const QString& name, TMathSymbolInfo& info);
    static const std::vector<TMathSymbolEntry>& Entries();
};

// The error node for a piece of source: an upright ordinary symbol drawn in the error colour.
IMathNodePtr MakeMathErrorNode(const QString& text);

} // namespace Lumora
