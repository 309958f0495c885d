#include "lumora/core/output/writer_emphasis.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/output/writer_bare_links.h"
#include "lumora/core/output/writer_emphasis_pairing.h"
#include "lumora/core/output/writer_emphasis_search.h"
#include "lumora/core/parser/parser_inlines.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Lumora {

namespace {

bool IsBlank(QChar c) {
    return IsCommonMarkWhitespace(c.unicode());
}

bool IsPunctuation(QChar c) {
    return IsUnicodePunctuation(c.unicode());
}

bool IsOther(QChar c) {
    return !IsBlank(c) && !IsPunctuation(c);
}

// What stands between the junctions of a scope: texts and other inlines, and the ends of strikethrough.
enum class TStrike : uint8_t { None, Opens, Closes };

struct TAtom {
    QChar First;
    QChar Last;
    // The piece: a text, an ends of strikethrough, or another inline (a link or image for its whole span).
    int Piece = -1;
    bool IsText = false;
    TStrike Strike = TStrike::None;
};

// One scope's emphasis as pieces: the layout for the choice, and the atoms around its junctions.
struct TScope {
    TScopeLayout Layout;
    // Per local item: the item of the pieces.
    std::vector<int> ItemOf;
    std::vector<TAtom> Atoms;
    // Per junction: the atoms before and after it, -1 for the ends of the scope.
    std::vector<std::pair<int, int>> Between;
    // What is written right before the scope's content, and right after it.
    QChar Start;
    QChar End;
};

// Walks the pieces of one scope: each run of delimiters written one right after another is a junction, the rest
// are atoms; the text of a link or image inside is one atom.
class TScopeReader {
public:
    // localOf gives each item of the pieces its index in its scope once it is read.
    TScopeReader(const TInlinePieces& pieces, TScope& scope, std::vector<int>& localOf)
        : FPieces(pieces), FScope(scope), FLocalOf(localOf) {}

    void Read(int first, int end) {
        std::vector<int>& localOf = FLocalOf;
        for (int i = first; i < end; ++i) {
            const TWrittenPiece& piece = FPieces.Pieces[i];
            if (piece.Kind == TPieceKind::Delimiter) {
                if (localOf[piece.Item] < 0)
                    localOf[piece.Item] = AddItem(piece.Item, localOf);
                Mark(localOf[piece.Item], piece.Opens);
            } else if (piece.Kind == TPieceKind::Strike) {
                Atom(u'~', u'~', i, false, piece.Opens ? TStrike::Opens : TStrike::Closes);
            } else if (piece.Kind == TPieceKind::Text) {
                Atom(WrittenFirst(FPieces, i), WrittenLast(FPieces, i), i, true);
            } else {
                Atom(WrittenFirst(FPieces, i), WrittenLast(FPieces, i), i, false);
                if (piece.Kind == TPieceKind::LinkStart)
                    i = piece.Partner;
            }
        }
    }

private:
    const TInlinePieces& FPieces;
    TScope& FScope;
    std::vector<int>& FLocalOf;
    bool FInJunction = false;

    int AddItem(int item, const std::vector<int>& localOf) {
        const TEmphasisItem& source = FPieces.Items[item];
        TScopeLayout& layout = FScope.Layout;
        layout.Items.push_back({source.Length, u'*'});
        layout.Parents.push_back(source.Parent >= 0 ? localOf[source.Parent] : -1);
        layout.SharesParentRuns.push_back(source.SharesParentRuns);
        FScope.ItemOf.push_back(item);
        return static_cast<int>(layout.Items.size()) - 1;
    }

    void Mark(int item, bool opens) {
        if (!FInJunction) {
            FScope.Layout.Junctions.emplace_back();
            FScope.Between.push_back({static_cast<int>(FScope.Atoms.size()) - 1, -1});
            FInJunction = true;
        }
        FScope.Layout.Junctions.back().Marks.push_back({item, opens});
    }

    void Atom(QChar first, QChar last, int piece, bool isText, TStrike strike = TStrike::None) {
        FScope.Atoms.push_back({first, last, piece, isText, strike});
        if (FInJunction)
            FScope.Between.back().second = static_cast<int>(FScope.Atoms.size()) - 1;
        FInJunction = false;
    }
};

// Where the tree has a delimiter run that the flanking rules would not let open or close as written, the source
// had a reference beside it: a blank inside the run, or punctuation inside and a letter or other character
// outside it that is not punctuation. Such a text character goes out as a reference, which reads as punctuation.
// Address links beside a run may go out bare instead, as they did in the source.
class TScopeMender {
public:
    TScopeMender(TInlinePieces& pieces, TScope& scope) : FPieces(pieces), FScope(scope), FAtoms(scope.Atoms) {
        FJunctionAfter.assign(FAtoms.size(), false);
        for (const auto& [before, after] : FScope.Between) {
            if (before >= 0)
                FJunctionAfter[before] = true;
            else
                FJunctionFirst = true;
        }
    }

