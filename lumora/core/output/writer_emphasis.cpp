#include "lumora/core/output/writer_emphasis.h"

#include "lumora/core/ast/node_names.h"
#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/output/writer_emphasis_pairing.h"
#include "lumora/core/parser/link_syntax.h"
#include "lumora/core/parser/parser_inlines.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

bool IsEmphasisKind(K kind) {
    return kind == K::Emphasis || kind == K::Strong;
}

// What the flanking rules see of the text character at index as written: TAB, LF and CR go out as
// character references, which show "&" on that side; a character beyond the BMP, whose halves the rules
// would misread, stands in as one of its class.
QChar WrittenTextChar(const QString& literal, qsizetype index) {
    const QChar c = literal.at(index);
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return u'&';
    if (!c.isSurrogate())
        return c;
    const qsizetype high = c.isHighSurrogate() ? index : index - 1;
    if (high < 0 || high + 1 >= literal.size())
        return c;
    const char32_t codePoint = QChar::surrogateToUcs4(literal.at(high), literal.at(high + 1));
    return IsUnicodePunctuation(codePoint) ? QChar(u'!') : QChar(u'a');
}

QChar LiteralEnd(const IMarkdownNodePtr& node, bool first) {
    const QString literal = LiteralOf(node);
    if (literal.isEmpty())
        return u'*';
    return WrittenTextChar(literal, first ? 0 : literal.size() - 1);
}

using TReferenceEnds = std::unordered_map<const IMarkdownNode*, std::pair<bool, bool>>;

bool IsOneCodePoint(const QString& literal) {
    return literal.size() == 1 || (literal.size() == 2 && literal.front().isHighSurrogate());
}

// What the rules see at one end of a text as written: a reference shows "&" at its start and ";" at its end.
QChar WrittenEnd(const IMarkdownNodePtr& node, bool first, const TReferenceEnds& ends) {
    const QString literal = LiteralOf(node);
    if (const auto found = ends.find(node.get()); found != ends.end()) {
        const auto [start, end] = found->second;
        if ((first ? start : end) || (IsOneCodePoint(literal) && (start || end)))
            return first ? u'&' : u';';
    }
    return LiteralEnd(node, first);
}

char32_t EndCodePoint(const QString& literal, bool first) {
    const qsizetype index = first ? 0 : literal.size() - 1;
    const QChar c = literal.at(index);
    if (first && c.isHighSurrogate() && literal.size() > 1)
        return QChar::surrogateToUcs4(c, literal.at(1));
    if (!first && c.isLowSurrogate() && index > 0)
        return QChar::surrogateToUcs4(literal.at(index - 1), c);
    return c.unicode();
}

// Whether an address link goes out bare as itself: its text is an address that the bare form takes in whole,
// and its destination the one the bare form gives it.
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

// Whether a character written right after a bare address link leaves it where it is.
bool EndsBareAddress(QChar next) {
    return !next.isLetterOrNumber() && next != u'-' && next != u'_' && next != u'.';
}

// Whether a character written right before a bare address link leaves it where it is.
bool EndsBareAddressBefore(QChar previous) {
    return !IsAsciiAlphanumeric(previous) && !QStringView(u"+-._").contains(previous);
}

// Whether a bare address link would take in the character beside it: it reaches back over the characters of
// the local part and on over those of a domain.
bool ExtendsBareAddress(const IMarkdownNodePtr& link, char32_t c, bool before) {
    if (!link || !IsEmailAutolink(link) || !IsWrittenBare(AutolinkText(link)) || c > 0xFFFF)
        return false;
    const QChar character(static_cast<char16_t>(c));
    if (before)
        return IsAsciiAlphanumeric(character) || QStringView(u"+-._").contains(character);
    return character.isLetterOrNumber() || character == u'-' || character == u'_' || character == u'.';
}

// The ends of texts that the rules around them would read otherwise as they are: a blank that starts or ends
// a block, or ends a line before a soft break, is stripped; the dollars of math may not touch a letter or
// digit outside them; a bare address link would take in the characters of an address beside it.
void MarkReferenceEnds(const IMarkdownNodePtr& root, TReferenceEnds& ends) {
    std::vector<IMarkdownNodePtr> stack{root};
    while (!stack.empty()) {
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        const K kind = node->GetKind();
        const bool stripsEnds = kind == K::Paragraph || kind == K::Heading || kind == K::TableCell;
        const int count = node->GetChildCount();
        for (int i = 0; i < count; ++i) {
            const IMarkdownNodePtr child = node->GetChild(i);
            stack.push_back(child);
            const QString literal = child->GetKind() == K::Text ? LiteralOf(child) : QString();
            if (literal.isEmpty())
                continue;
            const IMarkdownNodePtr previous = i > 0 ? node->GetChild(i - 1) : nullptr;
            const IMarkdownNodePtr next = i + 1 < count ? node->GetChild(i + 1) : nullptr;
            const bool endsLine = next ? next->GetKind() == K::SoftLineBreak : stripsEnds;
            const char32_t first = EndCodePoint(literal, true);
            const char32_t last = EndCodePoint(literal, false);
            std::pair<bool, bool> marks{(stripsEnds && i == 0 && first == u' ') ||
                                            (previous && previous->GetKind() == K::Math && IsLetterOrDigit(first)) ||
                                            ExtendsBareAddress(previous, first, false),
                                        (endsLine && last == u' ') ||
                                            (next && next->GetKind() == K::Math && IsLetterOrDigit(last)) ||
                                            ExtendsBareAddress(next, last, true)};
            if (marks.first || marks.second)
                ends[child.get()] = marks;
        }
    }
}

} // namespace

