/*
 * Flattens the inlines of a block into one list of pieces, then tells how a piece will look at its
 * ends once written. A walk with its own stack appends text, delimiters, link ends and other
 * inlines in writing order, records emphasis items beside them and gives the text of each link or
 * image a scope number. A second pass settles which autolinks go without brackets. The other
 * functions set and read the spelling of characters in a text piece, and report its outer
 * characters from the spellings and markers chosen so far.
 */
#include "lumora/core/output/writer_pieces.h"

#include "lumora/core/ast/node_names.h"
#include "lumora/core/base/format.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/output/writer_markdown.h"
#include "lumora/core/parser/link_syntax.h"
#include "lumora/core/parser/parser_inlines.h"
#include "lumora/core/text/text_unescape.h"

#include <algorithm>

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

// Walks the inline nodes below the roots in writing order, appending a piece for each; the text of a link or
// image becomes a scope of its own.
class TLowering {
public:
    explicit TLowering(TInlinePieces& pieces) : FPieces(pieces) {}

    // Depth first without recursion, so deep nesting does not use up the call stack. A root starts
    // with no frames, hence in scope 0 with no enclosing emphasis; a leaf adds its piece and
    // pushes nothing.
    void Run(const std::vector<IMarkdownNodePtr>& roots) {
        for (const IMarkdownNodePtr& root : roots) {
            Enter(root, nullptr);
            while (!FFrames.empty()) {
                TFrame& frame = FFrames.back();
                if (frame.Next < frame.Node->GetChildCount()) {
                    // The child is copied and Next advanced before Enter, which may push a frame
                    // and move the stack's storage. The parent passed along lies in that storage
                    // too, so Enter must be done with it before it pushes.
                    const IMarkdownNodePtr child = frame.Node->GetChild(frame.Next++);
                    Enter(child, frame.Node);
                    continue;
                }
                // Copied and popped before Leave, so that Scope() there answers for the
                // surrounding frame.
                const TFrame done = frame;
                FFrames.pop_back();
                Leave(done);
            }
        }
    }

private:
    struct TFrame {
        IMarkdownNodePtr Node;
        int Next = 0;
        // The emphasis item it opened, or -1; its scope; the innermost item open in that scope.
        int Item = -1;
        int Scope = 0;
        int Enclosing = -1;
        // LinkStart: the index of its piece.
        int Start = -1;
    };

    TInlinePieces& FPieces;
    std::vector<TFrame> FFrames;

    int Scope() const { return FFrames.empty() ? 0 : FFrames.back().Scope; }
    int Enclosing() const { return FFrames.empty() ? -1 : FFrames.back().Enclosing; }

    // Returns an index, not a reference, since a later Add may move the pieces. The scope comes
    // from the top frame, so whether Add runs before or after Push decides where the piece
    // belongs.
    int Add(TPieceKind kind, const IMarkdownNodePtr& node, QString literal = {}) {
        TWrittenPiece piece;
        piece.Kind = kind;
        piece.Node = node;
        piece.Literal = std::move(literal);
        piece.Scope = Scope();
        FPieces.Pieces.push_back(std::move(piece));
        return static_cast<int>(FPieces.Pieces.size()) - 1;
    }

    // Adjacent texts are one piece: nothing is written between them. An empty one writes nothing.
    void AddText(const IMarkdownNodePtr& node) {
        const QString literal = LiteralOf(node);
        if (literal.isEmpty())
            return;
        // The previous piece counts whatever node it came from: "a" and "b" on either side of the
        // edge of a custom inline that adds no piece become "ab", kept under the first node. Texts
        // of different scopes cannot meet here, as a LinkStart or LinkEnd stands between them.
        if (!FPieces.Pieces.empty() && FPieces.Pieces.back().Kind == TPieceKind::Text)
            AppendToText(FPieces.Pieces.back().Literal, literal);
        else
            Add(TPieceKind::Text, node, literal);
    }

    void Push(const IMarkdownNodePtr& node, int item, int scope, int enclosing, int start = -1) {
        FFrames.push_back({node, 0, item, scope, enclosing, start});
    }

