#include "lumora/core/output/writer_inline.h"

#include "lumora/core/ast/node_names.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/output/writer_bare_links.h"
#include "lumora/core/output/writer_emphasis.h"
#include "lumora/core/output/writer_pieces.h"
#include "lumora/core/parser/html_blocks.h"
#include "lumora/core/parser/parser_inlines.h"
#include "lumora/core/text/html_entities.h"

#include <algorithm>

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

// The ends of texts that the rules around them would read otherwise as they are: a blank that starts or ends the
// text of a block, or ends a line before a soft break, is stripped; the dollars of math may not touch a letter or
// digit outside them; a bare address link would take in the characters of an address beside it; a file reader
// takes U+FEFF at the start of the document for a byte order mark.
void ReferenceTextEnds(TInlinePieces& pieces, const TInlineContext& context) {
    const int count = static_cast<int>(pieces.Pieces.size());
    for (int i = 0; i < count; ++i) {
        TWrittenPiece& text = pieces.Pieces[i];
        if (text.Kind != TPieceKind::Text)
            continue;
        const TWrittenPiece* previous = i > 0 ? &pieces.Pieces[i - 1] : nullptr;
        const TWrittenPiece* next = i + 1 < count ? &pieces.Pieces[i + 1] : nullptr;
        const bool endsLine =
            next ? next->Kind == TPieceKind::Break && next->Node->GetKind() == K::SoftLineBreak : context.StripsEnds;
        const char32_t first = EndCodePoint(text.Literal, true);
        const char32_t last = EndCodePoint(text.Literal, false);
        if ((context.StripsEnds && i == 0 && first == u' ') || (context.StartsDocument && i == 0 && first == 0xFEFF) ||
            (previous && previous->Kind == TPieceKind::Math && IsLetterOrDigit(first)) ||
            (previous && ExtendsBareAddress(*previous, first, false)))
            ReferenceEnd(text, true);
        if ((endsLine && last == u' ') || (next && next->Kind == TPieceKind::Math && IsLetterOrDigit(last)) ||
            (next && ExtendsBareAddress(*next, last, true)))
            ReferenceEnd(text, false);
    }
}

// A task marker needs a blank or a tab after it: tabs right after it go out as they are.
void SpellAfterTaskMarkers(TInlinePieces& pieces) {
    for (size_t i = 1; i < pieces.Pieces.size(); ++i) {
        TWrittenPiece& text = pieces.Pieces[i];
        if (pieces.Pieces[i - 1].Kind != TPieceKind::TaskMarker || text.Kind != TPieceKind::Text)
            continue;
        for (qsizetype at = 0; at < text.Literal.size() && text.Literal.at(at) == u'\t'; ++at)
            SetSpelling(text, at, TCharSpelling::Raw);
    }
}

QString EscapedInTable(const QString& text, bool inTable) {
    if (!inTable || !text.contains(u'|'))
        return text;
    QString out = text;
    out.replace(u'|', QLatin1String("\\|"));
    return out;
}

QString SpelledText(const TWrittenPiece& text) {
    const QString& literal = text.Literal;
    QString out;
    out.reserve(literal.size() + literal.size() / 4);
    for (qsizetype i = 0; i < literal.size();) {
        const qsizetype size = CodePointSize(literal, i);
        QString name;
        switch (SpellingAt(text, i)) {
        case TCharSpelling::Escaped:
            AppendEscaped(out, literal.at(i));
            ++i;
            continue;
        case TCharSpelling::Raw:
            out += literal.at(i);
            ++i;
            continue;
        case TCharSpelling::Reference:
            out += NumericReference(QStringView(literal).mid(i, size));
            break;
        case TCharSpelling::Named:
            THtmlEntities::TryEncode(QStringView(literal).mid(i, size), name);
            out += u'&' + name + u';';
            break;
        }
        i += size;
    }
    return out;
}

QString CodeSpan(const QString& value) {
    QString literal = value.isEmpty() ? QStringLiteral(" ") : value;
    // Line breaks in a code span read back as blanks.
    literal.replace(u'\n', u' ');
    const QString ticks(LongestRun(literal, u'`') + 1, u'`');
    const bool allBlanks = literal.count(u' ') == literal.size();
    if (literal.startsWith(u'`') || literal.endsWith(u'`') ||
        (literal.startsWith(u' ') && literal.endsWith(u' ') && !allBlanks))
        literal = u' ' + literal + u' ';
    return ticks + literal + ticks;
}

