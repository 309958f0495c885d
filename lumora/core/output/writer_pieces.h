#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QChar>
#include <QString>
#include <cstdint>
#include <vector>

namespace Lumora {

// What the inline half of the Markdown writer writes one paragraph's, heading's or cell's inlines as: one list of
// pieces in writing order, the text of its links and images included. The tree is lowered to it once; every
// choice (delimiter characters, escapes, references, bare or bracketed links) is made on the list; then the list
// is emitted as it says.
enum class TPieceKind : uint8_t {
    Text,       // literal text (adjacent texts as one), escaped unless its spelling says otherwise
    Delimiter,  // one end of an emphasis or strong: "*" or "_", once or twice
    Strike,     // one end of strikethrough: "~~"
    LinkStart,  // "[" or "![" of a link or image; its text is a scope of its own
    LinkEnd,    // the destination part after a link's or image's text
    Autolink,   // a link written bare or between angle brackets
    Code,       // a code span
    Math,       // inline math
    Break,      // a soft or hard line break
    Html,       // inline raw HTML
    TaskMarker, // "[ ]" or "[x]"
};

// How one character of a text goes out.
enum class TCharSpelling : uint8_t {
    Escaped,   // a backslash before ASCII punctuation, TAB, LF and CR as references, the rest as it is
    Raw,       // as it is
    Reference, // a numeric character reference for its code point (both halves of a surrogate pair)
    Named,     // a named character reference
};

struct TWrittenPiece {
    TPieceKind Kind = TPieceKind::Text;
    // The node it is written for; of a text, the first of the adjacent ones.
    IMarkdownNodePtr Node;
    // Text, Code, Math, Html: the literal; Autolink: its text.
    QString Literal;
    // The emphasis scope: delimiters pair within their scope only. 0 is the container's, each link or image text
    // has its own; a link's start and end belong to the scope around it.
    int Scope = 0;
    // Delimiter: its emphasis item (TInlinePieces::Items). LinkStart: the scope of its text.
    int Item = -1;
    // LinkStart and LinkEnd: the index of the other end.
    int Partner = -1;
    // Delimiter and Strike: the opening end.
    bool Opens = false;

    // Autolink: written without angle brackets.
    bool Bare = false;
    // Break: a hard break written as two blanks (where a backslash would join a bare link or leave a task marker
    // without its blank).
    bool TwoBlanks = false;
    // Text: one spelling per UTF-16 unit; empty while every character is escaped.
    std::vector<TCharSpelling> Spelling;
    // Text: how many characters at its start the tail of a bare link has spelled; later choices keep them.
    qsizetype Fixed = 0;
    // Text: of the stars that end it, in such a tail and right before a delimiter, how many a run beside may take
    // in unescaped: the link's end trimming drops them either way.
    int FreeStars = 0;
};

// An emphasis or strong node and how its delimiters are written.
struct TEmphasisItem {
    IMarkdownNodePtr Node;
    int Length = 1;
    // The enclosing item of the same scope, or -1.
    int Parent = -1;
    // Strong as the only child of an emphasis or strong: it shares its parent's runs ("***a***").
    bool SharesParentRuns = false;
    int Scope = 0;
    QChar Char = u'*';
};

struct TInlinePieces {
    std::vector<TWrittenPiece> Pieces;
    std::vector<TEmphasisItem> Items;
    int ScopeCount = 1;
    // The text is written inside a table row, where "|" ends a cell.
    bool InTable = false;
    // A level 3 to 6 heading, or one without line breaks: one line, its breaks written as blanks.
    bool OneLine = false;
};

// Lowers inline nodes (the children of a paragraph, heading or cell, or one inline standing where a block
// should) into pieces. Raises EMarkdownNotSupported for a document below the root or a kind outside the 24.
void LowerInlines(const std::vector<IMarkdownNodePtr>& roots, TInlinePieces& pieces);

TCharSpelling SpellingAt(const TWrittenPiece& text, qsizetype index);
void SetSpelling(TWrittenPiece& text, qsizetype index, TCharSpelling spelling);
// Whether a text's first or last code point goes out as a reference, and makes it do so.
bool ReferencesEnd(const TWrittenPiece& text, bool first);
void ReferenceEnd(TWrittenPiece& text, bool first);
// The UTF-16 units of the code point that starts at index, or that ends at end.
qsizetype CodePointSize(QStringView text, qsizetype index);
qsizetype CodePointSizeBefore(QStringView text, qsizetype end);
char32_t EndCodePoint(const QString& literal, bool first);

// What the flanking rules see of a text character as written: TAB, LF and CR go out as references, which show
// "&" on that side; a character beyond the BMP, whose halves the rules would misread, stands in as one of its
// class.
QChar WrittenTextChar(const QString& literal, qsizetype index);
// The first and last character a piece is written with, as the rules around it see them.
QChar WrittenFirst(const TInlinePieces& pieces, int index);
QChar WrittenLast(const TInlinePieces& pieces, int index);

// The longest run of c in the text.
int LongestRun(const QString& text, QChar c);

// Backslashes before ASCII punctuation; TAB, LF and CR as character references.
void AppendEscaped(QString& out, QChar c);
// A numeric character reference for the code point at the start of the text.
QString NumericReference(QStringView codePoint);

// The literal of a node with text of its own (an IMarkdownText), else empty.
QString LiteralOf(const IMarkdownNodePtr& node);
// The text an autolink is written as: its own text, or its destination where it has none.
QString AutolinkText(const IMarkdownNodePtr& node);
// A www link (not an address that starts with "www."), and a link the bare form found that angle brackets cannot
// carry (a control character or a space in it, an odd domain), are written bare.
bool IsWrittenBare(const TWrittenPiece& autolink);
// An autolink to an e-mail address: the bare form ends it where the characters of an address end.
bool IsEmailAutolink(const IMarkdownNodePtr& node);

} // namespace Lumora
