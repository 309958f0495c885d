#include "lumora/core/output/writer_bare_links.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/parser/parser_inlines.h"
#include "lumora/core/text/html_entities.h"

namespace Lumora {

namespace {

// A link to a web address written bare: the characters after it up to a blank decide where it ends. (The end of
// an address link does not reach past the characters of an address.)
bool IsBareWebLink(const TWrittenPiece& piece) {
    return piece.Kind == TPieceKind::Autolink && IsWrittenBare(piece) && !IsEmailAutolink(piece.Node);
}

// Where the text after a bare link stops being read as part of it: a blank, "<", or a "]" that closes a bracket
// opened again before the link.
qsizetype TailEnd(const QString& literal, bool closesBracket) {
    qsizetype end = 0;
    while (end < literal.size() && !IsAutolinkSpace(literal.at(end)) && literal.at(end) != u'<' &&
           !(closesBracket && literal.at(end) == u']'))
        ++end;
    return end;
}

// Whether the "&" at the index starts what the end trimming takes for a reference: ASCII letters and digits up
// to a ";".
bool LooksLikeReference(QStringView text, qsizetype at) {
    qsizetype end = at + 1;
    while (end < text.size() && IsAsciiAlphanumeric(text.at(end)))
        ++end;
    return end > at + 1 && end < text.size() && text.at(end) == u';';
}

// Whether the "&" at the index starts a character reference that the parser would decode.
bool StartsCharacterReference(QStringView text, qsizetype at) {
    const qsizetype end = text.indexOf(u';', at + 1);
    if (end < 0 || end == at + 1 || end - at > 40)
        return false;
    const QString name = text.mid(at + 1, end - at - 1).toString();
    QString decoded;
    if (name.startsWith(u'#'))
        return THtmlEntities::TryDecodeNumeric(name, decoded);
    for (const QChar c : name) {
        if (!IsAsciiAlphanumeric(c))
            return false;
    }
    return THtmlEntities::TryDecode(name, decoded);
}

// The "[" before each bare web link whose tail holds a "]": where the source had the link end at that "]", a
// bracket was open. The last "[" of the scope before the link that no such "]" took yet goes out unescaped to
// open one again, and the tail stops at the "]" that closes it. A link's or image's text has brackets of its
// own; a "[" in an autolink's own text opens none.
std::vector<bool> ReopenBrackets(TInlinePieces& pieces) {
    const int count = static_cast<int>(pieces.Pieces.size());
    std::vector<bool> closesBracket(pieces.Pieces.size(), false);
    std::vector<std::vector<std::pair<int, qsizetype>>> brackets(static_cast<size_t>(pieces.ScopeCount));
    for (int i = 0; i < count; ++i) {
        const TWrittenPiece& piece = pieces.Pieces[i];
        auto& open = brackets[static_cast<size_t>(piece.Scope)];
        if (piece.Kind == TPieceKind::Text) {
            for (qsizetype at = piece.Literal.indexOf(u'['); at >= 0; at = piece.Literal.indexOf(u'[', at + 1))
                open.emplace_back(i, at);
            continue;
        }
        if (!IsBareWebLink(piece) || open.empty())
            continue;
        for (int j = i + 1; j < count; ++j) {
            const TWrittenPiece& next = pieces.Pieces[j];
            if (next.Kind == TPieceKind::Delimiter || next.Kind == TPieceKind::Strike)
                continue;
            if (next.Kind != TPieceKind::Text)
                break;
            const qsizetype end = TailEnd(next.Literal, false);
            if (QStringView(next.Literal).left(end).contains(u']')) {
                SetSpelling(pieces.Pieces[open.back().first], open.back().second, TCharSpelling::Raw);
                open.pop_back();
                closesBracket[static_cast<size_t>(j)] = true;
                break;
            }
            if (end < next.Literal.size())
                break;
        }
    }
    return closesBracket;
}

// How the tail of a bare link is spelled: as it is where the end trimming drops it all; else the characters
// that the trimming does not drop as named references, which it does drop; else the same, but an "&" that looks
// like the start of a reference and starts none as it is (it reads back as itself, and the trimming drops it). In each,
// "*" and "_" go out as named references: as they are, the one would be a delimiter run where the source had it in the
// link's text until the trimming dropped it, the other would join the link's domain and leave it no link.
enum class TTailSpelling : uint8_t { Plain, Named, NamedButAmpersands };

// Spells the part of a text that belongs to a link's tail, and gives it as written.
QString SpellTail(TWrittenPiece& text, qsizetype end, TTailSpelling spelling) {
    QString written;
    const QStringView part = QStringView(text.Literal).left(end);
    for (qsizetype i = 0; i < end;) {
        const QChar c = part.at(i);
        const qsizetype size = CodePointSize(part, i);
        const QStringView character = part.mid(i, size);
        QString name;
        const bool keep = spelling == TTailSpelling::NamedButAmpersands && c == u'&' && LooksLikeReference(part, i) &&
                          !StartsCharacterReference(part, i);
        const bool named =
            c == u'*' || c == u'_' ||
            (spelling != TTailSpelling::Plain && !keep && !IsAutolinkTrailingPunctuation(c) && c != u')' && c != u';');
        if (named && THtmlEntities::TryEncode(character, name)) {
            written += u'&' + name + u';';
            for (qsizetype k = i; k < i + size; ++k)
                SetSpelling(text, k, TCharSpelling::Named);
        } else {
            written += character;
            for (qsizetype k = i; k < i + size; ++k)
                SetSpelling(text, k, TCharSpelling::Raw);
        }
        i += size;
    }
    return written;
}

// Walks the pieces after one bare web link, up to the blank that ends its tail: delimiters between add their
// characters to what the link's end trimming reads, texts are spelled so that it stops at the link's end again.
class TTailSpeller {
public:
    TTailSpeller(TInlinePieces& pieces, int link, const std::vector<bool>& closesBracket)
        : FPieces(pieces), FLink(link), FClosesBracket(closesBracket), FLinkLength(pieces.Pieces[link].Literal.size()) {
        // Grown below: a copy, not the slice of the source the literal may be.
        AppendToText(FCandidate, pieces.Pieces[link].Literal);
    }