    // A mend changes what the runs beside the mended atom see: the runs are mended again until none changes.
    // Each mend only adds a reference or a bare link, so that ends.
    void Run() {
        do {
            FChanged = false;
            for (size_t j = 0; j < FScope.Layout.Junctions.size(); ++j) {
                bool opens = false;
                bool closes = false;
                for (const TPairingMark& mark : FScope.Layout.Junctions[j].Marks)
                    (mark.Opens ? opens : closes) = true;
                Mend({FScope.Between[j].first, FScope.Between[j].second, opens, closes, false, false});
            }
            MendStrikeRuns();
        } while (FChanged);
    }

private:
    // A run and what lies on either side of it: the atoms before and after, -1 for none (a strikethrough run has
    // its delimiters' atoms between the two), and whether the other side of either is a delimiter.
    struct TRunSides {
        int Before = -1;
        int After = -1;
        bool Opens = false;
        bool Closes = false;
        bool DelimiterBefore = false;
        bool DelimiterAfter = false;
    };

    TInlinePieces& FPieces;
    TScope& FScope;
    std::vector<TAtom>& FAtoms;
    // Per atom, whether a junction follows it; and whether one opens the scope.
    std::vector<bool> FJunctionAfter;
    bool FJunctionFirst = false;
    bool FChanged = false;

    int Size() const { return static_cast<int>(FAtoms.size()); }
    QChar LastOf(int index) const { return index >= 0 ? FAtoms[index].Last : FScope.Start; }
    QChar FirstOf(int index) const { return index < Size() ? FAtoms[index].First : FScope.End; }
    bool IsTextAtom(int index) const { return index >= 0 && index < Size() && FAtoms[index].IsText; }
    QChar CharBefore(const TRunSides& run) const { return run.DelimiterBefore ? QChar(u'*') : LastOf(run.Before); }
    QChar CharAfter(const TRunSides& run) const {
        return run.DelimiterAfter ? QChar(u'*') : FirstOf(run.After < 0 ? Size() : run.After);
    }
    // The inline of an atom that is neither text nor strikethrough, or null.
    const TWrittenPiece* InlineOf(int index) const {
        if (index < 0 || index >= Size() || FAtoms[index].IsText || FAtoms[index].Strike != TStrike::None)
            return nullptr;
        return &FPieces.Pieces[FAtoms[index].Piece];
    }

    void Respell(int index, bool first) {
        TAtom& atom = FAtoms[index];
        TWrittenPiece& text = FPieces.Pieces[atom.Piece];
        // What a bare link's tail spelled stays.
        if ((first && text.Fixed > 0) || (!first && text.Fixed == text.Literal.size()))
            return;
        FChanged = FChanged || !ReferencesEnd(text, first);
        ReferenceEnd(text, first);
        atom.First = WrittenFirst(FPieces, atom.Piece);
        atom.Last = WrittenLast(FPieces, atom.Piece);
    }

    void SetBare(int index) {
        TWrittenPiece& link = FPieces.Pieces[FAtoms[index].Piece];
        FChanged = FChanged || !link.Bare;
        link.Bare = true;
        FAtoms[index].First = WrittenFirst(FPieces, FAtoms[index].Piece);
        FAtoms[index].Last = WrittenLast(FPieces, FAtoms[index].Piece);
    }