    // Both delimiters of a node point to one item. A strong inside an emphasis around "x" gives
    // item 0 (length 1) and item 1 (length 2, parent 0), and the pieces run: item 0, item 1, "x",
    // item 1, item 0.
    void EnterEmphasis(const IMarkdownNodePtr& node, const IMarkdownNodePtr& parent) {
        TEmphasisItem item;
        item.Node = node;
        item.Length = node->GetKind() == K::Strong ? 2 : 1;
        item.Parent = Enclosing();
        // Holds for a strong that is the sole child of an emphasis or strong, so that their
        // opening delimiters touch, and their closing ones too. A custom inline in between makes
        // it false, because its frame has no item.
        item.SharesParentRuns = node->GetKind() == K::Strong && !FFrames.empty() && FFrames.back().Item >= 0 &&
                                parent && parent->GetChildCount() == 1;
        item.Scope = Scope();
        const int index = static_cast<int>(FPieces.Items.size());
        FPieces.Items.push_back(item);
        const int piece = Add(TPieceKind::Delimiter, node);
        FPieces.Pieces[piece].Item = index;
        FPieces.Pieces[piece].Opens = true;
        Push(node, index, Scope(), index);
    }

    // The start piece is added before Push and so lies in the outer scope, while its Item holds
    // the number of the inner one, not an emphasis index. Enclosing restarts at -1, so emphasis in
    // the text has no parent outside it.
    void EnterLink(const IMarkdownNodePtr& node) {
        const int start = Add(TPieceKind::LinkStart, node);
        const int scope = FPieces.ScopeCount++;
        FPieces.Pieces[start].Item = scope;
        Push(node, -1, scope, -1, start);
    }

    void Enter(const IMarkdownNodePtr& node, const IMarkdownNodePtr& parent) {
        bool checked = false;
        switch (node->GetKind()) {
        case K::Text:
            AddText(node);
            return;
        case K::Emphasis:
        case K::Strong:
            EnterEmphasis(node, parent);
            return;
        case K::Link:
        case K::Image:
            EnterLink(node);
            return;
        case K::Autolink:
            // No frame is pushed: the piece already holds the text, and walking the children would
            // write it twice.
            Add(TPieceKind::Autolink, node, AutolinkText(node));
            return;
        case K::CodeSpan:
            Add(TPieceKind::Code, node, LiteralOf(node));
            return;
        case K::Math:
            Add(TPieceKind::Math, node, LiteralOf(node));
            return;
        case K::SoftLineBreak:
        case K::HardLineBreak:
            Add(TPieceKind::Break, node);
            return;
        case K::InlineHtml:
            Add(TPieceKind::Html, node, LiteralOf(node));
            return;
        case K::CustomInline:
            if (IsStrikethroughNode(node)) {
                FPieces.Pieces[Add(TPieceKind::Strike, node)].Opens = true;
            } else if (TryGetTaskMarkerState(node, checked)) {
                Add(TPieceKind::TaskMarker, node);
            }
            // Any other custom inline writes its children only.
            Push(node, -1, Scope(), Enclosing());
            return;
        case K::Document:
            break;
        default:
            // Relies on the order of the enumerators: a kind without a case above is taken for a
            // block if it comes before Math. Later ones, and a document, reach the throw.
            if (node->GetKind() < K::Math) {
                // A block among inlines: what it holds.
                Push(node, -1, Scope(), Enclosing());
                return;
            }
            break;
        }
        throw EMarkdownNotSupported(FormatText("Unsupported node kind: %d", {static_cast<int64_t>(node->GetKind())}));
    }

    // The kind tests mirror those in Enter, so each opening piece gets its closing one. Start is
    // compared with 0 because 0 is a valid piece index and -1 means no link; other frames add
    // nothing.
    void Leave(const TFrame& frame) {
        const K kind = frame.Node->GetKind();
        if (kind == K::Emphasis || kind == K::Strong) {
            const int piece = Add(TPieceKind::Delimiter, frame.Node);
            FPieces.Pieces[piece].Item = frame.Item;
        } else if (IsStrikethroughNode(frame.Node)) {
            Add(TPieceKind::Strike, frame.Node);
        } else if (frame.Start >= 0) {
            // The frame is gone: the end goes into the scope around the text.
            const int end = Add(TPieceKind::LinkEnd, frame.Node);
            FPieces.Pieces[end].Partner = frame.Start;
            FPieces.Pieces[frame.Start].Partner = end;
        }
    }
};

QChar AutolinkEnd(const TWrittenPiece& piece, bool first) {
    if (!piece.Bare || piece.Literal.isEmpty())
        return first ? u'<' : u'>';
    return WrittenTextChar(piece.Literal, first ? 0 : piece.Literal.size() - 1);
}