    void Run() {
        for (int j = FLink + 1; j < static_cast<int>(FPieces.Pieces.size()); ++j) {
            TWrittenPiece& next = FPieces.Pieces[j];
            if (next.Kind == TPieceKind::Delimiter) {
                // Which character the emphasis takes is decided later; "_" never goes right after a bare link, and
                // either is dropped by the trimming.
                FCandidate += QString(FPieces.Items[next.Item].Length, u'*');
            } else if (next.Kind == TPieceKind::Strike) {
                FCandidate += QLatin1String("~~");
            } else if (next.Kind == TPieceKind::Text) {
                const bool beforeDelimiter = j + 1 < static_cast<int>(FPieces.Pieces.size()) &&
                                             FPieces.Pieces[j + 1].Kind == TPieceKind::Delimiter;
                if (!SpellText(next, FClosesBracket[static_cast<size_t>(j)], beforeDelimiter))
                    return;
            } else {
                // A backslash would join the link.
                if (next.Kind == TPieceKind::Break && next.Node->GetKind() == TMarkdownNodeKind::HardLineBreak)
                    next.TwoBlanks = true;
                return;
            }
        }
    }

private:
    TInlinePieces& FPieces;
    const int FLink;
    const std::vector<bool>& FClosesBracket;
    QString FCandidate;
    const qsizetype FLinkLength;

    bool KeepsEnd(const QString& written) const {
        return TrimAutolinkEnd(QString(FCandidate + written)) == FLinkLength;
    }

    // How many of the stars that end a text, spelled as references, may go out as they are instead, the link
    // still ending where it does; the run after them may need their length, as in the source.
    int FreeStarsAtEnd(const TWrittenPiece& text, const QString& written) const {
        QString name;
        THtmlEntities::TryEncode(u"*", name);
        const QString reference = u'&' + name + u';';
        int count = 0;
        QString raw = written;
        while (count < text.Literal.size() && text.Literal.at(text.Literal.size() - 1 - count) == u'*' &&
               raw.endsWith(reference)) {
            raw.chop(reference.size());
            ++count;
        }
        return count > 0 && KeepsEnd(raw + QString(count, u'*')) ? count : 0;
    }