QString LiteralOf(const IMarkdownNodePtr& node) {
    const auto text = dynamic_pointer_cast<IMarkdownText>(node);
    return text ? text->GetLiteral() : QString();
}

QString AutolinkText(const IMarkdownNodePtr& node) {
    if (node->GetChildCount() > 0 && node->GetChild(0)->GetKind() == TMarkdownNodeKind::Text)
        return LiteralOf(node->GetChild(0));
    if (const auto link = dynamic_pointer_cast<IMarkdownLink>(node))
        return link->GetDestination();
    return {};
}

bool IsWrittenBare(const QString& autolinkText) {
    return autolinkText.startsWith(QLatin1String("www.")) || !IsAngleAutolinkText(autolinkText);
}

bool IsEmailAutolink(const IMarkdownNodePtr& node) {
    const auto link = dynamic_pointer_cast<IMarkdownLink>(node);
    return link && node->GetKind() == TMarkdownNodeKind::Autolink &&
           link->GetDestination().startsWith(QLatin1String("mailto:"));
}

QChar TEmphasisDelimiterChooser::FirstWrittenChar(const IMarkdownNodePtr& start) {
    IMarkdownNodePtr node = start;
    while (node) {
        switch (node->GetKind()) {
        case K::Text:
            return LiteralEnd(node, true);
        case K::Emphasis:
        case K::Strong:
            return u'*';
        case K::CodeSpan:
            return u'`';
        case K::Link:
            return u'[';
        case K::Image:
            return u'!';
        case K::Autolink:
            if (const QString text = AutolinkText(node); !text.isEmpty() && IsWrittenBare(text))
                return WrittenTextChar(text, 0);
            return u'<';
        case K::InlineHtml:
            return u'<';
        case K::SoftLineBreak:
            return u'\n';
        case K::HardLineBreak:
            return u'\\';
        case K::CustomInline:
            return u'~';
        case K::Math:
            return u'$';
        default:
            if (node->GetChildCount() == 0)
                return u'*';
            node = node->GetChild(0);
        }
    }
    return u'*';
}

QChar TEmphasisDelimiterChooser::LastWrittenChar(const IMarkdownNodePtr& start) {
    IMarkdownNodePtr node = start;
    while (node) {
        switch (node->GetKind()) {
        case K::Text:
            return LiteralEnd(node, false);
        case K::Emphasis:
        case K::Strong:
            return u'*';
        case K::CodeSpan:
            return u'`';
        case K::Link:
        case K::Image:
            return u')';
        case K::Autolink:
            if (const QString text = AutolinkText(node); !text.isEmpty() && IsWrittenBare(text))
                return WrittenTextChar(text, text.size() - 1);
            return u'>';
        case K::InlineHtml:
            return u'>';
        case K::SoftLineBreak:
        case K::HardLineBreak:
            return u'\n';
        case K::CustomInline:
            return u'~';
        case K::Math:
            return u'$';
        default:
            if (node->GetChildCount() == 0)
                return u'*';
            node = node->GetChild(node->GetChildCount() - 1);
        }
    }
    return u'*';
}

bool TEmphasisDelimiterChooser::CanOpenUnderscore(QChar previous, QChar next) {
    return DelimiterRunCanOpen(u'_', previous, next);
}

bool TEmphasisDelimiterChooser::CanCloseUnderscore(QChar previous, QChar next) {
    return DelimiterRunCanClose(u'_', previous, next);
}