// Inline math the "$" form cannot carry back unchanged goes between "$`" and "`$".
bool NeedsBacktickMath(const QString& literal) {
    if (literal.isEmpty())
        return false;
    // A backslash at the end would escape the closing dollar.
    return literal.contains(u'$') || literal.contains(u'`') || literal.contains(u'\n') || literal.front().isSpace() ||
           literal.back().isSpace() || literal.back() == u'\\';
}

QString DestinationPart(const IMarkdownNodePtr& node, bool inTable) {
    const auto link = dynamic_pointer_cast<IMarkdownLink>(node);
    const QString destination = link ? link->GetDestination() : QString();
    const QString title = link ? link->GetTitle() : QString();
    QString encoded;
    for (const QChar c : destination) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            encoded += u'%' + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
        else
            encoded += c;
    }
    const bool hasWhiteSpace = std::any_of(encoded.begin(), encoded.end(), [](QChar c) { return c.isSpace(); });
    const QString escapedChars = hasWhiteSpace ? QStringLiteral("&<>\\") : QStringLiteral("&()<>\\");
    QString part = QStringLiteral("](");
    if (hasWhiteSpace)
        part += u'<';
    for (const QChar c : encoded) {
        if (escapedChars.contains(c))
            part += u'\\';
        part += c;
    }
    if (hasWhiteSpace)
        part += u'>';
    if (!title.isEmpty()) {
        part += QLatin1String(" \"");
        for (const QChar c : title) {
            // A table row is one line: a line break in a title there goes out as a reference.
            if (inTable && (c == u'\n' || c == u'\r')) {
                part += c == u'\n' ? QLatin1String("&#10;") : QLatin1String("&#13;");
                continue;
            }
            if (c == u'"' || c == u'&' || c == u'\\')
                part += u'\\';
            part += c;
        }
        part += u'"';
    }
    part += u')';
    return EscapedInTable(part, inTable);
}

// Writes the decided pieces out as lines.
class TEmitter {
public:
    TEmitter(const TInlinePieces& pieces, const TInlineContext& context)
        : FPieces(pieces), FLineStart(context.StartsLine) {}

    QStringList Emit() {
        for (int i = 0; i < static_cast<int>(FPieces.Pieces.size()); ++i)
            EmitPiece(i);
        return FLines;
    }

private:
    const TInlinePieces& FPieces;
    QStringList FLines{QString()};
    // The next text starts a line or follows an owed blank, where a blank it starts with would be stripped.
    bool FLineStart;
    bool FPendingBlank = false;

    void Write(const QString& text) {
        if (text.isEmpty())
            return;
        if (FPendingBlank) {
            FLines.back() += u' ';
            FPendingBlank = false;
        }
        // Not += : on an empty line that would take over a literal's buffer, which grown in place keeps all the
        // source before it.
        AppendToText(FLines.back(), text);
        FLineStart = false;
    }

    void NewLine() {
        FLines.append(QString());
        FPendingBlank = false;
        FLineStart = true;
    }

    // The later lines of an inline literal carry on its paragraph, indented so far that no block starts there;
    // the paragraph strips the indent again.
    void WriteContinued(const QString& text) {
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                NewLine();
                Write(QStringLiteral("    "));
            }
            Write(lines.at(i));
        }
    }

    void WriteText(const TWrittenPiece& text) {
        QString spelled = SpelledText(text);
        if (FLineStart && spelled.startsWith(u' '))
            spelled.replace(0, 1, QStringLiteral("&#32;"));
        Write(spelled);
    }

    void WriteMath(int index);
    void WriteBreak(int index);
    void EmitPiece(int index);
};

void TEmitter::WriteMath(int index) {
    const TWrittenPiece& piece = FPieces.Pieces[index];
    const auto math = dynamic_pointer_cast<IMarkdownMath>(piece.Node);
    const bool display = math && math->GetIsDisplay();
    // Dollars right after the closing one would join its run, and a letter or digit keeps it from closing (a text
    // after it starts with a reference instead).
    bool touched = false;
    if (index + 1 < static_cast<int>(FPieces.Pieces.size())) {
        const TWrittenPiece& next = FPieces.Pieces[index + 1];
        touched = next.Kind == TPieceKind::Math ||
                  (next.Kind != TPieceKind::Text && IsLetterOrDigit(WrittenFirst(FPieces, index + 1).unicode()));
    }
    const QString literal = EscapedInTable(piece.Literal, FPieces.InTable);
    if (!display && (NeedsBacktickMath(piece.Literal) || touched)) {
        WriteContinued(QStringLiteral("$`") + literal + QStringLiteral("`$"));
        return;
    }
    const QString delimiter = display ? QStringLiteral("$$") : QStringLiteral("$");
    WriteContinued(delimiter + literal + delimiter);
}