    // Whether the tail goes on past the text.
    bool SpellText(TWrittenPiece& text, bool closesBracket, bool beforeDelimiter) {
        qsizetype end = TailEnd(text.Literal, closesBracket);
        QString written;
        bool kept = false;
        for (const TTailSpelling spelling :
             {TTailSpelling::Plain, TTailSpelling::Named, TTailSpelling::NamedButAmpersands}) {
            written = SpellTail(text, end, spelling);
            if (KeepsEnd(written)) {
                kept = true;
                break;
            }
        }
        if (!kept)
            written = SpellTail(text, end, TTailSpelling::Plain);
        const bool ended = end < text.Literal.size();
        if (kept && !ended && beforeDelimiter)
            text.FreeStars = FreeStarsAtEnd(text, written);
        FCandidate += written;
        // A "<" or a tab that ends the link goes out as it is, and so does the "]" that closes the bracket.
        if (ended && (text.Literal.at(end) == u'<' || text.Literal.at(end) == u'\t' || text.Literal.at(end) == u']'))
            SetSpelling(text, end++, TCharSpelling::Raw);
        text.Fixed = end;
        return !ended;
    }
};

} // namespace

void SpellAroundBareLinks(TInlinePieces& pieces) {
    const std::vector<bool> closesBracket = ReopenBrackets(pieces);
    const int count = static_cast<int>(pieces.Pieces.size());
    for (int i = 0; i < count; ++i) {
        if (IsBareWebLink(pieces.Pieces[i]))
            TTailSpeller(pieces, i, closesBracket).Run();
    }
    // A bare link needs a blank or the line start before it: tabs right before it go out as they are. A bare
    // address that would read as a web link after the text before it has a reference there instead.
    for (int i = 1; i < count; ++i) {
        const TWrittenPiece& link = pieces.Pieces[i];
        TWrittenPiece& text = pieces.Pieces[i - 1];
        if (link.Kind != TPieceKind::Autolink || !IsWrittenBare(link) || text.Kind != TPieceKind::Text ||
            text.Literal.isEmpty())
            continue;
        if (IsEmailAutolink(link.Node)) {
            if (StartsWebLinkAfter(link.Literal, text.Literal.back()) && text.Fixed < text.Literal.size())
                ReferenceEnd(text, false);
            continue;
        }
        for (qsizetype at = text.Literal.size() - 1; at >= text.Fixed && text.Literal.at(at) == u'\t'; --at)
            SetSpelling(text, at, TCharSpelling::Raw);
    }
}

bool ExtendsBareAddress(const TWrittenPiece& link, char32_t c, bool before) {
    if (link.Kind != TPieceKind::Autolink || !IsEmailAutolink(link.Node) || !IsWrittenBare(link) || c > 0xFFFF)
        return false;
    const QChar character(static_cast<char16_t>(c));
    if (before)
        return IsAsciiAlphanumeric(character) || QStringView(u"+-._").contains(character);
    return character.isLetterOrNumber() || character == u'-' || character == u'_' || character == u'.';
}

bool ReadsBackAsBareAddress(const IMarkdownNodePtr& node) {
    const auto link = dynamic_pointer_cast<IMarkdownLink>(node);
    const QString text = AutolinkText(node);
    const qsizetype at = text.indexOf(u'@');
    if (!link || at <= 0 || at + 1 == text.size() || link->GetDestination() != QLatin1String("mailto:") + text)
        return false;
    for (qsizetype i = 0; i < at; ++i)
        if (!IsAsciiAlphanumeric(text.at(i)) && !QStringView(u"+-._").contains(text.at(i)))
            return false;
    bool period = false;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'.' && i + 1 < text.size() && text.at(i + 1).isLetterOrNumber())
            period = true;
        else if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
            return false;
    }
    return period && text.back() != u'-' && text.back() != u'_';
}

bool EndsBareAddress(QChar next) {
    return !next.isLetterOrNumber() && next != u'-' && next != u'_' && next != u'.';
}

bool StartsWebLinkAfter(const QString& address, QChar previous) {
    return address.startsWith(QLatin1String("www.")) && QStringView(u" \t\n\r(*_~").contains(previous);
}

bool EndsBareAddressBefore(QChar previous) {
    return !IsAsciiAlphanumeric(previous) && !QStringView(u"+-._").contains(previous);
}

} // namespace Lumora