    void Mend(const TRunSides& run);
    void MendAddressAfter(const TRunSides& run);
    void MendAddressBefore(const TRunSides& run);
    void MendStrikeRuns();
    void KeepFromClosing(const TRunSides& run);
    void KeepBothWays(const TRunSides& run);
};

void TScopeMender::Mend(const TRunSides& run) {
    const bool textBefore = IsTextAtom(run.Before) && !run.DelimiterBefore;
    const bool textAfter = IsTextAtom(run.After) && !run.DelimiterAfter;
    MendAddressAfter(run);
    if (run.Opens && textAfter && IsBlank(CharAfter(run)))
        Respell(run.After, true);
    if (run.Closes && textBefore && IsBlank(CharBefore(run)))
        Respell(run.Before, false);
    if (run.Opens && !run.Closes && textBefore && IsOther(CharBefore(run)) && IsPunctuation(CharAfter(run)))
        Respell(run.Before, false);
    if (run.Closes && !run.Opens && textAfter && IsOther(CharAfter(run)) && IsPunctuation(CharBefore(run)))
        Respell(run.After, true);
    MendAddressBefore(run);
}

// A strikethrough run that opens right before an address link sees the "<" of angle brackets after it: after
// punctuation it could close as well, which one that only opens must not; after a letter or another character
// that is neither blank nor punctuation it could not open at all. Where the address reads back bare, it goes out
// bare, so that the run is followed by a letter as it was in the source (strikethrough says the text is read with
// the extensions, where a bare address is a link).
void TScopeMender::MendAddressAfter(const TRunSides& run) {
    const bool strikethrough = run.After - run.Before >= 2;
    const TWrittenPiece* address = run.DelimiterAfter ? nullptr : InlineOf(run.After);
    const bool needsLetter = (!run.Closes && IsPunctuation(CharBefore(run))) || IsOther(CharBefore(run));
    if (strikethrough && run.Opens && needsLetter && address && IsEmailAutolink(address->Node) && !address->Bare &&
        !FJunctionAfter[run.After] && EndsBareAddress(FirstOf(run.After + 1)) &&
        !StartsWebLinkAfter(address->Literal, u'~') && ReadsBackAsBareAddress(address->Node))
        SetBare(run.After);
}

// Before a bare link, which only the extensions read, an address link ending the run goes out bare too, so that
// the run follows a letter as it did in the source. So does one before a strikethrough run that closes and would
// see the ">" of angle brackets before it: one that only closes could open as well before punctuation, and none
// could close before a letter or another character that is neither blank nor punctuation.
void TScopeMender::MendAddressBefore(const TRunSides& run) {
    const TWrittenPiece* link = run.DelimiterBefore ? nullptr : InlineOf(run.Before);
    if (!run.Closes || !link || !IsEmailAutolink(link->Node) || link->Bare)
        return;
    const TWrittenPiece* next = run.DelimiterAfter ? nullptr : InlineOf(run.After);
    const bool bareAfter = next && next->Kind == TPieceKind::Autolink && IsWrittenBare(*next);
    const bool beforeBareLink = !run.Opens && bareAfter && IsOther(CharAfter(run)) && IsPunctuation(CharBefore(run));
    const bool strikethrough = run.After - run.Before >= 2 &&
                               ((!run.Opens && IsPunctuation(CharAfter(run))) || IsOther(CharAfter(run))) &&
                               ReadsBackAsBareAddress(link->Node);
    // A text right before it that ends in a character of an address, or that would make a web link of it, goes
    // out with a reference there, which the address does not reach back over; nothing else can be respelled.
    const int ahead = run.Before - 1;
    const bool textAhead = ahead >= 0 && FAtoms[ahead].IsText && !FJunctionAfter[ahead];
    const QChar previous = ahead < 0 ? (FJunctionFirst ? QChar(u'*') : FScope.Start)
                                     : (FJunctionAfter[ahead] ? QChar(u'*') : FAtoms[ahead].Last);
    const bool respell = !EndsBareAddressBefore(previous) || StartsWebLinkAfter(link->Literal, previous);
    if ((!beforeBareLink && !strikethrough) || (respell && !textAhead))
        return;
    SetBare(run.Before);
    if (respell)
        Respell(ahead, false);
}

// A strikethrough run that only opens, inside strikethrough, would close that where it could: between two
// characters that are neither blank nor punctuation, the one before it goes out as a reference; a tab that ends
// the text before it, after a character that is no blank, goes out as it is, not as a reference. So does a tab
// that is all of that text, right after a strikethrough run that only closes: the tab then follows a tilde on its
// line, as it did in the source.
void TScopeMender::KeepFromClosing(const TRunSides& run) {
    if (run.DelimiterBefore || !IsTextAtom(run.Before))
        return;
    if (IsOther(CharBefore(run)) && IsOther(CharAfter(run))) {
        Respell(run.Before, false);
        return;
    }
    TWrittenPiece& text = FPieces.Pieces[FAtoms[run.Before].Piece];
    const qsizetype at = text.Literal.size() - 1;
    // The run right before the text, as MendStrikeRuns groups it, must only close: a tab after it would keep one
    // that opens from opening.
    bool afterStrike =
        at == 0 && run.Before > 0 && FAtoms[run.Before - 1].Strike != TStrike::None && !FJunctionAfter[run.Before - 1];
    for (int b = run.Before - 1; afterStrike && b >= 0 && FAtoms[b].Strike != TStrike::None; --b) {
        afterStrike = FAtoms[b].Strike == TStrike::Closes;
        if (b > 0 && FJunctionAfter[b - 1])
            break;
    }
    if ((afterStrike || (at > 0 && !IsBlank(text.Literal.at(at - 1)))) && text.Literal.at(at) == u'\t' &&
        text.Fixed <= at && SpellingAt(text, at) == TCharSpelling::Escaped) {
        SetSpelling(text, at, TCharSpelling::Raw);
        if (at == 0)
            FAtoms[run.Before].First = u'\t';
        FAtoms[run.Before].Last = u'\t';
        FChanged = true;
    }
}

// A strikethrough run that closes and opens must flank both ways: between punctuation and a letter or another
// character that is neither blank nor punctuation, that character goes out as a reference.
void TScopeMender::KeepBothWays(const TRunSides& run) {
    const bool textBefore = IsTextAtom(run.Before) && !run.DelimiterBefore;
    const bool textAfter = IsTextAtom(run.After) && !run.DelimiterAfter;
    if (textBefore && IsOther(CharBefore(run)) && IsPunctuation(CharAfter(run)))
        Respell(run.Before, false);
    else if (textAfter && IsPunctuation(CharBefore(run)) && IsOther(CharAfter(run)))
        Respell(run.After, true);
}

// Strikethrough delimiters written one right after another form one run.
void TScopeMender::MendStrikeRuns() {
    int open = 0;
    for (int a = 0; a < Size(); ++a) {
        if (FAtoms[a].Strike == TStrike::None)
            continue;
        bool opens = false;
        bool closes = false;
        int last = a;
        const int openBefore = open;
        for (int b = a; b < Size() && FAtoms[b].Strike != TStrike::None; ++b) {
            if (b > a && FJunctionAfter[b - 1])
                break;
            (FAtoms[b].Strike == TStrike::Opens ? opens : closes) = true;
            open += FAtoms[b].Strike == TStrike::Opens ? 1 : -1;
            last = b;
        }
        const bool delimiterBefore = a > 0 ? FJunctionAfter[a - 1] : FJunctionFirst;
        const TRunSides run{a - 1, last + 1, opens, closes, delimiterBefore, FJunctionAfter[last]};
        Mend(run);
        if (opens && !closes && openBefore > 0)
            KeepFromClosing(run);
        if (opens && closes)
            KeepBothWays(run);
        a = last;
    }
}

// The run of delimiter characters a text ends (or starts) with, where they may join the run beside it; beyond is
// what is written past them when the text holds nothing else.
TPairingPad PadOf(const TWrittenPiece& text, bool atEnd, QChar beyond) {
    const QString& literal = text.Literal;
    const auto index = [&](qsizetype i) { return atEnd ? literal.size() - 1 - i : i; };
    // Escaped characters, or the stars a bare link's tail spelled as references and left free.
    const bool free = atEnd && text.FreeStars > 0;
    const auto paddable = [&](qsizetype i) {
        return free ? i < text.FreeStars : SpellingAt(text, index(i)) == TCharSpelling::Escaped;
    };
    TPairingPad pad;
    if (literal.isEmpty() || (literal.at(index(0)) != u'*' && literal.at(index(0)) != u'_') || !paddable(0) ||
        (!free && (atEnd ? text.Fixed == literal.size() : text.Fixed > 0)))
        return pad;
    qsizetype count = 1;
    while (count < literal.size() && literal.at(index(count)) == literal.at(index(0)) && paddable(count))
        ++count;
    pad.Char = literal.at(index(0));
    pad.Count = static_cast<int>(count);
    if (count == literal.size())
        pad.Beyond = beyond;
    else if (SpellingAt(text, index(count)) == TCharSpelling::Escaped)
        pad.Beyond = WrittenTextChar(literal, index(count));
    else
        pad.Beyond = atEnd ? u';' : u'&';
    return pad;
}

// Whether the end of a text beside a junction may go out otherwise, and what the junction then sees: a character
// that nothing else chose to spell and no pad holds, as a reference; a tab, which goes out as a reference, as it
// is, where the text has more than blanks beside it (a tab at a line's start or end would be stripped). A text of
// that one character also shows its other side the reference: that may be the scope's end, or the next junction,
// which the search reaches later; the junction before, already chosen, may not see it change.
void FindRespellableEnds(const TInlinePieces& pieces, TScope& scope) {
    TScopeLayout& layout = scope.Layout;
    const int size = static_cast<int>(scope.Atoms.size());
    const auto endIsFree = [&](int piece, bool first) {
        const TWrittenPiece& text = pieces.Pieces[piece];
        const qsizetype at = first ? 0 : text.Literal.size() - 1;
        return SpellingAt(text, at) == TCharSpelling::Escaped &&
               (first ? text.Fixed == 0 : text.Fixed < text.Literal.size());
    };
    // The text's other end, past its referable one, when the text is that one code point and perhaps a pad.
    const auto restAfterEnd = [&](int piece, bool first, int pad) {
        const QString& literal = pieces.Pieces[piece].Literal;
        const qsizetype end = first ? CodePointSize(literal, 0) : CodePointSizeBefore(literal, literal.size());
        return literal.size() - end - pad;
    };
    // Between two junctions a tab never ends up at a line's edge: delimiters lie on both sides of the text.
    const auto respelling = [&](int piece, bool first, bool betweenJunctions) {
        const QString& literal = pieces.Pieces[piece].Literal;
        if (literal.at(first ? 0 : literal.size() - 1) != u'\t')
            return first ? QChar(u'&') : QChar(u';');
        const QStringView rest = QStringView(literal).mid(first ? 1 : 0, literal.size() - 1);
        return !betweenJunctions && std::all_of(rest.begin(), rest.end(), [](QChar c) { return IsBlank(c); })
                   ? QChar()
                   : QChar(u'\t');
    };
    const int count = static_cast<int>(layout.Junctions.size());
    for (int j = 0; j < count; ++j) {
        const TPairingJunction& junction = layout.Junctions[j];
        const auto [before, after] = scope.Between[j];
        const int textBefore = layout.TextsBefore[j];
        const int textAfter = layout.TextsAfter[j];
        const bool sharedBefore = j > 0 && textBefore >= 0 && layout.TextsAfter[j - 1] == textBefore;
        const bool sharedAfter = j + 1 < count && textAfter >= 0 && layout.TextsBefore[j + 1] == textAfter;
        bool referable = textBefore >= 0 && junction.PadBefore.Count == 0 && endIsFree(textBefore, false);
        // A tab after the pad of the junction before, and nothing else, may go out as it is where that junction
        // leaves a character of its pad escaped, which then is all it sees.
        bool needsEscapedPad = false;
        if (referable && sharedBefore) {
            const int pad = layout.Junctions[j - 1].PadAfter.Count;
            const qsizetype rest = restAfterEnd(textBefore, false, pad);
            needsEscapedPad = rest == 0 && pad > 0 && pieces.Pieces[textBefore].Literal.back() == u'\t';
            referable = rest > 0 || needsEscapedPad;
        } else if (referable) {
            referable = before == 0 || restAfterEnd(textBefore, false, 0) > 0;
        }
        layout.RespelledBefore.push_back(referable ? respelling(textBefore, false, false) : QChar());
        layout.RespellBeforeNeedsEscapedPad.push_back(needsEscapedPad);
        TReferenceReach reach = TReferenceReach::None;
        referable = textAfter >= 0 && junction.PadAfter.Count == 0 && endIsFree(textAfter, true);
        if (referable && sharedAfter) {
            const int pad = layout.Junctions[j + 1].PadBefore.Count;
            const qsizetype rest = restAfterEnd(textAfter, true, pad);
            reach =
                rest > 0 ? TReferenceReach::None : (pad > 0 ? TReferenceReach::NextPad : TReferenceReach::NextJunction);
        } else if (referable) {
            referable = after + 1 == size || restAfterEnd(textAfter, true, 0) > 0;
        }
        const QChar respelled = referable ? respelling(textAfter, true, sharedAfter) : QChar();
        // A tab as it is shows nothing else, but where it is all the text (and perhaps a pad) before the next
        // junction, which then sees the tab.
        if (respelled == u'\t' && !sharedAfter)
            reach = TReferenceReach::None;
        layout.RespelledAfter.push_back(respelled);
        layout.AfterReferenceReaches.push_back(reach);
    }
}

// What the junctions see on either side once the atoms are mended, and the pads of the texts beside them.
void FinishJunctions(const TInlinePieces& pieces, TScope& scope) {
    const int size = static_cast<int>(scope.Atoms.size());
    const auto lastOf = [&](int index) { return index >= 0 ? scope.Atoms[index].Last : scope.Start; };
    const auto firstOf = [&](int index) { return index < size ? scope.Atoms[index].First : scope.End; };
    const auto bareLink = [&](int index) -> const TWrittenPiece* {
        if (index < 0 || index >= size || scope.Atoms[index].IsText || scope.Atoms[index].Strike != TStrike::None)
            return nullptr;
        const TWrittenPiece& piece = pieces.Pieces[scope.Atoms[index].Piece];
        return piece.Kind == TPieceKind::Autolink && piece.Bare ? &piece : nullptr;
    };
    TScopeLayout& layout = scope.Layout;
    for (size_t j = 0; j < layout.Junctions.size(); ++j) {
        TPairingJunction& junction = layout.Junctions[j];
        const auto [before, after] = scope.Between[j];
        const int textBefore = before >= 0 && scope.Atoms[before].IsText ? scope.Atoms[before].Piece : -1;
        const int textAfter = after >= 0 && scope.Atoms[after].IsText ? scope.Atoms[after].Piece : -1;
        junction.Before = lastOf(before);
        junction.After = after >= 0 ? scope.Atoms[after].First : scope.End;
        junction.LinkBefore = bareLink(before) != nullptr;
        junction.AddressAfter = bareLink(after) != nullptr && IsEmailAutolink(bareLink(after)->Node);
        // Past a text of delimiter characters only between two junctions lies a delimiter.
        const bool textBeforeIsShared = j > 0 && before >= 0 && scope.Between[j - 1].second == before;
        const bool textAfterIsShared =
            after >= 0 && j + 1 < layout.Junctions.size() && scope.Between[j + 1].first == after;
        if (textBefore >= 0)
            junction.PadBefore =
                PadOf(pieces.Pieces[textBefore], true, textBeforeIsShared ? QChar(u'*') : lastOf(before - 1));
        if (textAfter >= 0)
            junction.PadAfter =
                PadOf(pieces.Pieces[textAfter], false, textAfterIsShared ? QChar(u'*') : firstOf(after + 1));
        layout.Bridgeable.push_back(textBeforeIsShared && textBefore >= 0 &&
                                    junction.PadBefore.Count == pieces.Pieces[textBefore].Literal.size());
        layout.TextsBefore.push_back(textBefore);
        layout.TextsAfter.push_back(textAfter);
    }
    FindRespellableEnds(pieces, scope);
}

// One bit for each character and length modulo 3 of a unit.
uint8_t UnitBit(int choice, int length) {
    return static_cast<uint8_t>(1u << (choice * 3 + length % 3));
}

// The items that share runs, and what the flanking rules see around those runs when each is written apart.
struct TRunUnit {
    int Outer = 0;
    int Inner = 0;
    int Length = 0;
    int Parent = -1;
    QChar OpenBefore;
    QChar OpenAfter;
    QChar CloseBefore;
    QChar CloseAfter;
    // Units written right next to this one that would merge with it into a run that pairs otherwise.
    std::vector<int> Apart;
    bool Fits[2] = {};
    bool OpenerCloses[2] = {};
    // A bare link beside one of its runs would take in "_".
    bool NoUnderscore = false;
    int Choice = -1;
};

// The character of each item with its runs kept apart where merging would pair them otherwise: "*" unless only
// "_" opens and closes there, or an opener that could close would meet an open run of its character that it
// pairs with. Mixed emphasis and strong may share a run ("***a** b*"); the pairing checks it after.
class TPreferredChoices {
public:
    explicit TPreferredChoices(const TScopeLayout& layout) : FLayout(layout) {}