void TEmitter::WriteBreak(int index) {
    const TWrittenPiece& piece = FPieces.Pieces[index];
    if (FPieces.OneLine) {
        FPendingBlank = true;
        FLineStart = true;
        return;
    }
    // A task marker needs a blank after it on its line, which no text gives it right before a break: a soft break
    // gets one, a hard break is written as two blanks instead of a backslash.
    const bool afterTaskMarker = index > 0 && FPieces.Pieces[index - 1].Kind == TPieceKind::TaskMarker;
    if (piece.Node->GetKind() == K::HardLineBreak)
        Write(afterTaskMarker || piece.TwoBlanks ? QStringLiteral("  ") : QStringLiteral("\\"));
    else if (afterTaskMarker)
        Write(QStringLiteral(" "));
    NewLine();
    // Raw HTML that starts a line would start an HTML block there, and strikethrough that starts with
    // strikethrough a fence, unless indented as far as no block starts.
    const int count = static_cast<int>(FPieces.Pieces.size());
    if (index + 1 < count) {
        const TWrittenPiece& next = FPieces.Pieces[index + 1];
        const bool html = next.Kind == TPieceKind::Html && StartsHtmlBlock(next.Literal, false);
        const bool strikes = next.Kind == TPieceKind::Strike && next.Opens && index + 2 < count &&
                             FPieces.Pieces[index + 2].Kind == TPieceKind::Strike && FPieces.Pieces[index + 2].Opens;
        if (html || strikes)
            Write(QStringLiteral("    "));
    }
}

void TEmitter::EmitPiece(int index) {
    const TWrittenPiece& piece = FPieces.Pieces[index];
    const bool inTable = FPieces.InTable;
    bool checked = false;
    switch (piece.Kind) {
    case TPieceKind::Text:
        WriteText(piece);
        return;
    case TPieceKind::Delimiter: {
        const TEmphasisItem& item = FPieces.Items[piece.Item];
        Write(QString(item.Length, item.Char));
        return;
    }
    case TPieceKind::Strike:
        Write(QStringLiteral("~~"));
        return;
    case TPieceKind::LinkStart:
        Write(piece.Node->GetKind() == K::Image ? QStringLiteral("![") : QStringLiteral("["));
        return;
    case TPieceKind::LinkEnd:
        WriteContinued(DestinationPart(piece.Node, inTable));
        return;
    case TPieceKind::Autolink:
        Write(EscapedInTable(piece.Bare ? piece.Literal : u'<' + piece.Literal + u'>', inTable));
        return;
    case TPieceKind::Code:
        Write(EscapedInTable(CodeSpan(piece.Literal), inTable));
        return;
    case TPieceKind::Math:
        WriteMath(index);
        return;
    case TPieceKind::Break:
        WriteBreak(index);
        return;
    case TPieceKind::Html:
        WriteContinued(EscapedInTable(piece.Literal, inTable));
        return;
    case TPieceKind::TaskMarker:
        TryGetTaskMarkerState(piece.Node, checked);
        Write(checked ? QStringLiteral("[x]") : QStringLiteral("[ ]"));
        return;
    }
}

} // namespace

QStringList WriteInlines(const std::vector<IMarkdownNodePtr>& roots, const TInlineContext& context) {
    TInlinePieces pieces;
    pieces.InTable = context.InTable;
    pieces.OneLine = context.OneLine;
    LowerInlines(roots, pieces);
    ReferenceTextEnds(pieces, context);
    SpellAfterTaskMarkers(pieces);
    SpellAroundBareLinks(pieces);
    TEmphasisDelimiterChooser::Spell(pieces);
    return TEmitter(pieces, context).Emit();
}

const THtmlBlockScanner& HtmlBlockScanner() {
    static const THtmlBlockScanner scanner;
    return scanner;
}

bool StartsHtmlBlock(QStringView line, bool mayStartCompleteTag) {
    THtmlBlockKind kind = THtmlBlockKind::CompleteTag;
    return HtmlBlockScanner().TryMatchStart(line, mayStartCompleteTag, kind);
}

} // namespace Lumora
