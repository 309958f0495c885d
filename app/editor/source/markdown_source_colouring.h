#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>

class QRegularExpression;

namespace Vesk {

// The kinds of source tokens. tkUnknown is plain text; tkSpace is never produced.
enum class TtkTokenKind : uint8_t {
    tkUnknown,
    tkBlockQuote,
    tkCode,
    tkDelete,
    tkEmphasis,
    tkEntityReference,
    tkHeader,
    tkHtmlAttrName,
    tkHtmlAttrValue,
    tkHtmlComment,
    tkHtmlTag,
    tkLink,
    tkList,
    tkSpace
};

// The state carried from the end of one line to the next: State in the low 16 bits, Length in the high 16.
//   0 normal text; 1 and 8 inside a fenced code block opened with backticks or tildes (Length: the opening
//   run); 2 and 4 inside a double- or single-quoted attribute value; 3 inside a tag between attributes;
//   5 after "=", before the value; 6 inside a comment; 7 after "<", at the tag name.
struct TRangeInfo {
    uint16_t State = 0;
    uint16_t Length = 0;

    uint32_t Value() const { return uint32_t(State) | (uint32_t(Length) << 16); }
    static TRangeInfo FromValue(uint32_t value) { return {uint16_t(value & 0xFFFF), uint16_t(value >> 16)}; }
    friend bool operator==(const TRangeInfo&, const TRangeInfo&) = default;
};

// A colouring attribute: the name it is stored under, the name shown, and its default foreground as ARGB
// (alpha 0: none, the control's text colour).
struct TSynMarkdownAttribute {
    const char* StorageName;
    const char* DisplayName;
    uint32_t DefaultForeground;
};

// The Markdown source colouring: shallow, line-based rules (headings, quotes, list markers, setext
// underlines, indented code, fences at the start of a line; emphasis, code spans, strikethrough, wiki links,
// bare web addresses, character references and HTML inline) with a state carried across lines for fenced
// code, comments and tags. Every rule matches at the current position only, so a line costs time linear in
// its length.
//
// Use: ResetRange before the first line, SetRange with the previous line's GetRange before each further
// line; SetLine, then Next until GetEol, reading each token after Next.
class TSynMarkdownSyn {
public:
    static constexpr int AttributeCount = 14;
    // In the order BlockQuote, Code, Delete, Emphasis, EntityReference, Heading, HtmlAttrName, HtmlAttrValue,
    // HtmlComment, HtmlTag, Link, List, Space, Text.
    static const TSynMarkdownAttribute& Attribute(int index);
    // The attribute index that colours a token kind (tkUnknown: Text).
    static int AttributeIndexOf(TtkTokenKind kind);
    static QString GetLanguageName() { return QStringLiteral("Markdown"); }
    // The bracket characters the control matches.
    static QString Brackets() { return QStringLiteral("<>()[]{}"); }

    void ResetRange() { FRange = {}; }
    uint32_t GetRange() const { return FRange.Value(); }
    void SetRange(uint32_t value) { FRange = TRangeInfo::FromValue(value); }

    // A line without its line break; scanning starts at its first character.
    void SetLine(const QString& line);
    // True once the line's end has been scanned.
    bool GetEol() const { return FRun > FLine.size(); }
    // Scans the next token.
    void Next();
    TtkTokenKind GetTokenKind() const { return FTokenID; }
    // 0-based start and length of the token within the line (the step over the line's end has length 0).
    int GetTokenPos() const { return FTokenPos; }
    int GetTokenLength() const;

    // Steps the scanner has taken and characters its own scans have examined, so that tests can see the
    // work grow linearly.
    uint64_t WorkCount() const { return FWork; }

private:
    void FencedCodeProc();
    void QuotedValueProc(QChar quote, uint16_t stateAfter);
    void TagProc();
    void ValueProc();
    void CommentProc();
    void TagNameProc();
    bool LineRules();
    qsizetype LeadingSpaces(qsizetype most) const;
    qsizetype FenceRunEnd(QChar& fenceChar);
    bool IsSetextUnderline();
    void InlineRules();
    int AnchoredLength(int expression) const;
    int WikiLinkLength();
    int UnderscoreEmphasisLength();
    int WebAddressLength() const;
    bool IsBlankAt(qsizetype index) const;
    // Moves past the next close, or to the line's end; True when close was found.
    bool RunPast(QStringView close);
    // Moves to the line's end, a blank, "/", "=" or ">".
    void RunToAttributeEnd();
    void SkipBlanks();

    QString FLine;
    qsizetype FRun = 0;
    int FTokenPos = 0;
    TtkTokenKind FTokenID = TtkTokenKind::tkUnknown;
    TRangeInfo FRange;
    uint64_t FWork = 0;
    // Tables made on first use for the line: where the next "]]" starts, and for underscore runs of 1 to 3
    // where the next run that can close emphasis ends.
    std::vector<int> FNextDoubleBracket;
    std::vector<int> FNextUnderscoreClose[3];
};

// One token of a line: 0-based start and length.
struct TMarkdownSourceToken {
    int Start;
    int Length;
    TtkTokenKind Kind;

    friend bool operator==(const TMarkdownSourceToken&, const TMarkdownSourceToken&) = default;
};

// The tokens of one line starting in range, with neighbouring plain-text tokens joined; range becomes the
// state at the line's end.
std::vector<TMarkdownSourceToken> TokenizeMarkdownLine(TSynMarkdownSyn& syntax, const QString& line, uint32_t& range);

// The character after up to three leading spaces of a line, or 0 at its end: only a line where it is a
// backtick or a tilde can open or close a fenced code block.
char FenceLeadOf(QByteArrayView lineUtf8);

// The state at the end of a line (UTF-8, without its line break) starting in range, as TokenizeMarkdownLine
// leaves it, without making the tokens where the line's bytes settle it (a line in normal text without "<"
// that opens no fence, a fenced line that cannot close its fence, a comment line without "-->"); the other
// lines run through the rules.
uint32_t RangeAfterLine(TSynMarkdownSyn& syntax, QByteArrayView lineUtf8, uint32_t range);

// The colouring's patterns by number: 1 ATX heading, 2 quote line, 3 code span, 4 strikethrough, 5 and 6
// emphasis with asterisks and underscores, 7 character reference, 8 and 9 fence opening and closing,
// 10 indented code, 11 list marker, 12 bare web address, 13 wiki link, 14 setext underline. Numbers 6, 8,
// 9, 13 and 14 are matched by hand to the same effect.
const QRegularExpression& MarkdownSourcePattern(int number);

// "tkHeader" and so on.
QString TokenKindName(TtkTokenKind kind);

} // namespace Vesk