namespace {

constexpr int Asterisk = 0;
constexpr int Underscore = 1;

QChar DelimiterChar(int choice) {
    return choice == Underscore ? QChar(u'_') : QChar(u'*');
}

bool IsStrikethrough(const IMarkdownNodePtr& node) {
    return node->GetKind() == K::CustomInline && IsStrikethroughNode(node);
}

// What is written right before a scope's content, or right after it; only its class counts.
QChar ScopeEdgeChar(const IMarkdownNodePtr& scope, bool start) {
    switch (scope->GetKind()) {
    case K::Link:
    case K::Image:
        return start ? u'[' : u']';
    case K::CustomInline:
        return u'~';
    default:
        return u'\n';
    }
}

// Texts written one right after another: one text as far as delimiters can tell.
struct TTextRun {
    std::vector<IMarkdownNodePtr> Nodes;
    QString Literal;
};

// The emphasis of one scope in writing order. A scope is what a paragraph, heading, cell, link or image holds,
// through strikethrough and up to the next link or image: its delimiters pair among themselves only.
struct TScopeLayout {
    std::vector<IMarkdownNodePtr> Nodes;
    std::vector<TPairingItem> Items;
    // Per item: the enclosing item or -1, and whether it shares its parent's runs (strong as the only child).
    std::vector<int> Parents;
    std::vector<bool> SharesParentRuns;
    std::vector<TPairingJunction> Junctions;
    std::vector<TTextRun> Texts;
    // Per junction: the text that ends right before it and the one that starts right after it, or -1.
    std::vector<int> TextsBefore;
    std::vector<int> TextsAfter;
    // Per junction: the text before it holds delimiter characters only and follows the junction before;
    // unescaped, it joins the two junctions into one.
    std::vector<bool> Bridgeable;
};

// The run of delimiter characters a text ends (or starts) with; beyond is what is written past them when
// the text holds nothing else.
TPairingPad PadOf(const QString& literal, bool atEnd, QChar beyond) {
    const auto index = [&](qsizetype i) { return atEnd ? literal.size() - 1 - i : i; };
    TPairingPad pad;
    if (literal.isEmpty() || (literal.at(index(0)) != u'*' && literal.at(index(0)) != u'_'))
        return pad;
    qsizetype count = 1;
    while (count < literal.size() && literal.at(index(count)) == literal.at(index(0)))
        ++count;
    pad.Char = literal.at(index(0));
    pad.Count = static_cast<int>(count);
    pad.Beyond = count < literal.size() ? WrittenTextChar(literal, index(count)) : beyond;
    return pad;
}

TScopeLayout LayOut(const IMarkdownNodePtr& scope, TEmphasisSpelling& spelling) {
    TScopeLayout layout;
    TReferenceEnds& ends = spelling.ReferenceEnds;
    // What stands between the junctions: texts and other inlines, and the ends of strikethrough.
    enum class TStrike : uint8_t { None, Opens, Closes };
    struct TAtom {
        QChar First;
        QChar Last;
        int Text = -1;
        TStrike Strike = TStrike::None;
        // The inline of an atom that is neither text nor strikethrough.
        IMarkdownNodePtr Inline;
    };
    std::vector<TAtom> atoms;
    // Per junction: the atoms before and after it, -1 for the ends of the scope.
    std::vector<std::pair<int, int>> between;
    bool inJunction = false;
    const auto mark = [&](int item, bool opens) {
        if (!inJunction) {
            layout.Junctions.emplace_back();
            between.push_back({static_cast<int>(atoms.size()) - 1, -1});
            inJunction = true;
        }
        layout.Junctions.back().Marks.push_back({item, opens});
    };
    const auto atom = [&](QChar first, QChar last, int text, TStrike strike = TStrike::None,
                          IMarkdownNodePtr inlineNode = nullptr) {
        atoms.push_back({first, last, text, strike, std::move(inlineNode)});
        if (inJunction)
            between.back().second = static_cast<int>(atoms.size()) - 1;
        inJunction = false;
    };
    const auto text = [&](const IMarkdownNodePtr& node, const QString& literal) {
        if (inJunction || atoms.empty() || atoms.back().Text < 0) {
            atom(u'*', u'*', static_cast<int>(layout.Texts.size()));
            layout.Texts.emplace_back();
        }
        TTextRun& run = layout.Texts[atoms.back().Text];
        run.Nodes.push_back(node);
        AppendToText(run.Literal, literal);
        atoms.back().First = WrittenEnd(run.Nodes.front(), true, ends);
        atoms.back().Last = WrittenEnd(node, false, ends);
    };
    struct TFrame {
        IMarkdownNodePtr Node;
        int Next = 0;
        // The frame's own item, or -1 for the scope and strikethrough; the nearest item at or above it.
        int Item = -1;
        int Enclosing = -1;
    };
    std::vector<TFrame> frames{{scope, 0, -1, -1}};
    while (!frames.empty()) {
        if (frames.back().Next == frames.back().Node->GetChildCount()) {
            const TFrame done = frames.back();
            frames.pop_back();
            if (frames.empty())
                break;
            if (done.Item >= 0)
                mark(done.Item, false);
            else
                atom(u'~', u'~', -1, TStrike::Closes);
            continue;
        }
        const TFrame parent = frames.back();
        const IMarkdownNodePtr child = parent.Node->GetChild(frames.back().Next++);
        const K kind = child->GetKind();
        if (IsEmphasisKind(kind)) {
            const int item = static_cast<int>(layout.Items.size());
            layout.Nodes.push_back(child);
            layout.Items.push_back({kind == K::Strong ? 2 : 1, u'*'});
            layout.Parents.push_back(parent.Enclosing);
            layout.SharesParentRuns.push_back(kind == K::Strong && parent.Item >= 0 &&
                                              parent.Node->GetChildCount() == 1);
            mark(item, true);
            frames.push_back({child, 0, item, item});
        } else if (IsStrikethrough(child)) {
            atom(u'~', u'~', -1, TStrike::Opens);
            frames.push_back({child, 0, -1, parent.Enclosing});
        } else if (kind == K::Text) {
            // An empty text writes nothing, so that the delimiters on either side meet.
            if (const QString literal = LiteralOf(child); !literal.isEmpty())
                text(child, literal);
        } else {
            atom(TEmphasisDelimiterChooser::FirstWrittenChar(child), TEmphasisDelimiterChooser::LastWrittenChar(child),
                 -1, TStrike::None, child);
        }
    }
    const QChar scopeStart = ScopeEdgeChar(scope, true);
    const QChar scopeEnd = ScopeEdgeChar(scope, false);
    const auto lastOf = [&](int index) { return index >= 0 ? atoms[index].Last : scopeStart; };
    const auto firstOf = [&](int index) {
        return index < static_cast<int>(atoms.size()) ? atoms[index].First : scopeEnd;
    };
    // A delimiter run cannot open or close beside a blank inside it, nor with punctuation inside and a letter or
    // other character outside it that is not punctuation. Where the tree has a run there all the same, the
    // source had a reference: a text character in such a place goes out as one, which reads as punctuation.
    const auto isBlank = [](QChar c) { return IsCommonMarkWhitespace(c.unicode()); };
    const auto isPunctuation = [](QChar c) { return IsUnicodePunctuation(c.unicode()); };
    const auto isOther = [&](QChar c) { return !isBlank(c) && !isPunctuation(c); };
    const auto respell = [&](int index, bool first) {
        TAtom& text = atoms[index];
        const TTextRun& run = layout.Texts[text.Text];
        std::pair<bool, bool>& marks = ends[(first ? run.Nodes.front() : run.Nodes.back()).get()];
        (first ? marks.first : marks.second) = true;
        text.First = WrittenEnd(run.Nodes.front(), true, ends);
        text.Last = WrittenEnd(run.Nodes.back(), false, ends);
    };
    // Per atom, whether a junction follows it; and whether one opens the scope.
    std::vector<bool> junctionAfter(atoms.size(), false);
    bool junctionFirst = false;
    for (const auto& [before, after] : between) {
        if (before >= 0)
            junctionAfter[before] = true;
        else
            junctionFirst = true;
    }
    // A run and what lies on either side of it: the atoms before and after, -1 for none (a strikethrough run
    // has its delimiters' atoms between the two), and whether the other side of either is a delimiter.
    const auto mend = [&](int before, int after, bool opens, bool closes, bool delimiterBefore, bool delimiterAfter) {
        const int size = static_cast<int>(atoms.size());
        const bool textBefore = before >= 0 && atoms[before].Text >= 0 && !delimiterBefore;
        const bool textAfter = after >= 0 && after < size && atoms[after].Text >= 0 && !delimiterAfter;
        const auto charBefore = [&]() { return delimiterBefore ? QChar(u'*') : lastOf(before); };
        const auto charAfter = [&]() { return delimiterAfter ? QChar(u'*') : firstOf(after < 0 ? size : after); };
        // A strikethrough run that only opens, after punctuation and right before an address link, could close
        // as well when followed by the "<" of angle brackets. Where the address reads back bare, it goes out
        // bare, so that the run is followed by a letter as it was in the source (strikethrough says the text is
        // read with the extensions, where a bare address is a link).
        const bool strikethrough = after - before >= 2;
        const IMarkdownNodePtr address = after >= 0 && after < size && !delimiterAfter ? atoms[after].Inline : nullptr;
        if (strikethrough && opens && !closes && isPunctuation(charBefore()) && address && IsEmailAutolink(address) &&
            !spelling.BareAutolinks.contains(address.get()) && !junctionAfter[after] &&
            EndsBareAddress(firstOf(after + 1)) && ReadsBackAsBareAddress(address)) {
            spelling.BareAutolinks.insert(address.get());
            atoms[after].First = AutolinkText(address).at(0);
        }
        if (opens && textAfter && isBlank(charAfter()))
            respell(after, true);
        if (closes && textBefore && isBlank(charBefore()))
            respell(before, false);
        if (opens && !closes && textBefore && isOther(charBefore()) && isPunctuation(charAfter()))
            respell(before, false);
        if (closes && !opens && textAfter && isOther(charAfter()) && isPunctuation(charBefore()))
            respell(after, true);
        // Before a bare link, which only the extensions read, an address link ending the run goes out bare too,
        // so that the run follows a letter as it did in the source.
        const IMarkdownNodePtr link = before >= 0 && !delimiterBefore ? atoms[before].Inline : nullptr;
        const bool bareAfter = after >= 0 && after < size && !delimiterAfter && atoms[after].Inline &&
                               atoms[after].Inline->GetKind() == K::Autolink &&
                               IsWrittenBare(AutolinkText(atoms[after].Inline));
        if (closes && !opens && link && IsEmailAutolink(link) && bareAfter && isOther(charAfter()) &&
            isPunctuation(charBefore())) {
            spelling.BareAutolinks.insert(link.get());
            const QString text = AutolinkText(link);
            atoms[before].Last = WrittenTextChar(text, text.size() - 1);
            // A text right before it that ends in a character of an address goes out with a reference there,
            // which the address does not reach back over.
            const int ahead = before - 1;
            if (ahead >= 0 && atoms[ahead].Text >= 0 && !junctionAfter[ahead] &&
                !EndsBareAddressBefore(atoms[ahead].Last))
                respell(ahead, false);
        }
    };
    for (size_t j = 0; j < layout.Junctions.size(); ++j) {
        bool opens = false;
        bool closes = false;
        for (const TPairingMark& mark : layout.Junctions[j].Marks)
            (mark.Opens ? opens : closes) = true;
        mend(between[j].first, between[j].second, opens, closes, false, false);
    }
    // Strikethrough delimiters written one right after another form one run.
    for (int a = 0; a < static_cast<int>(atoms.size()); ++a) {
        if (atoms[a].Strike == TStrike::None)
            continue;
        bool opens = false;
        bool closes = false;
        int last = a;
        for (int b = a; b < static_cast<int>(atoms.size()) && atoms[b].Strike != TStrike::None; ++b) {
            if (b > a && junctionAfter[b - 1])
                break;
            (atoms[b].Strike == TStrike::Opens ? opens : closes) = true;
            last = b;
        }
        const bool delimiterBefore = a > 0 ? junctionAfter[a - 1] : junctionFirst;
        mend(a - 1, last + 1, opens, closes, delimiterBefore, junctionAfter[last]);
        a = last;
    }
    const auto writtenBare = [&](const IMarkdownNodePtr& node) {
        return node && node->GetKind() == K::Autolink &&
               (IsWrittenBare(AutolinkText(node)) || spelling.BareAutolinks.contains(node.get()));
    };
    for (size_t j = 0; j < layout.Junctions.size(); ++j) {
        TPairingJunction& junction = layout.Junctions[j];
        const auto [before, after] = between[j];
        const int textBefore = before >= 0 ? atoms[before].Text : -1;
        const int textAfter = after >= 0 ? atoms[after].Text : -1;
        junction.Before = lastOf(before);
        junction.After = after >= 0 ? atoms[after].First : scopeEnd;
        junction.LinkBefore = before >= 0 && writtenBare(atoms[before].Inline);
        junction.AddressAfter = after >= 0 && writtenBare(atoms[after].Inline) && IsEmailAutolink(atoms[after].Inline);
        // Past a text of delimiter characters only between two junctions lies a delimiter.
        const bool textBeforeIsShared = j > 0 && before >= 0 && between[j - 1].second == before;
        const bool textAfterIsShared = after >= 0 && j + 1 < layout.Junctions.size() && between[j + 1].first == after;
        if (textBefore >= 0) {
            junction.PadBefore =
                PadOf(layout.Texts[textBefore].Literal, true, textBeforeIsShared ? QChar(u'*') : lastOf(before - 1));
        }
        if (textAfter >= 0) {
            junction.PadAfter =
                PadOf(layout.Texts[textAfter].Literal, false, textAfterIsShared ? QChar(u'*') : firstOf(after + 1));
        }
        layout.Bridgeable.push_back(textBeforeIsShared && textBefore >= 0 &&
                                    junction.PadBefore.Count == layout.Texts[textBefore].Literal.size());
        layout.TextsBefore.push_back(textBefore);
        layout.TextsAfter.push_back(textAfter);
    }
    return layout;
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

// The character of each item with its runs kept apart where merging would pair them otherwise: "*" unless
// only "_" opens and closes there, or an opener that could close would meet an open run of its character
// that it pairs with. Mixed emphasis and strong may share a run ("***a** b*"); the pairing checks it after.
std::vector<int> PreferredChoices(const TScopeLayout& layout) {
    const int itemCount = static_cast<int>(layout.Items.size());
    std::vector<int> unitOf(itemCount);
    std::vector<TRunUnit> units;
    for (int item = 0; item < itemCount; ++item) {
        if (layout.SharesParentRuns[item]) {
            unitOf[item] = unitOf[layout.Parents[item]];
            units[unitOf[item]].Inner = item;
        } else {
            unitOf[item] = static_cast<int>(units.size());
            TRunUnit& unit = units.emplace_back();
            unit.Outer = unit.Inner = item;
            unit.Parent = layout.Parents[item] >= 0 ? unitOf[layout.Parents[item]] : -1;
        }
        units[unitOf[item]].Length += layout.Items[item].Length;
    }
    const auto keepApart = [&units](int a, int b) {
        units[a].Apart.push_back(b);
        units[b].Apart.push_back(a);
    };
    for (const TPairingJunction& junction : layout.Junctions) {
        const int count = static_cast<int>(junction.Marks.size());
        for (int i = 0; i < count; ++i) {
            const TPairingMark& mark = junction.Marks[i];
            TRunUnit& unit = units[unitOf[mark.Item]];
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
            if (i + 1 == count)
                continue;
            const TPairingMark& next = junction.Marks[i + 1];
            const int a = unitOf[mark.Item];
            const int b = unitOf[next.Item];
            if (a == b)
                continue;
            const bool siblings = !mark.Opens && next.Opens;
            if (siblings || layout.Nodes[mark.Item]->GetKind() == layout.Nodes[next.Item]->GetKind())
                keepApart(a, b);
        }
    }
    std::vector<int> settled;
    const auto settle = [&](int unit, int choice) {
        if (units[unit].Choice < 0) {
            units[unit].Choice = choice;
            settled.push_back(unit);
        }
    };
    for (int u = 0; u < static_cast<int>(units.size()); ++u) {
        TRunUnit& unit = units[u];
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
            settle(u, unit.Fits[Asterisk] ? Asterisk : Underscore);
    }
    // What a settled unit binds: its neighbours take the other character, and so does each open unit above
    // that its opener, could it close, would pair with. A walk up ends where one of the same character and
    // length went on from before.
    std::vector<uint8_t> walked(units.size(), 0);
    while (!settled.empty()) {
        const int u = settled.back();
        settled.pop_back();
        const int choice = units[u].Choice;
        for (const int other : units[u].Apart)
            settle(other, 1 - choice);
        if (!units[u].OpenerCloses[choice])
            continue;
        const uint8_t bit = UnitBit(choice, units[u].Length);
        for (int above = units[u].Parent; above >= 0 && (walked[above] & bit) == 0; above = units[above].Parent) {
            walked[above] |= bit;
            if (DelimiterLengthsPair(units[above].Length, units[u].Length))
                settle(above, 1 - choice);
        }
    }
    // The rest, parents first: "*" unless a neighbour or an enclosing unit rules it out.
    std::vector<uint8_t> enclosing(units.size(), 0);
    for (int u = 0; u < static_cast<int>(units.size()); ++u) {
        TRunUnit& unit = units[u];
        if (unit.Parent >= 0)
            enclosing[u] = enclosing[unit.Parent] | UnitBit(units[unit.Parent].Choice, units[unit.Parent].Length);
        if (unit.Choice >= 0)
            continue;
        for (const int choice : {Asterisk, Underscore}) {
            bool allowed = unit.Fits[choice];
            for (const int other : unit.Apart)
                allowed = allowed && units[other].Choice != choice;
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
    std::vector<int> choices(itemCount);
    for (int item = 0; item < itemCount; ++item)
        choices[item] = units[unitOf[item]].Choice;
    return choices;
}

// The delimiter characters left unescaped per junction: at the end of the text before it, at the start of
// the text after it.
struct TPadUse {
    int Before = 0;
    int After = 0;
};

// How many of a pad's characters may join the run: none, one to three, all. Past three only the rule of
// three tells lengths apart; leaving one escaped shows the run a delimiter character beside it.
std::vector<int> PadCounts(const TPairingPad& pad) {
    std::vector<int> counts{0};
    for (int count = 1; count <= std::min(pad.Count, 3); ++count)
        counts.push_back(count);
    if (pad.Count > 3)
        counts.push_back(pad.Count);
    return counts;
}

// Checks the preferred characters against the parser's pairing and, where they do not pair as meant, searches
// junction by junction for others, paths that depart from the preferred ones at fewer junctions first. A
// junction may take all "*", all "_" or its innermost openers flipped, leave delimiter characters of the text
// beside it unescaped to join its run, or, across a text of such characters only, be written as one run with
// the next. Once every delimiter so far has paired, what is chosen stays. Where that finds nothing, the
// search starts over from all "*", then from all "_"; where it runs long or finds nothing each time, the rest
// stays as preferred.
std::vector<TPadUse> SearchChoices(TScopeLayout& layout, const std::vector<int>& firstPreferred) {
    const int junctionCount = static_cast<int>(layout.Junctions.size());
    std::vector<std::vector<int>> openers(junctionCount);
    std::vector<std::vector<int>> padsBefore(junctionCount);
    std::vector<std::vector<int>> padsAfter(junctionCount);
    // The marks before each junction, to measure a stretch of them.
    std::vector<int64_t> marksBefore(junctionCount + 1, 0);
    for (int j = 0; j < junctionCount; ++j) {
        const TPairingJunction& junction = layout.Junctions[j];
        marksBefore[j + 1] = marksBefore[j] + static_cast<int64_t>(junction.Marks.size());
        for (auto mark = junction.Marks.rbegin(); mark != junction.Marks.rend(); ++mark) {
            if (mark->Opens)
                openers[j].push_back(mark->Item);
        }
        padsBefore[j] = PadCounts(junction.PadBefore);
        padsAfter[j] = PadCounts(junction.PadAfter);
    }
    // What the search starts from: the preferred characters, then all "*" and all "_", as text is mostly
    // written.
    const std::vector<int> allAsterisks(layout.Items.size(), Asterisk);
    const std::vector<int> allUnderscores(layout.Items.size(), Underscore);
    const std::vector<int>* const starts[] = {&firstPreferred, &allAsterisks, &allUnderscores};
    int start = 0;
    const std::vector<int>* preference = starts[start];
    for (size_t item = 0; item < layout.Items.size(); ++item)
        layout.Items[item].Char = DelimiterChar(firstPreferred[item]);
    // The characters a junction's openers may take: the preferred ones, all "*", all "_", then each other
    // subset of the innermost ones flipped from the preferred character.
    constexpr int MaxFlipped = 6;
    const auto charOptions = [&](int j) {
        return openers[j].empty() ? 1 : (1 << std::min(static_cast<int>(openers[j].size()), MaxFlipped)) + 2;
    };
    const auto applyChars = [&](int j, int option) {
        const int flips = option > 2 ? option - 2 : 0;
        for (int i = 0; i < static_cast<int>(openers[j].size()); ++i) {
            const int item = openers[j][i];
            int choice = (*preference)[item];
            if (option == 1 || option == 2)
                choice = option == 1 ? Asterisk : Underscore;
            else if (i < MaxFlipped && ((flips >> i) & 1) != 0)
                choice = 1 - choice;
            layout.Items[item].Char = DelimiterChar(choice);
        }
    };
    // A junction's options: its characters with each use of its pads, then joined with the next.
    const auto options = [&](int j, bool bridged) {
        const int before = static_cast<int>(padsBefore[j].size());
        if (!bridged)
            return charOptions(j) * before * static_cast<int>(padsAfter[j].size());
        if (j + 1 >= junctionCount || !layout.Bridgeable[j + 1])
            return 0;
        return charOptions(j) * charOptions(j + 1) * before * static_cast<int>(padsAfter[j + 1].size());
    };
    std::vector<TPadUse> pads(junctionCount);
    // Sets the characters and pads of an option; whether it joins the junction with the next.
    const auto apply = [&](int j, int option) {
        const bool bridged = option >= options(j, false);
        int rest = bridged ? option - options(j, false) : option;
        const int last = bridged ? j + 1 : j;
        applyChars(j, rest % charOptions(j));
        rest /= charOptions(j);
        if (bridged) {
            applyChars(last, rest % charOptions(last));
            rest /= charOptions(last);
        }
        pads[j] = pads[last] = {};
        pads[j].Before = padsBefore[j][rest % padsBefore[j].size()];
        rest /= static_cast<int>(padsBefore[j].size());
        pads[last].After = padsAfter[last][rest];
        if (bridged)
            pads[j].After = layout.Junctions[j].PadAfter.Count;
        return bridged;
    };
    // A text of delimiter characters only between this junction and the one before must keep an escaped
    // character between the runs of its character that it joins: all unescaped, it writes the two as one.
    const auto keepsJunctionsApart = [&](int j) {
        if (j == 0 || !layout.Bridgeable[j])
            return true;
        const int size = layout.Junctions[j].PadBefore.Count;
        const int previous = pads[j - 1].After;
        const int here = pads[j].Before;
        if (previous + here < size)
            return true;
        const QChar c = layout.Junctions[j].PadBefore.Char;
        if (previous == size && here == 0)
            return layout.Items[layout.Junctions[j].Marks.front().Item].Char != c;
        if (here == size && previous == 0)
            return layout.Items[layout.Junctions[j - 1].Marks.back().Item].Char != c;
        return false;
    };
    struct TLevel {
        int Junction = 0;
        int Option = 0;
        // How many junctions on the way here, this one included, took other than their first option.
        int Departures = 0;
        TDelimiterPairing::TPoint Point;
    };
    std::vector<TLevel> levels;
    TDelimiterPairing pairing(layout.Items, layout.Junctions);
    int kept = 0;
    // Each start may spend on the stretch since the last kept junction in proportion to the marks it reached.
    int64_t startWork = 0;
    int furthest = 0;
    const auto overBudget = [&]() {
        return pairing.Work() - startWork > 10000 + 256 * (marksBefore[furthest] - marksBefore[kept]);
    };
    int j = 0;
    int option = 0;
    // The most departures a path may take, raised whenever the paths within it run out.
    int limit = 0;
    while (j < junctionCount) {
        const int departures = levels.empty() ? 0 : levels.back().Departures;
        const bool exhausted = option >= (departures < limit ? options(j, false) + options(j, true) : 1);
        if (exhausted && levels.empty() && limit < junctionCount - kept && !overBudget()) {
            ++limit;
            option = 0;
            continue;
        }
        if ((overBudget() || (exhausted && levels.empty())) && start + 1 < static_cast<int>(std::size(starts))) {
            pairing.Undo(levels.empty() ? pairing.Point() : levels.front().Point);
            levels.clear();
            preference = starts[++start];
            startWork = pairing.Work();
            furthest = kept;
            j = kept;
            limit = 0;
            option = 0;
            continue;
        }
        if (overBudget() || (exhausted && levels.empty())) {
            for (int rest = kept; rest < junctionCount; ++rest) {
                pads[rest] = {};
                for (const int item : openers[rest])
                    layout.Items[item].Char = DelimiterChar(firstPreferred[item]);
            }
            break;
        }
        if (exhausted) {
            pairing.Undo(levels.back().Point);
            j = levels.back().Junction;
            option = levels.back().Option + 1;
            levels.pop_back();
            continue;
        }
        const TDelimiterPairing::TPoint point = pairing.Point();
        const bool bridged = apply(j, option);
        if (!keepsJunctionsApart(j) || !pairing.Add(j, pads[j].Before, pads[bridged ? j + 1 : j].After, bridged)) {
            pairing.Undo(point);
            ++option;
            continue;
        }
        levels.push_back({j, option, departures + (option > 0 ? 1 : 0), point});
        j += bridged ? 2 : 1;
        furthest = std::max(furthest, j);
        option = 0;
        // A text of delimiter characters only ties the next junction to this one.
        if (pairing.Settled() && (j == junctionCount || !layout.Bridgeable[j])) {
            levels.clear();
            pairing.Keep();
            kept = j;
            limit = 0;
            start = 0;
            preference = starts[start];
            startWork = pairing.Work();
        }
    }
    return pads;
}

// Leaves count delimiter characters unescaped at one end of a text run, spread over its texts.
void Unescape(TEmphasisSpelling& spelling, const TTextRun& text, int count, bool atEnd) {
    for (size_t i = 0; i < text.Nodes.size() && count > 0; ++i) {
        const IMarkdownNodePtr& node = text.Nodes[atEnd ? text.Nodes.size() - 1 - i : i];
        const int here = std::min(count, static_cast<int>(LiteralOf(node).size()));
        std::pair<int, int>& ends = spelling.UnescapedEnds[node.get()];
        (atEnd ? ends.second : ends.first) = here;
        count -= here;
    }
}

} // namespace

TEmphasisSpelling TEmphasisDelimiterChooser::Spell(const IMarkdownNodePtr& root) {
    TEmphasisSpelling spelling;
    if (!root)
        return spelling;
    MarkReferenceEnds(root, spelling.ReferenceEnds);
    std::vector<IMarkdownNodePtr> stack{root};
    while (!stack.empty()) {
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        bool holdsEmphasis = false;
        for (int i = node->GetChildCount() - 1; i >= 0; --i) {
            const IMarkdownNodePtr child = node->GetChild(i);
            holdsEmphasis = holdsEmphasis || IsEmphasisKind(child->GetKind()) || IsStrikethrough(child);
            stack.push_back(child);
        }
        if (!holdsEmphasis || IsEmphasisKind(node->GetKind()) || IsStrikethrough(node))
            continue;
        TScopeLayout layout = LayOut(node, spelling);
        const std::vector<TPadUse> pads = SearchChoices(layout, PreferredChoices(layout));
        for (size_t item = 0; item < layout.Items.size(); ++item)
            spelling.Delimiters[layout.Nodes[item].get()] = layout.Items[item].Char;
        for (size_t j = 0; j < pads.size(); ++j) {
            if (pads[j].Before > 0)
                Unescape(spelling, layout.Texts[layout.TextsBefore[j]], pads[j].Before, true);
            if (pads[j].After > 0)
                Unescape(spelling, layout.Texts[layout.TextsAfter[j]], pads[j].After, false);
        }
    }
    return spelling;
}

} // namespace Lumora