// For an escaped character this gives the character itself, not the backslash written before it:
// "*a" starts with '*' here. Both are ASCII punctuation, so a test of the character's class comes
// out the same.
QChar TextEnd(const TWrittenPiece& text, bool first) {
    if (text.Literal.isEmpty())
        return u'*';
    const qsizetype index = first ? 0 : text.Literal.size() - 1;
    switch (SpellingAt(text, index)) {
    case TCharSpelling::Reference:
    case TCharSpelling::Named:
        return first ? u'&' : u';';
    case TCharSpelling::Raw:
        return text.Literal.at(index).isSurrogate() ? WrittenTextChar(text.Literal, index) : text.Literal.at(index);
    case TCharSpelling::Escaped:
        break;
    }
    return WrittenTextChar(text.Literal, index);
}

QChar WrittenEnd(const TInlinePieces& pieces, int index, bool first) {
    const TWrittenPiece& piece = pieces.Pieces[index];
    switch (piece.Kind) {
    case TPieceKind::Text:
        return TextEnd(piece, first);
    case TPieceKind::Delimiter:
        // Reads the marker the item holds at the moment, so an answer obtained earlier is stale
        // once that marker changes.
        return pieces.Items[piece.Item].Char;
    case TPieceKind::Strike:
        return u'~';
    case TPieceKind::LinkStart:
        return first ? (piece.Node->GetKind() == K::Image ? u'!' : u'[') : u')';
    case TPieceKind::LinkEnd:
        return u')';
    case TPieceKind::Autolink:
        return AutolinkEnd(piece, first);
    case TPieceKind::Code:
        return u'`';
    case TPieceKind::Math:
        return u'$';
    case TPieceKind::Break:
        // On one line a break becomes a blank, whether soft or hard, so no newline is reported.
        if (pieces.OneLine)
            return u' ';
        if (!first)
            return u'\n';
        return piece.Node->GetKind() == K::SoftLineBreak ? u'\n' : (piece.TwoBlanks ? u' ' : u'\\');
    case TPieceKind::Html:
        return first ? u'<' : u'>';
    case TPieceKind::TaskMarker:
        return first ? u'[' : u']';
    }
    return u'*';
}

} // namespace

// Bare is settled after the walk and must be set before the ends of an autolink are asked for,
// since it decides between a bracket and the text's own character.
void LowerInlines(const std::vector<IMarkdownNodePtr>& roots, TInlinePieces& pieces) {
    TLowering(pieces).Run(roots);
    for (TWrittenPiece& piece : pieces.Pieces) {
        if (piece.Kind == TPieceKind::Autolink)
            piece.Bare = IsWrittenBare(piece);
    }
}

// A missing entry means Escaped, so a text with no special spelling needs no vector at all.
TCharSpelling SpellingAt(const TWrittenPiece& text, qsizetype index) {
    return index < static_cast<qsizetype>(text.Spelling.size()) ? text.Spelling[static_cast<size_t>(index)]
                                                                : TCharSpelling::Escaped;
}

void SetSpelling(TWrittenPiece& text, qsizetype index, TCharSpelling spelling) {
    if (text.Spelling.empty()) {
        if (spelling == TCharSpelling::Escaped)
            return;
        // Sized once, from the literal as it stands now. The literal must not grow afterwards, or
        // an index in the new part would lie outside the vector.
        text.Spelling.assign(static_cast<size_t>(text.Literal.size()), TCharSpelling::Escaped);
    }
    text.Spelling[static_cast<size_t>(index)] = spelling;
}

bool ReferencesEnd(const TWrittenPiece& text, bool first) {
    return !text.Literal.isEmpty() && SpellingAt(text, first ? 0 : text.Literal.size() - 1) == TCharSpelling::Reference;
}

// Marks whole code points: in a literal of "a" and a surrogate pair, the last end covers indexes 1
// and 2, so the halves are never spelled differently.
void ReferenceEnd(TWrittenPiece& text, bool first) {
    if (text.Literal.isEmpty())
        return;
    const qsizetype size =
        first ? CodePointSize(text.Literal, 0) : CodePointSizeBefore(text.Literal, text.Literal.size());
    const qsizetype start = first ? 0 : text.Literal.size() - size;
    for (qsizetype i = start; i < start + size; ++i)
        SetSpelling(text, i, TCharSpelling::Reference);
}