    std::vector<int> Choose() {
        MakeUnits();
        ReadJunctions();
        SettleWhatFits();
        Propagate();
        ChooseTheRest();
        std::vector<int> choices(FLayout.Items.size());
        for (size_t item = 0; item < choices.size(); ++item)
            choices[item] = FUnits[FUnitOf[item]].Choice;
        return choices;
    }

private:
    const TScopeLayout& FLayout;
    std::vector<int> FUnitOf;
    std::vector<TRunUnit> FUnits;
    std::vector<int> FSettled;

    void MakeUnits();
    void ReadJunctions();
    void ReadMarkSides(const TPairingJunction& junction, int i);
    void SettleWhatFits();
    void Propagate();
    void ChooseTheRest();

    void Settle(int unit, int choice) {
        if (FUnits[unit].Choice < 0) {
            FUnits[unit].Choice = choice;
            FSettled.push_back(unit);
        }
    }
    void KeepApart(int a, int b) {
        FUnits[a].Apart.push_back(b);
        FUnits[b].Apart.push_back(a);
    }
};

void TPreferredChoices::MakeUnits() {
    const int itemCount = static_cast<int>(FLayout.Items.size());
    FUnitOf.assign(static_cast<size_t>(itemCount), 0);
    for (int item = 0; item < itemCount; ++item) {
        if (FLayout.SharesParentRuns[item] && FLayout.Parents[item] >= 0) {
            FUnitOf[item] = FUnitOf[FLayout.Parents[item]];
            FUnits[FUnitOf[item]].Inner = item;
        } else {
            FUnitOf[item] = static_cast<int>(FUnits.size());
            TRunUnit& unit = FUnits.emplace_back();
            unit.Outer = unit.Inner = item;
            unit.Parent = FLayout.Parents[item] >= 0 ? FUnitOf[FLayout.Parents[item]] : -1;
        }
        FUnits[FUnitOf[item]].Length += FLayout.Items[item].Length;
    }
}

void TPreferredChoices::ReadMarkSides(const TPairingJunction& junction, int i) {
    const int count = static_cast<int>(junction.Marks.size());
    const TPairingMark& mark = junction.Marks[i];
    TRunUnit& unit = FUnits[FUnitOf[mark.Item]];
    const QChar before = i == 0 ? junction.Before : QChar(u'*');
    const QChar after = i + 1 == count ? junction.After : QChar(u'*');
    if ((i == 0 && junction.LinkBefore) || (i + 1 == count && junction.AddressAfter))
        unit.NoUnderscore = true;
    if (mark.Opens && mark.Item == unit.Outer)
        unit.OpenBefore = before;
    if (mark.Opens && mark.Item == unit.Inner)
        unit.OpenAfter = after;
    if (!mark.Opens && mark.Item == unit.Inner)
        unit.CloseBefore = before;
    if (!mark.Opens && mark.Item == unit.Outer)
        unit.CloseAfter = after;
}

void TPreferredChoices::ReadJunctions() {
    for (const TPairingJunction& junction : FLayout.Junctions) {
        const int count = static_cast<int>(junction.Marks.size());
        for (int i = 0; i < count; ++i) {
            ReadMarkSides(junction, i);
            if (i + 1 == count)
                continue;
            const TPairingMark& mark = junction.Marks[i];
            const TPairingMark& next = junction.Marks[i + 1];
            const int a = FUnitOf[mark.Item];
            const int b = FUnitOf[next.Item];
            if (a == b)
                continue;
            const bool siblings = !mark.Opens && next.Opens;
            if (siblings || FLayout.Items[mark.Item].Length == FLayout.Items[next.Item].Length)
                KeepApart(a, b);
        }
    }
}

void TPreferredChoices::SettleWhatFits() {
    for (int u = 0; u < static_cast<int>(FUnits.size()); ++u) {
        TRunUnit& unit = FUnits[u];
        for (const int choice : {Asterisk, Underscore}) {
            const QChar c = DelimiterChar(choice);
            unit.Fits[choice] = DelimiterRunCanOpen(c, unit.OpenBefore, unit.OpenAfter) &&
                                DelimiterRunCanClose(c, unit.CloseBefore, unit.CloseAfter);
            unit.OpenerCloses[choice] = DelimiterRunCanClose(c, unit.OpenBefore, unit.OpenAfter);
        }
        unit.Fits[Underscore] = unit.Fits[Underscore] && !unit.NoUnderscore;
        if (!unit.Fits[Asterisk] && !unit.Fits[Underscore])
            unit.Fits[Asterisk] = true;
        if (unit.Fits[Asterisk] != unit.Fits[Underscore])
            Settle(u, unit.Fits[Asterisk] ? Asterisk : Underscore);
    }
}

// What a settled unit binds: its neighbours take the other character, and so does each open unit above that its
// opener, could it close, would pair with. A walk up ends where one of the same character and length went on
// from before.
void TPreferredChoices::Propagate() {
    std::vector<uint8_t> walked(FUnits.size(), 0);
    while (!FSettled.empty()) {
        const int u = FSettled.back();
        FSettled.pop_back();
        const int choice = FUnits[u].Choice;
        for (const int other : FUnits[u].Apart)
            Settle(other, 1 - choice);
        if (!FUnits[u].OpenerCloses[choice])
            continue;
        const uint8_t bit = UnitBit(choice, FUnits[u].Length);
        for (int above = FUnits[u].Parent; above >= 0 && (walked[above] & bit) == 0; above = FUnits[above].Parent) {
            walked[above] |= bit;
            if (DelimiterLengthsPair(FUnits[above].Length, FUnits[u].Length))
                Settle(above, 1 - choice);
        }
    }
}

// The rest, parents first: "*" unless a neighbour or an enclosing unit rules it out.
void TPreferredChoices::ChooseTheRest() {
    std::vector<uint8_t> enclosing(FUnits.size(), 0);
    for (int u = 0; u < static_cast<int>(FUnits.size()); ++u) {
        TRunUnit& unit = FUnits[u];
        if (unit.Parent >= 0)
            enclosing[u] = enclosing[unit.Parent] | UnitBit(FUnits[unit.Parent].Choice, FUnits[unit.Parent].Length);
        if (unit.Choice >= 0)
            continue;
        for (const int choice : {Asterisk, Underscore}) {
            bool allowed = unit.Fits[choice];
            for (const int other : unit.Apart)
                allowed = allowed && FUnits[other].Choice != choice;
            for (int length = 0; length < 3 && allowed && unit.OpenerCloses[choice]; ++length)
                allowed = (enclosing[u] & UnitBit(choice, length)) == 0 || !DelimiterLengthsPair(length, unit.Length);
            if (allowed) {
                unit.Choice = choice;
                break;
            }
        }
        if (unit.Choice < 0)
            unit.Choice = unit.Fits[Asterisk] ? Asterisk : Underscore;
    }
}

// Writes one end of a text the other way: a tab as it is, anything else as a reference.
void RespellEnd(TWrittenPiece& text, bool first) {
    const qsizetype at = first ? 0 : text.Literal.size() - 1;
    if (text.Literal.at(at) == u'\t')
        SetSpelling(text, at, TCharSpelling::Raw);
    else
        ReferenceEnd(text, first);
}

// Leaves count delimiter characters unescaped at one end of a text.
void Unescape(TWrittenPiece& text, int count, bool atEnd) {
    const qsizetype size = text.Literal.size();
    for (qsizetype i = 0; i < std::min<qsizetype>(count, size); ++i)
        SetSpelling(text, atEnd ? size - 1 - i : i, TCharSpelling::Raw);
}

// Where no choice pairs every delimiter, the address links beside junctions go out bare where they read back so:
// the runs beside them then see a letter or digit instead of "<" or ">", as in the source, read with the
// extensions, which alone give such a tree. A text right beside one that would join the address goes out with a
// reference at that end; an inline that would join it keeps the link in brackets. Whether any went bare.
bool BareAddressesBesideJunctions(TInlinePieces& pieces, const TScope& scope) {
    const int size = static_cast<int>(scope.Atoms.size());
    std::vector<bool> besideJunction(scope.Atoms.size(), false);
    std::vector<bool> junctionAfter(scope.Atoms.size() + 1, false);
    for (const auto& [before, after] : scope.Between) {
        if (before >= 0)
            besideJunction[before] = junctionAfter[before] = true;
        if (after >= 0)
            besideJunction[after] = true;
    }
    // A text beside the address, or null where the neighbour ends it as it is; false where nothing can end it.
    // Before an address that starts with "www.", a delimiter or the line's start would make a web link of it.
    const auto neighbour = [&](int index, bool before, TWrittenPiece*& text, const QString& address) {
        text = nullptr;
        if (before && address.startsWith(QLatin1String("www.")) &&
            (index < 0 ? scope.Start == u'\n' : junctionAfter[index]))
            return false;
        if (index < 0 || index >= size || junctionAfter[before ? index : index - 1])
            return true;
        const TAtom& atom = scope.Atoms[index];
        const QChar c = before ? atom.Last : atom.First;
        if (before ? EndsBareAddressBefore(c) && !StartsWebLinkAfter(address, c) : EndsBareAddress(c))
            return true;
        TWrittenPiece& piece = pieces.Pieces[atom.Piece];
        if (!atom.IsText || (before ? piece.Fixed == piece.Literal.size() : piece.Fixed > 0))
            return false;
        text = &piece;
        return true;
    };
    bool any = false;
    for (int a = 0; a < size; ++a) {
        const TAtom& atom = scope.Atoms[a];
        if (!besideJunction[a] || atom.IsText || atom.Strike != TStrike::None)
            continue;
        TWrittenPiece& link = pieces.Pieces[atom.Piece];
        TWrittenPiece* before = nullptr;
        TWrittenPiece* after = nullptr;
        if (link.Kind != TPieceKind::Autolink || link.Bare || !IsEmailAutolink(link.Node) ||
            !ReadsBackAsBareAddress(link.Node) || !neighbour(a - 1, true, before, link.Literal) ||
            !neighbour(a + 1, false, after, link.Literal))
            continue;
        link.Bare = true;
        if (before)
            ReferenceEnd(*before, false);
        if (after)
            ReferenceEnd(*after, true);
        any = true;
    }
    return any;
}

// Spells the emphasis of one scope: the pieces from first to end, the text of links and images inside skipped.
void SpellScope(TInlinePieces& pieces, int first, int end, QChar start, QChar finish, std::vector<int>& localOf) {
    TScope scope;
    scope.Start = start;
    scope.End = finish;
    TScopeReader(pieces, scope, localOf).Read(first, end);
    if (scope.Layout.Junctions.empty() && std::none_of(scope.Atoms.begin(), scope.Atoms.end(),
                                                       [](const TAtom& atom) { return atom.Strike != TStrike::None; }))
        return;
    TScopeMender(pieces, scope).Run();
    FinishJunctions(pieces, scope);
    TScopeLayout& layout = scope.Layout;
    const TChoices choices = SearchChoices(layout, TPreferredChoices(layout).Choose());
    if (!choices.Paired && BareAddressesBesideJunctions(pieces, scope)) {
        for (const int item : scope.ItemOf)
            localOf[item] = -1;
        SpellScope(pieces, first, end, start, finish, localOf);
        return;
    }
    const std::vector<TPadUse>& pads = choices.Pads;
    for (size_t item = 0; item < layout.Items.size(); ++item)
        pieces.Items[scope.ItemOf[item]].Char = layout.Items[item].Char;
    for (size_t j = 0; j < pads.size(); ++j) {
        if (pads[j].Before > 0)
            Unescape(pieces.Pieces[layout.TextsBefore[j]], pads[j].Before, true);
        if (pads[j].After > 0)
            Unescape(pieces.Pieces[layout.TextsAfter[j]], pads[j].After, false);
        if (pads[j].RespellBefore)
            RespellEnd(pieces.Pieces[layout.TextsBefore[j]], false);
        if (pads[j].RespellAfter)
            RespellEnd(pieces.Pieces[layout.TextsAfter[j]], true);
    }
}

} // namespace

bool TEmphasisDelimiterChooser::CanOpenUnderscore(QChar previous, QChar next) {
    return DelimiterRunCanOpen(u'_', previous, next);
}

bool TEmphasisDelimiterChooser::CanCloseUnderscore(QChar previous, QChar next) {
    return DelimiterRunCanClose(u'_', previous, next);
}

void TEmphasisDelimiterChooser::Spell(TInlinePieces& pieces) {
    std::vector<int> localOf(pieces.Items.size(), -1);
    SpellScope(pieces, 0, static_cast<int>(pieces.Pieces.size()), u'\n', u'\n', localOf);
    for (int i = 0; i < static_cast<int>(pieces.Pieces.size()); ++i) {
        if (pieces.Pieces[i].Kind == TPieceKind::LinkStart)
            SpellScope(pieces, i + 1, pieces.Pieces[i].Partner, u'[', u']', localOf);
    }
}

} // namespace Lumora