// An unpaired surrogate counts as one unit. The index must lie inside the text.
qsizetype CodePointSize(QStringView text, qsizetype index) {
    return text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate() ? 2 : 1;
}

qsizetype CodePointSizeBefore(QStringView text, qsizetype end) {
    return text.at(end - 1).isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate() ? 2 : 1;
}

// The literal must not be empty. An unpaired surrogate comes back as its own code unit.
char32_t EndCodePoint(const QString& literal, bool first) {
    const qsizetype index = first ? 0 : literal.size() - 1;
    const QChar c = literal.at(index);
    if (first && c.isHighSurrogate() && literal.size() > 1)
        return QChar::surrogateToUcs4(c, literal.at(1));
    if (!first && c.isLowSurrogate() && index > 0)
        return QChar::surrogateToUcs4(literal.at(index - 1), c);
    return c.unicode();
}

QChar WrittenTextChar(const QString& literal, qsizetype index) {
    const QChar c = literal.at(index);
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return u'&';
    if (!c.isSurrogate())
        return c;
    // The index may point at either half of a pair; both lead to the same code point.
    const qsizetype high = c.isHighSurrogate() ? index : index - 1;
    if (high < 0 || high + 1 >= literal.size())
        return c;
    const char32_t codePoint = QChar::surrogateToUcs4(literal.at(high), literal.at(high + 1));
    // A pair does not fit in one QChar, so the result keeps just its class: '!' for punctuation,
    // 'a' for the rest.
    return IsUnicodePunctuation(codePoint) ? QChar(u'!') : QChar(u'a');
}

QChar WrittenFirst(const TInlinePieces& pieces, int index) {
    return WrittenEnd(pieces, index, true);
}

QChar WrittenLast(const TInlinePieces& pieces, int index) {
    return WrittenEnd(pieces, index, false);
}

// For '`' in "a``b`" the run goes 0, 1, 2, 0, 1 and the result is 2; it is 0 if the character is
// absent.
int LongestRun(const QString& text, QChar c) {
    int longest = 0;
    int run = 0;
    for (const QChar ch : text) {
        run = ch == c ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

void AppendEscaped(QString& out, QChar c) {
    if (c == u'\t')
        out += QLatin1String("&#9;");
    else if (c == u'\n')
        out += QLatin1String("&#10;");
    else if (c == u'\r')
        out += QLatin1String("&#13;");
    else {
        // Before other characters Markdown keeps a backslash as text, so adding one there would
        // change the content.
        if (TMarkdownUnescape::IsAsciiPunctuation(c))
            out += u'\\';
        out += c;
    }
}

// Converts the first code point and ignores the rest, in decimal: U+1F600 gives "&#128512;". The
// view must not be empty.
QString NumericReference(QStringView codePoint) {
    const QList<uint> values = codePoint.left(CodePointSize(codePoint, 0)).toUcs4();
    return QLatin1String("&#") + QString::number(values.isEmpty() ? 0xFFFD : values.front()) + u';';
}

QString LiteralOf(const IMarkdownNodePtr& node) {
    const auto text = dynamic_pointer_cast<IMarkdownText>(node);
    return text ? text->GetLiteral() : QString();
}

// The text shown comes first, since the destination can hold more than was written, such as a
// "mailto:" prefix.
QString AutolinkText(const IMarkdownNodePtr& node) {
    if (node->GetChildCount() > 0 && node->GetChild(0)->GetKind() == K::Text)
        return LiteralOf(node->GetChild(0));
    if (const auto link = dynamic_pointer_cast<IMarkdownLink>(node))
        return link->GetDestination();
    return {};
}

bool IsWrittenBare(const TWrittenPiece& autolink) {
    // An address that starts with "www." keeps its brackets: bare, it would read as a web link, or as no link.
    const QString& text = autolink.Literal;
    return (text.startsWith(QLatin1String("www.")) && !IsEmailAutolink(autolink.Node)) || !IsAngleAutolinkText(text);
}

bool IsEmailAutolink(const IMarkdownNodePtr& node) {
    const auto link = dynamic_pointer_cast<IMarkdownLink>(node);
    return link && node->GetKind() == K::Autolink && link->GetDestination().startsWith(QLatin1String("mailto:"));
}

} // namespace Lumora
