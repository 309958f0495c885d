/*
 * Splits the text of one block into inline nodes (text, line breaks, code spans, emphasis, links,
 * autolinks, raw HTML, math) and adds them to a parent node. The constructor sorts the configured
 * parsers by trigger character; ParseInto then walks the content once with a 1-based position,
 * hands special characters to those parsers and collects the rest as pending text. Finished nodes
 * go into a linked chain, while delimiter runs and open brackets are remembered in lists that
 * point into that chain. Emphasis and links are made afterwards by moving a stretch of the chain
 * into a new node. Pending text has to be flushed before a node is appended, or the two would
 * change places.
 */
#include "lumora/core/parser/parser_inlines.h"

#include "lumora/core/ast/node_arena.h"
#include "lumora/core/ast/node_names.h"
#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/char_search.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/parser/html_syntax.h"
#include "lumora/core/parser/link_syntax.h"
#include "lumora/core/parser/references.h"
#include "lumora/core/text/text_unescape.h"

#include <algorithm>
#include <climits>
#include <typeinfo>

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

// Each value picks the entry of FCloserMemo for one closing text. The memo doesn't store that
// text, so an id has to be used with the same closer at each call.
enum TCloserId { CommentCloser, ProcessingCloser, CDataCloser, DeclarationCloser, BacktickDollarCloser };

} // namespace

bool IsUnicodePunctuation(char32_t cp) {
    // The soft hyphen has the Unicode category of a format character, so the switch below would
    // not count it; here it is treated as punctuation.
    if (cp == 0xAD)
        return true;
    // These are the general categories P* and S*, so symbols such as "+", "$" and "^" count as
    // punctuation too.
    switch (QChar::category(cp)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

QString TInlineParserContext::GetContent() const {
    return FParser.Content();
}
// The position is 1-based: 1 is the first character, and the content's length plus one is the end.
int TInlineParserContext::GetPosition() const {
    return FParser.Position();
}

// Builds the lookup tables that the main loop reads for each character. The order matters: the
// trigger map comes first, then the classes of the ASCII characters, then the delimiter
// processors, which may override a class, and last the run stops, which are derived from the final
// classes.
TInlineParser::TInlineParser(const TMarkdownPipelineConfiguration& configuration)
    : FConfiguration(configuration), FContext(*this) {
    for (const auto& registration : configuration.InlineParsers()) {
        for (QChar c : registration.TriggerCharacters) {
            auto& list = FTriggerMap[c];
            // A parser registered twice for a character is kept once, at its first place. The
            // order of the list is the order in which TryInlineParsers asks the parsers.
            if (std::find(list.begin(), list.end(), registration.Parser) == list.end())
                list.push_back(registration.Parser);
        }
    }
    for (auto it = FTriggerMap.cbegin(); it != FTriggerMap.cend(); ++it) {
        const char16_t c = it.key().unicode();
        // The ASCII tables have no room for this character. It only raises the flag that makes the
        // scan look at non-ASCII characters, and its parsers are looked up in FTriggerMap when it
        // is met.
        if (c >= 128) {
            FNonAsciiSpecial = true;
            continue;
        }
        // Stays true while the parsers of this character are only the "www" and URL autolinks,
        // which can't start inside a word. One other parser on the same letter makes it special
        // everywhere.
        bool onlyAfterBoundary = true;
        for (const auto& parser : it.value()) {
            TTrigger trigger{parser.get()};
            // Exact types: a class derived from a built-in one may do otherwise.
            const IMarkdownInlineParser& inlineParser = *parser;
            const std::type_info& type = typeid(inlineParser);
            if (type == typeid(TCommonMarkInlineParser)) {
                trigger.BuiltIn = TTrigger::Core;
                trigger.Kind = static_cast<uint8_t>(static_cast<const TCommonMarkInlineParser&>(*parser).Kind());
            } else if (type == typeid(TGfmInlineParser)) {
                trigger.BuiltIn = TTrigger::Extension;
                trigger.Kind = static_cast<uint8_t>(static_cast<const TGfmInlineParser&>(*parser).Kind());
            } else if (type == typeid(TMathInlineParser)) {
                trigger.BuiltIn = TTrigger::Math;
            }
            // The cast is meaningless for triggers that are not extensions, so the test of BuiltIn
            // has to come before the kind is compared.
            const auto kind = static_cast<TGfmInlineKind>(trigger.Kind);
            onlyAfterBoundary = onlyAfterBoundary && trigger.BuiltIn == TTrigger::Extension &&
                                (kind == TGfmInlineKind::WwwAutolink || kind == TGfmInlineKind::UrlAutolink);
            FAsciiTriggers[c].push_back(trigger);
        }
        FAsciiClass[c] = onlyAfterBoundary ? SpecialAfterBoundary : SpecialChar;
    }
    const auto& processors = configuration.DelimiterProcessors();
    for (auto it = processors.cbegin(); it != processors.cend(); ++it) {
        const char16_t c = it.key().unicode();
        if (c < 128) {
            // Runs after the triggers so that it wins: a letter that was special only after a
            // boundary stops the scan everywhere once a delimiter processor uses it.
            FAsciiClass[c] = SpecialChar;
            FAsciiProcessors[c] = it.value().get();
        } else {
            FNonAsciiSpecial = true;
        }
    }
    // Being a boundary is independent of being a stop, so one character can be added as both.
    for (char16_t c = 0; c < 128; ++c) {
        if (FAsciiClass[c] == SpecialChar)
            FRunStops.Add(c, TAsciiRunStops::Stop);
        else if (FAsciiClass[c] == SpecialAfterBoundary)
            FRunStops.Add(c, TAsciiRunStops::StopAfterBoundary);
        if (IsAutolinkBoundaryChar(QChar(c)))
            FRunStops.Add(c, TAsciiRunStops::Boundary);
    }
}

// Looks in the maps themselves, which hold characters of every range. ParseInto calls it for
// non-ASCII characters, where there is no table.
bool TInlineParser::IsSpecialSlow(QChar c) const {
    return FTriggerMap.contains(c) || FConfiguration.DelimiterProcessors().contains(c);
}

// Parses content into children of parent. All state from the content before is reset first,
// because the memos and run lists hold positions in that text and the brackets, delimiters and
// opener bottoms hold pointers into the pools. Without a source map the nodes are made the same
// way but get no segments.
void TInlineParser::ParseInto(TMarkdownAstNode& parent, const QString& content, TLinkReferenceMap& referenceMap,
                              const TMarkdownContentSourceMap* sourceMap) {
    FParent = &parent;
    FContent = content;
    FReferenceMap = &referenceMap;
    FSourceMap = sourceMap;
    FSourceLine = 0;
    FIndex = 1;
    EmptyTextBuffer();
    FPendingIsSlice = false;
    FTextStart = FTextEnd = 0;
    FChainPool.Clear();
    FFirstInline = FLastInline = nullptr;
    FDelimiterPool.Clear();
    FFirstDelimiter = FLastDelimiter = nullptr;
    FOpenersBottom.clear();
    FBrackets.clear();
    FBacktickRunsBuilt = false;
    // A very long run leaves a long list of lists; let it go rather than sweep it for every paragraph.
    if (FBacktickRuns.size() > 64)
        FBacktickRuns.clear();
    FCloserMemo.fill({});
    FMathScans[0] = {};
    FMathScans[1] = {};
    FExtendedAutolinks.clear();
    FWork = {};
    FLinkScanner.ResetWork();

    const int length = static_cast<int>(FContent.size());
    const QChar* const data = FContent.constData();
    while (FIndex <= length) {
        const QChar c = data[FIndex - 1];
        // A parser that returns true must have moved FIndex on, since the loop comes straight back
        // to this test. When none takes the character, it falls through and becomes text.
        if (IsSpecial(c) && TryInlineParsers(c))
            continue;
        // A run of plain characters goes to the text buffer at once; the scan keeps its position in a
        // local, which the compiler need not write back for every character. The letters that begin an
        // extended autolink stop it only after a boundary: elsewhere in a word they are text.
        const int start = FIndex;
        // start is a 1-based position used as a 0-based index, so the search begins one character
        // after the current one. That keeps a special character nobody took in the text and
        // ensures progress: with FIndex 5 and a stop right behind it, Find gives 5, FIndex becomes
        // 6 and the one character at position 5 is added.
        qsizetype end = FRunStops.Find(FContent, start, FNonAsciiSpecial);
        // A non-ASCII character may stop the scan without having a parser or processor of its own;
        // such stops are stepped over here so that the text stays one run.
        while (end < length && data[end].unicode() >= 128 && !IsSpecialSlow(data[end]))
            end = FRunStops.Find(FContent, end + 1, FNonAsciiSpecial);
        FIndex = static_cast<int>(end) + 1;
        FWork.CharactersScanned += FIndex - start;
        AddText(QStringView(FContent).mid(start - 1, FIndex - start), start, FIndex);
    }
    // Text is added to the chain only when flushed, so what is still pending has to go in before
    // the chain is handed to parent.
    FlushText();
    // Null stands for the bottom of the list: all delimiters outside links are paired now. This
    // also brings the text of shortened runs up to date.
    ProcessEmphasis(nullptr);
    // Counted first so that the parent's child list can be reserved at its final size.
    int count = 0;
    for (TInlineChainNode* node = FFirstInline; node; node = node->Next)
        ++count;
    parent.ReserveChildren(count);
    for (TInlineChainNode* node = FFirstInline; node; node = node->Next)
        parent.AddChild(std::move(node->Value));
    // The nodes belong to parent now; the chain entries hold only moved-from pointers, and
    // everything that pointed at them is dropped along with them.
    FChainPool.Clear();
    FDelimiterPool.Clear();
    FBrackets.clear();
    FFirstInline = FLastInline = nullptr;
    FParent = nullptr;
    FWork.CharactersScanned += FLinkScanner.CharactersScanned();
}

// Calls built-in parsers directly by kind, which skips the virtual call and the context check in
// their TryParse. External parsers leave the switch and go through the public interface.
bool TInlineParser::RunTrigger(const TTrigger& trigger) {
    switch (trigger.BuiltIn) {
    case TTrigger::Core:
        return ParseCore(static_cast<TCommonMarkInlineKind>(trigger.Kind));
    case TTrigger::Extension:
        return ParseExtension(static_cast<TGfmInlineKind>(trigger.Kind));
    case TTrigger::Math:
        return ParseInlineMath();
    case TTrigger::External:
        break;
    }
    return trigger.Parser->TryParse(FContext);
}

// Asks the parsers of c in order, and the first that succeeds ends the search. A delimiter
// processor gets its turn only when they all refuse. False means that FIndex still stands at c.
bool TInlineParser::TryInlineParsers(QChar c) {
    IMarkdownDelimiterProcessor* processor = nullptr;
    if (c.unicode() < 128) {
        for (const TTrigger& trigger : FAsciiTriggers[c.unicode()])
            if (RunTrigger(trigger))
                return true;
        processor = FAsciiProcessors[c.unicode()];
    } else {
        if (auto it = FTriggerMap.constFind(c); it != FTriggerMap.constEnd()) {
            for (const auto& parser : it.value())
                if (parser->TryParse(FContext))
                    return true;
        }
        const auto& processors = FConfiguration.DelimiterProcessors();
        if (auto it = processors.constFind(c); it != processors.constEnd())
            processor = it.value().get();
    }
    if (!processor)
        return false;
    bool canOpen = false;
    bool canClose = false;
    // A run that is too short becomes text. ParseInto then tries again at the next character of
    // the run, but the run counted from there is shorter still, so it can't suddenly qualify.
    if (ScanDelimiterRun(c, canOpen, canClose) < processor->GetMinimumLength())
        return false;
    PushDelimiterRun(processor, 0);
    return true;
}

// --- Text and chain ---

void TInlineParser::AddText(QStringView text, int start, int end) {
    // Most text is a run of the content itself: it stays a range until something else joins it.
    const bool fromContent =
        text.data() == FContent.constData() + (start - 1) && text.size() == end - start && end > start;
    // The first piece sets the start of the range. Text that is not literally the content, such as
    // "&" decoded from "&amp;", goes to the buffer at once, while its range still covers the five
    // characters of the source.
    if (PendingTextEmpty()) {
        FTextStart = start;
        FTextEnd = end;
        EmptyTextBuffer();
        FPendingIsSlice = fromContent;
        if (!fromContent)
            FTextBuffer += text;
        return;
    }
    if (FPendingIsSlice) {
        // Adjacent pieces only move the end. In "a\*b" the "a" is a range, the escaped "*" has a
        // range of two characters for one of text, so the pending text moves to the buffer and
        // ends as "a*b" with the range 1 to 5.
        if (fromContent && start == FTextEnd) {
            FTextEnd = end;
            return;
        }
        // PendingText reads the range only while FPendingIsSlice is set, so the copy has to be
        // made before the flag is cleared.
        FTextBuffer.append(PendingText());
        FPendingIsSlice = false;
    }
    FTextBuffer += text;
    FTextEnd = end;
}

void TInlineParser::AddTextChar(QChar c, int start, int end) {
    // Passes a view into the content where the character stands there as it is, so that AddText
    // can keep a range. Otherwise the view points at the parameter c, which AddText copies before
    // this call returns.
    if (end == start + 1 && FContent.at(start - 1) == c) {
        AddText(QStringView(FContent).mid(start - 1, 1), start, end);
        return;
    }
    AddText(QStringView(&c, 1), start, end);
}

// The view points into the content or into the text buffer; in the second case it must not be used
// after the buffer has changed.
QStringView TInlineParser::PendingText() const {
    if (FPendingIsSlice)
        return QStringView(FContent).mid(FTextStart - 1, FTextEnd - FTextStart);
    return FTextBuffer;
}

bool TInlineParser::PendingTextEmpty() const {
    return FPendingIsSlice ? FTextEnd == FTextStart : FTextBuffer.isEmpty();
}

// Drops count characters from the end, which must be no more than are pending. The range shrinks
// by the same number, so the characters dropped must each stand for one character of the content;
// both callers compare with the content first.
void TInlineParser::ChopPendingText(int count) {
    if (FPendingIsSlice)
        FTextEnd -= count;
    else {
        FTextBuffer.chop(count);
        FTextEnd -= count;
    }
}

// Turns the pending text into a Text node at the end of the chain, or does nothing when there is
// none. Code that appends a node of its own calls this first to keep the order.
void TInlineParser::FlushText() {
    if (PendingTextEmpty())
        return;
    // A range of the content shares its buffer; joined text gets an exact-size copy, and the buffer keeps
    // its capacity for the next run.
    TNodePtr<TMarkdownTextNode> text =
        FPendingIsSlice ? MakeTextNode(K::Text, FContent, FTextStart - 1, FTextEnd - FTextStart)
                        : MakeNode<TMarkdownTextNode>(K::Text, QString(FTextBuffer.constData(), FTextBuffer.size()));
    SetSegment(*text, FTextStart, FTextEnd);
    Append(std::move(text));
    EmptyTextBuffer();
    FPendingIsSlice = false;
}

// Adds the node at the end of the chain and returns its entry. Brackets and delimiters keep
// pointers to entries, so entries have to stay at their address until the pool is cleared.
TInlineChainNode* TInlineParser::Append(IMarkdownNodePtr node) {
    ++FWork.NodesCreated;
    TInlineChainNode* chainNode = &FChainPool.Push({std::move(node), FLastInline, nullptr});
    if (FLastInline)
        FLastInline->Next = chainNode;
    else
        FFirstInline = chainNode;
    FLastInline = chainNode;
    return chainNode;
}

// Takes the entry out of the chain without freeing it: it stays in the pool and still holds its
// node. Its links are cleared, so a caller that walks the chain has to read Next beforehand.
void TInlineParser::Unlink(TInlineChainNode* chainNode) {
    if (chainNode->Prev)
        chainNode->Prev->Next = chainNode->Next;
    else
        FFirstInline = chainNode->Next;
    if (chainNode->Next)
        chainNode->Next->Prev = chainNode->Prev;
    else
        FLastInline = chainNode->Prev;
    chainNode->Prev = chainNode->Next = nullptr;
}

// Moves the nodes strictly between after and before into target. Null for after means from the
// first node, null for before means to the last one. The two entries at the ends stay in the
// chain.
void TInlineParser::MoveChildrenInto(TInlineChainNode* after, TInlineChainNode* before, TMarkdownAstNode& target) {
    int count = 0;
    for (TInlineChainNode* node = after ? after->Next : FFirstInline; node && node != before; node = node->Next)
        ++count;
    target.ReserveChildren(count);
    TInlineChainNode* node = after ? after->Next : FFirstInline;
    while (node && node != before) {
        TInlineChainNode* next = node->Next;
        target.AddChild(std::move(node->Value));
        Unlink(node);
        node = next;
    }
}

// Gives 0 when there is no source map; real offsets start at 1.
int TInlineParser::MapOffset(int contentIndex) const {
    return FSourceMap ? FSourceMap->SourceOffsetOf(contentIndex, FSourceLine) : 0;
}

void TInlineParser::SetSegment(TMarkdownAstNode& node, int start, int end) const {
    if (!FSourceMap)
        return;
    // The end is exclusive. Where the map gives no usable range the node keeps the segment it had,
    // which is why Wrap and RetractText test for a start above 0 before they change one.
    const int mappedStart = FSourceMap->SourceOffsetOf(start, FSourceLine);
    const int mappedEnd = FSourceMap->SourceOffsetOf(end, FSourceLine);
    if (mappedStart >= 1 && mappedEnd >= mappedStart)
        node.SetSegment(TMarkdownSegment::Create(mappedStart, mappedEnd));
}

// --- Core constructs ---

bool TInlineParser::ParseCore(TCommonMarkInlineKind kind) {
    // Every kind reports success, since each handler consumes at least its own character, if only
    // as text. Triggers listed after a core one for the same character are therefore not reached.
    switch (kind) {
    case TCommonMarkInlineKind::Backslash:
        ParseBackslash();
        return true;
    case TCommonMarkInlineKind::LineEnding:
        ParseLineEnding();
        return true;
    case TCommonMarkInlineKind::EmphasisRun:
        PushDelimiterRun(nullptr, 0);
        return true;
    case TCommonMarkInlineKind::CodeSpan:
        ParseCodeSpan();
        return true;
    case TCommonMarkInlineKind::AngleBracket:
        ParseAngleBracket();
        return true;
    case TCommonMarkInlineKind::Entity:
        ParseEntity();
        return true;
    case TCommonMarkInlineKind::LinkOpener:
        ParseOpenBracket(false);
        return true;
    case TCommonMarkInlineKind::ImageOpener:
        ParseOpenBracket(true);
        return true;
    case TCommonMarkInlineKind::LinkCloser:
        ParseCloseBracket();
        return true;
    }
    throw EMarkdownError(FormatText("Unhandled inline kind: %d", {static_cast<int64_t>(kind)}));
}

void TInlineParser::ParseBackslash() {
    const int length = static_cast<int>(FContent.size());
    // FIndex is 1-based, so as a 0-based index it names the character after the backslash. At the
    // end of the content there is none, and the backslash falls to the last branch as text.
    const QChar next = FIndex < length ? FContent.at(FIndex) : QChar(0);
    if (next == u'\n') {
        FlushText();
        auto lineBreak = MakeNode<TMarkdownAstNode>(K::HardLineBreak);
        SetSegment(*lineBreak, FIndex, FIndex + 2);
        Append(std::move(lineBreak));
        FIndex += 2;
    } else if (FIndex < length && TMarkdownUnescape::IsAsciiPunctuation(next)) {
        // The text is one character but its range is two, the backslash included. As the position
        // moves past both, an escaped "*" or "[" is not seen as a trigger.
        AddTextChar(next, FIndex, FIndex + 2);
        FIndex += 2;
    } else {
        AddTextChar(u'\\', FIndex, FIndex + 1);
        ++FIndex;
    }
}

void TInlineParser::ParseLineEnding() {
    // Only spaces written as such are dropped and make a hard break: a space from a character reference is
    // text. Those spaces stand right before the line ending and, being plain text, end the pending text.
    int spaces = 0;
    // The first bound keeps the index within the pending text, the second keeps FIndex - 2 -
    // spaces from going below 0. In "a  " with the line ending at 4, the spaces at 3 and 2 are
    // counted and "a" ends the loop. After "a&#32;" the pending text ends in a space but the
    // content in ";", so nothing is counted.
    for (QStringView pending = PendingText(); spaces < pending.size() && spaces + 1 < FIndex &&
                                              pending[pending.size() - 1 - spaces] == u' ' &&
                                              FContent.at(FIndex - 2 - spaces) == u' ';)
        ++spaces;
    ChopPendingText(spaces);
    FlushText();
    // Two or more spaces make a hard break whose segment covers them: 2 to 5 in the example above.
    // A single space is dropped as well, but the break is soft and covers only the line ending.
    if (spaces >= 2) {
        auto lineBreak = MakeNode<TMarkdownAstNode>(K::HardLineBreak);
        SetSegment(*lineBreak, FIndex - spaces, FIndex + 1);
        Append(std::move(lineBreak));
    } else {
        auto lineBreak = MakeNode<TMarkdownAstNode>(K::SoftLineBreak);
        SetSegment(*lineBreak, FIndex, FIndex + 1);
        Append(std::move(lineBreak));
    }
    ++FIndex;
}

// Returns the 1-based start of the first run of exactly length backticks at or after index, or 0
// when there is none. The caller passes an index right behind its own run, so a run is not entered
// in the middle.
int TInlineParser::FindBacktickRun(int index, int length) {
    if (!FBacktickRunsBuilt) {
        // Most code spans close soon: look ahead first. The text looked through up to a closer is the span's
        // own and is not looked through again; where no closer comes, the runs of the whole content are
        // listed once for every search after this one.
        const QStringView content(FContent);
        const qsizetype size = content.size();
        for (qsizetype i = FindChar(content, index - 1, u'`'); i < size; i = FindChar(content, i, u'`')) {
            const qsizetype start = i;
            while (i < size && content[i] == u'`')
                ++i;
            // Longer and shorter runs don't close: in "`a``b`" the search from 2 for one backtick
            // passes the pair at 3 and returns 6.
            if (i - start == length) {
                FWork.CharactersScanned += i - (index - 1);
                return static_cast<int>(start) + 1;
            }
        }
        FWork.CharactersScanned += size - (index - 1);
        // One pass over the content finds every run; each search afterwards is a lookup. The lists of
        // earlier paragraphs are emptied but kept, so that most paragraphs allocate nothing here.
        FBacktickRunsBuilt = true;
        for (std::vector<int>& starts : FBacktickRuns)
            starts.clear();
        for (qsizetype i = FindChar(content, 0, u'`'); i < size; i = FindChar(content, i, u'`')) {
            const qsizetype start = i;
            while (i < size && content[i] == u'`')
                ++i;
            const size_t run = static_cast<size_t>(i - start);
            // The list is indexed by run length, so the longest run seen decides its size and
            // entry 0 stays empty.
            if (FBacktickRuns.size() <= run)
                FBacktickRuns.resize(run + 1);
            FBacktickRuns[run].push_back(static_cast<int>(start) + 1);
        }
        FWork.CharactersScanned += size;
    }
    // No run of this content or of those before it was that long. A list kept from an earlier
    // paragraph is empty and gives 0 through the lookup below.
    if (static_cast<size_t>(length) >= FBacktickRuns.size())
        return 0;
    const std::vector<int>& starts = FBacktickRuns[static_cast<size_t>(length)];
    // The starts were added from left to right, so they are sorted and a binary search finds the
    // next one.
    auto found = std::lower_bound(starts.begin(), starts.end(), index);
    return found == starts.end() ? 0 : *found;
}

void TInlineParser::ParseCodeSpan() {
    const int length = static_cast<int>(FContent.size());
    int runEnd = FIndex;
    while (runEnd <= length && FContent.at(runEnd - 1) == u'`')
        ++runEnd;
    const int run = runEnd - FIndex;
    const int closer = FindBacktickRun(runEnd, run);
    // The whole run becomes text at once. Stepping on by a single backtick would let the rest of
    // the run open a span: in "``a`" the second backtick would pair with the last one.
    if (closer == 0) {
        AddText(QStringView(FContent).mid(FIndex - 1, run), FIndex, runEnd);
        FIndex = runEnd;
        return;
    }
    // Line endings become spaces; a span on one line shares the content's buffer.
    qsizetype from = runEnd - 1;
    qsizetype count = closer - runEnd;
    const QStringView inside = QStringView(FContent).mid(from, count);
    // One space or line ending is taken off each side when both sides have one and something else
    // is inside. In "`` a ``" runEnd is 3 and closer 6, so " a " becomes "a"; a span of spaces
    // alone keeps them all.
    if (inside.size() >= 2 && (inside.front() == u' ' || inside.front() == u'\n') &&
        (inside.back() == u' ' || inside.back() == u'\n') &&
        std::any_of(inside.begin(), inside.end(), [](QChar c) { return c != u' ' && c != u'\n'; })) {
        ++from;
        count -= 2;
    }
    FlushText();
    TNodePtr<TMarkdownTextNode> code;
    if (const QStringView inner = QStringView(FContent).mid(from, count); FindChar(inner, 0, u'\n') < inner.size()) {
        QString literal = FContent.mid(from, count);
        literal.replace(u'\n', u' ');
        code = MakeNode<TMarkdownTextNode>(K::CodeSpan, std::move(literal));
    } else {
        code = MakeTextNode(K::CodeSpan, FContent, from, count);
    }
    // The segment takes in the backticks on both sides, although the literal leaves them out.
    SetSegment(*code, FIndex, closer + run);
    Append(std::move(code));
    FIndex = closer + run;
}

// Finds the 1-based position of closer at or after from, or 0, and remembers the answer for its
// id.
int TInlineParser::FindCloser(int closerId, const QString& closer, int from) {
    TCloserMemo& memo = FCloserMemo[static_cast<size_t>(closerId)];
    // The last answer still holds when from lies between the start of that search and its result.
    // With a closer found at 50 from 5, any start from 5 to 50 gets 50; when none was found from
    // 5, no later start can find one either.
    if (memo.At >= 0 && from >= memo.From && (memo.At == 0 || from <= memo.At))
        return memo.At;
    const qsizetype found = FContent.indexOf(closer, from - 1);
    memo.From = from;
    memo.At = found < 0 ? 0 : static_cast<int>(found) + 1;
    FWork.CharactersScanned += (found < 0 ? FContent.size() : found) - (from - 1);
    return memo.At;
}

// Checks for raw HTML at the current position and sets length to its size, brackets included.
// length is written only when the result is true, and FIndex is left to the caller.
bool TInlineParser::TryRawHtmlAt(int& length) {
    // Open and closing tags; comments, processing instructions, declarations and CDATA sections are matched
    // with memoised closer searches, so that unterminated openers cannot make a parse quadratic.
    if (const qsizetype tag = MatchHtmlTag(FContent, FIndex - 1)) {
        length = static_cast<int>(tag);
        return true;
    }
    const QStringView rest = QStringView(FContent).mid(FIndex - 1);
    auto closeAt = [&](int id, const char* closer, int searchFrom) {
        const QString text = QString::fromLatin1(closer);
        const int at = FindCloser(id, text, searchFrom);
        if (at == 0)
            return false;
        // at is where the closer begins, so its own size is added: for "<!--x-->" at 1 the search
        // starts at 5, finds "-->" at 6, and the length is 6 + 3 - 1 = 8.
        length = at + static_cast<int>(text.size()) - FIndex;
        return true;
    };
    // These two short comments have to be tested before the general form, whose search starts
    // after "<!--" and would miss a closer that shares its dashes with the opener.
    if (StartsWithText(rest, u"<!-->")) {
        length = 5;
        return true;
    }
    if (StartsWithText(rest, u"<!--->")) {
        length = 6;
        return true;
    }
    if (StartsWithText(rest, u"<!--"))
        return closeAt(CommentCloser, "-->", FIndex + 4);
    if (StartsWithText(rest, u"<?"))
        return closeAt(ProcessingCloser, "?>", FIndex + 2);
    if (StartsWithText(rest, u"<![CDATA["))
        return closeAt(CDataCloser, "]]>", FIndex + 9);
    // A declaration needs an ASCII letter right after "<!"; anything else that gets this far is
    // not HTML.
    if (rest.size() >= 3 && StartsWithText(rest, u"<!")) {
        const char16_t letter = rest[2].unicode();
        if ((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z'))
            return closeAt(DeclarationCloser, ">", FIndex + 2);
    }
    return false;
}

// Tries a URI autolink, then an email autolink, then raw HTML, and otherwise keeps "<" as text.
// Exactly one node or one character results, so the position moves on in each case.
void TInlineParser::ParseAngleBracket() {
    for (const bool email : {false, true}) {
        const qsizetype matched =
            email ? MatchEmailAutolink(FContent, FIndex - 1) : MatchUriAutolink(FContent, FIndex - 1);
        if (matched == 0)
            continue;
        const int end = FIndex + static_cast<int>(matched);
        const QString inner = SharedSlice(FContent, FIndex, end - FIndex - 2);
        const QString destination = TMarkdownUnescape::NormalizeUri(email ? QStringLiteral("mailto:") + inner : inner);
        FlushText();
        auto link = MakeNode<TMarkdownLinkNode>(K::Autolink, destination, QString());
        SetSegment(*link, FIndex, end);
        auto text = MakeTextNode(K::Text, FContent, FIndex, end - FIndex - 2);
        // The text inside is mapped without the angle brackets, while the link's own segment
        // includes them.
        SetSegment(*text, FIndex + 1, end - 1);
        link->AddChild(std::move(text));
        Append(std::move(link));
        FIndex = end;
        return;
    }
    int length = 0;
    if (TryRawHtmlAt(length)) {
        FlushText();
        auto html = MakeTextNode(K::InlineHtml, FContent, FIndex - 1, length);
        SetSegment(*html, FIndex, FIndex + length);
        Append(std::move(html));
        FIndex += length;
        return;
    }
    AddTextChar(u'<', FIndex, FIndex + 1);
    ++FIndex;
}

void TInlineParser::ParseEntity() {
    int consumed = 0;
    QString decoded;
    if (TMarkdownUnescape::TryDecodeEntityAt(FContent, FIndex, consumed, decoded) && consumed > 0) {
        // The decoded text joins the pending text with the range of the whole reference. It isn't
        // scanned again, so a "*" written as a reference can't open emphasis.
        AddText(decoded, FIndex, FIndex + consumed);
        FIndex += consumed;
        return;
    }
    AddTextChar(u'&', FIndex, FIndex + 1);
    ++FIndex;
}

// --- Delimiter runs and emphasis ---

int TInlineParser::ScanDelimiterRun(QChar c, bool& canOpen, bool& canClose) const {
    // Counts the characters equal to c from the current position without moving it. Whether the
    // run can open or close depends on c and on the code points on both sides; at the ends of the
    // content these read as a line ending.
    const int length = static_cast<int>(FContent.size());
    int end = FIndex;
    while (end <= length && FContent.at(end - 1) == c)
        ++end;
    const int run = end - FIndex;

    const TDelimiterRunSides sides = DelimiterRunSides(c, CodePointBefore(FIndex), CodePointAt(end));
    canOpen = sides.CanOpen;
    canClose = sides.CanClose;
    return run;
}

// Adds the run to the chain as ordinary text and lists it as a delimiter. Nothing is paired yet:
// ProcessEmphasis does that when a link closes or the content ends, and a run that finds no
// partner simply stays text. A null processor marks built-in emphasis.
void TInlineParser::PushDelimiterRun(IMarkdownDelimiterProcessor* processor, int) {
    const QChar c = FContent.at(FIndex - 1);
    bool canOpen = false;
    bool canClose = false;
    const int run = ScanDelimiterRun(c, canOpen, canClose);
    FWork.CharactersScanned += run;
    FlushText();
    auto text = MakeTextNode(K::Text, FContent, FIndex - 1, run);
    SetSegment(*text, FIndex, FIndex + run);
    // Taken before the pointer is moved into the chain. The delimiter doesn't own the node; the
    // chain, or the parent it is moved to, keeps it alive.
    TMarkdownTextNode* const textNode = text.get();
    TInlineChainNode* chainNode = Append(std::move(text));
    TInlineDelimiter* delimiter = &FDelimiterPool.Push({});
    delimiter->Node = textNode;
    delimiter->ChainNode = chainNode;
    delimiter->DelimiterChar = c;
    // Count goes down as characters are used for wrapping. OriginalCount stays, because the
    // pairing rule and the key in ProcessEmphasis look at the length as written.
    delimiter->Count = delimiter->OriginalCount = run;
    delimiter->CanOpen = canOpen;
    delimiter->CanClose = canClose;
    delimiter->Processor = processor;
    delimiter->Prev = FLastDelimiter;
    if (FLastDelimiter)
        FLastDelimiter->Next = delimiter;
    else
        FFirstDelimiter = delimiter;
    FLastDelimiter = delimiter;
    FIndex += run;
}

void TInlineParser::RemoveDelimiter(TInlineDelimiter* delimiter) {
    // Wrapping only counts the characters a run gives up; its text is brought up to date here, once.
    if (delimiter->Count < delimiter->Node->LiteralView().size())
        delimiter->Node->SetLiteral(QString(delimiter->Count, delimiter->DelimiterChar));
    // Only the delimiter leaves its list; its text node stays where it is in the chain or the
    // tree.
    if (delimiter->Prev)
        delimiter->Prev->Next = delimiter->Next;
    else
        FFirstDelimiter = delimiter->Next;
    if (delimiter->Next)
        delimiter->Next->Prev = delimiter->Prev;
    else
        FLastDelimiter = delimiter->Prev;
    delimiter->Prev = delimiter->Next = nullptr;
}

// Pairs the delimiters that come after stackBottom, or all of them when it is null, and leaves
// none of them in the list. It goes from closer to closer and looks back from each for the nearest
// opener that fits.
void TInlineParser::ProcessEmphasis(TInlineDelimiter* stackBottom) {
    // The entries belong to one range of delimiters, and a link may have called this before for
    // another range.
    FOpenersBottom.clear();
    TInlineDelimiter* closer = stackBottom ? stackBottom->Next : FFirstDelimiter;
    while (closer) {
        if (!closer->CanClose) {
            closer = closer->Next;
            continue;
        }
        // Six keys for each character: whether the closer can also open, times the length modulo
        // 3. For "*" (42), a run of 4 that can open too gives 252 + 3 + 1 = 256. Closers with the
        // same key accept the same openers, so a failed search holds for later ones.
        const int key = closer->DelimiterChar.unicode() * 6 + (closer->CanOpen ? 3 : 0) + closer->OriginalCount % 3;
        const auto bottomEntry = FOpenersBottom.constFind(key);
        const bool hasBottom = bottomEntry != FOpenersBottom.constEnd();
        TInlineDelimiter* opener = closer->Prev;
        TInlineDelimiter* found = nullptr;
        while (opener && opener != stackBottom && !(hasBottom && opener == bottomEntry.value())) {
            ++FWork.CharactersScanned;
            if (opener->CanOpen && opener->DelimiterChar == closer->DelimiterChar && opener->Count > 0) {
                bool acceptable = true;
                // The length rule applies to built-in emphasis, and only when one of the two runs
                // could do both jobs. Runs of a delimiter processor pair whatever their lengths
                // are.
                if (!closer->Processor && (closer->CanOpen || opener->CanClose) &&
                    !DelimiterLengthsPair(opener->OriginalCount, closer->OriginalCount))
                    acceptable = false;
                if (acceptable) {
                    found = opener;
                    break;
                }
            }
            opener = opener->Prev;
        }
        if (found) {
            // Wrap returns the same closer while it has characters left, so that it can go on to
            // pair with an opener further back; otherwise it returns the next delimiter.
            closer = Wrap(found, closer);
            continue;
        }
        // Later closers with this key stop their search at this delimiter, which keeps many
        // unmatched closers from walking the whole list each time. Prev and Next have to be read
        // before the delimiter is removed, as removal clears them.
        FOpenersBottom.insert(key, closer->Prev);
        TInlineDelimiter* next = closer->Next;
        // A run that can also open stays listed, since a later closer may pair with it.
        if (!closer->CanOpen)
            RemoveDelimiter(closer);
        closer = next;
    }
    // What is left found no partner. Removing it stops it from pairing with anything outside the
    // range and writes the remaining count into its text.
    TInlineDelimiter* delimiter = stackBottom ? stackBottom->Next : FFirstDelimiter;
    while (delimiter) {
        TInlineDelimiter* next = delimiter->Next;
        RemoveDelimiter(delimiter);
        delimiter = next;
    }
}

// Moves everything between the two runs into a new node, takes the used characters off both runs
// and returns the delimiter to go on with.
TInlineDelimiter* TInlineParser::Wrap(TInlineDelimiter* opener, TInlineDelimiter* closer) {
    int used = 0;
    TNodePtr<TMarkdownAstNode> node;
    if (closer->Processor) {
        // A processor's node uses as many characters as both runs have: 3 and 2 give 2.
        used = std::min(opener->Count, closer->Count);
        node = MakeNode<TMarkdownCustomInlineNode>(closer->Processor->GetNodeName());
    } else {
        // Two characters make strong, one makes emphasis. "***a***" first uses 2 on each side for
        // an inner strong node, then the remaining 1 for an emphasis node around it.
        used = opener->Count >= 2 && closer->Count >= 2 ? 2 : 1;
        node = MakeNode<TMarkdownAstNode>(used == 2 ? K::Strong : K::Emphasis);
    }
    // Read before the runs are shortened below. The used characters are those next to the content:
    // in "**a**" the opener is 1 to 3 and the closer 4 to 6, so the new node covers 3 - 2 = 1 to 4
    // + 2 = 6.
    const TMarkdownSegment openerSegment = opener->Node->GetSegment();
    const TMarkdownSegment closerSegment = closer->Node->GetSegment();
    if (openerSegment.StartOffset > 0 && closerSegment.StartOffset > 0)
        node->SetSegment(TMarkdownSegment::Create(openerSegment.EndOffset - used, closerSegment.StartOffset + used));
    MoveChildrenInto(opener->ChainNode, closer->ChainNode, *node);

    // The new node goes right after the opener's text.
    ++FWork.NodesCreated;
    // The nodes in between are gone by now, so the opener's Next is the closer's entry and the new
    // node ends up between the two.
    TInlineChainNode* inserted = &FChainPool.Push({node, opener->ChainNode, opener->ChainNode->Next});
    opener->ChainNode->Next = inserted;
    if (inserted->Next)
        inserted->Next->Prev = inserted;
    else
        FLastInline = inserted;

    opener->Count -= used;
    closer->Count -= used;
    if (openerSegment.StartOffset > 0)
        opener->Node->SetSegment(TMarkdownSegment::Create(openerSegment.StartOffset, openerSegment.EndOffset - used));
    if (closerSegment.StartOffset > 0)
        closer->Node->SetSegment(TMarkdownSegment::Create(closerSegment.StartOffset + used, closerSegment.EndOffset));

    // These runs now lie inside the new node. Left in the list, they could pair with a run outside
    // it and the nodes would overlap.
    for (TInlineDelimiter* between = opener->Next; between && between != closer;) {
        TInlineDelimiter* next = between->Next;
        RemoveDelimiter(between);
        between = next;
    }
    // A used-up run has no text left to show. Its entry in the pool still holds the node after
    // Unlink, so RemoveDelimiter can still reach the text.
    if (opener->Count == 0) {
        Unlink(opener->ChainNode);
        RemoveDelimiter(opener);
    }
    if (closer->Count == 0) {
        TInlineDelimiter* next = closer->Next;
        Unlink(closer->ChainNode);
        RemoveDelimiter(closer);
        return next;
    }
    return closer;
}

// --- Links and images ---

void TInlineParser::ParseOpenBracket(bool image) {
    // An image needs "[" right after "!". A lone "!" is text, and only that character is consumed.
    if (image && (FIndex >= FContent.size() || FContent.at(FIndex) != u'[')) {
        AddTextChar(u'!', FIndex, FIndex + 1);
        ++FIndex;
        return;
    }
    const int width = image ? 2 : 1;
    FlushText();
    auto text = MakeNode<TMarkdownTextNode>(K::Text, image ? QStringLiteral("![") : QStringLiteral("["));
    SetSegment(*text, FIndex, FIndex + width);
    TInlineChainNode* chainNode = Append(std::move(text));
    // Tells the bracket around this one that it contains another, which rules out using its
    // content as a reference label.
    if (!FBrackets.empty())
        FBrackets.back().BracketAfter = true;
    // FLastDelimiter is the bottom for this bracket: only delimiters added after it are paired
    // when the bracket closes. It is null when no delimiter came before.
    FBrackets.push_back({chainNode, FIndex + width, FLastDelimiter, image, true, false});
    FIndex += width;
}

// Decides whether the innermost open bracket becomes a link or an image: first by "(destination
// title)", then by a reference label. If neither fits, "]" is text and the opening bracket stays
// the text node it already is.
void TInlineParser::ParseCloseBracket() {
    const int closeIndex = FIndex;
    ++FIndex;
    // The text inside the brackets has to be in the chain before it can be moved into the link.
    FlushText();
    if (FBrackets.empty()) {
        AddTextChar(u']', closeIndex, closeIndex + 1);
        return;
    }
    // A copy, since the entry is still needed after it has been taken off the list.
    const TInlineBracket bracket = FBrackets.back();
    // A link was completed inside this bracket, so it can't become a link itself. It is still
    // taken off so that the next "]" meets the bracket outside it.
    if (!bracket.Active) {
        FBrackets.pop_back();
        AddTextChar(u']', closeIndex, closeIndex + 1);
        return;
    }

    bool found = false;
    QString destination;
    QString title;
    if (FIndex <= FContent.size() && FContent.at(FIndex - 1) == u'(') {
        FLinkScanner.Reset(FContent, FIndex + 1);
        FLinkScanner.SkipSpacesWithOneNewline();
        QString rawDestination;
        if (FLinkScanner.TryParseDestination(rawDestination)) {
            const int afterDestination = FLinkScanner.Position();
            FLinkScanner.SkipSpacesWithOneNewline();
            QString rawTitle;
            // A title needs a gap after the destination, so it is tried only when the scanner has
            // moved. If it fails, the check for ")" below decides, and the reference forms get
            // their turn.
            if (FLinkScanner.Position() != afterDestination && !FLinkScanner.TryParseTitle(rawTitle))
                rawTitle.clear();
            FLinkScanner.SkipSpacesWithOneNewline();
            if (FLinkScanner.PeekChar() == u')') {
                found = true;
                destination = TMarkdownUnescape::NormalizeUri(TMarkdownUnescape::Unescape(rawDestination));
                title = TMarkdownUnescape::Unescape(rawTitle);
                FIndex = FLinkScanner.Position() + 1;
            }
        }
    }
    if (!found) {
        FLinkScanner.Reset(FContent, FIndex);
        QString label;
        bool haveLabel = false;
        int afterLabel = FIndex;
        QString labelContent;
        int consumed = 0;
        if (FLinkScanner.PeekChar() == u'[' && FLinkScanner.TryParseLabel(labelContent, consumed)) {
            afterLabel = FLinkScanner.Position();
            // "[]" consumes just 2 characters and names no label, so the bracket's own content is
            // used below while afterLabel still skips the pair. In "[foo][]" the label is the 3
            // characters from position 2 and parsing goes on at 8.
            if (consumed > 2) {
                label = labelContent;
                haveLabel = true;
            }
        }
        if (!haveLabel && !bracket.BracketAfter &&
            TLinkSyntaxScanner::FitsLabelLength(
                QStringView(FContent).mid(bracket.ContentStart - 1, closeIndex - bracket.ContentStart))) {
            label = SharedSlice(FContent, bracket.ContentStart - 1, closeIndex - bracket.ContentStart);
            haveLabel = true;
        }
        TLinkReference reference;
        // A label that was written out but isn't defined ends the attempt: haveLabel is set, so
        // the bracket's own content is not tried in its place.
        if (haveLabel && FReferenceMap->TryGet(label, reference)) {
            found = true;
            destination = reference.Destination;
            title = reference.Title;
            FIndex = afterLabel;
        }
    }
    if (!found) {
        FIndex = closeIndex + 1;
        FBrackets.pop_back();
        AddTextChar(u']', closeIndex, closeIndex + 1);
        return;
    }

    // Has to come before the move below. Delimiters inside the brackets are paired among
    // themselves and leave the list, so none of them can pair across the edge of the link.
    ProcessEmphasis(bracket.DelimiterBottom);
    auto link = MakeNode<TMarkdownLinkNode>(bracket.IsImage ? K::Image : K::Link, destination, title);
    // ContentStart is behind the opener, so its width of 1 or 2 is taken off again to include it
    // in the segment.
    const int openerStart = bracket.ContentStart - (bracket.IsImage ? 2 : 1);
    SetSegment(*link, openerStart, FIndex);
    MoveChildrenInto(bracket.ChainNode, nullptr, *link);
    if (!bracket.IsImage && FExtendedAutolinks.size() > 0)
        UnwrapExtendedAutolinks(*link);
    // The opener's text node has served its purpose; the link takes its place at the end of the
    // chain.
    Unlink(bracket.ChainNode);
    Append(std::move(link));
    FBrackets.pop_back();
    // Links may not contain links, so in "[a [b](u)](v)" the outer bracket is switched off here
    // and its "]" becomes text. Image openers stay active, as an image may hold a link.
    if (!bracket.IsImage)
        // Below an inactive link bracket every link bracket is inactive already.
        for (auto it = FBrackets.rbegin(); it != FBrackets.rend(); ++it) {
            if (it->IsImage)
                continue;
            if (!it->Active)
                break;
            it->Active = false;
        }
}

// --- Extension constructs ---

bool IsLetterOrDigit(char32_t cp) {
    // The letter categories are consecutive in Qt's enumeration. Of the numbers only decimal
    // digits count, so a Roman numeral sign does not.
    const QChar::Category category = QChar::category(cp);
    return (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other) ||
           category == QChar::Number_DecimalDigit;
}

bool IsAutolinkSpace(QChar c) {
    // The range 9 to 13 is tab, line feed, vertical tab, form feed and carriage return.
    return (c.unicode() >= 9 && c.unicode() <= 13) || c == u' ';
}

bool IsAutolinkTrailingPunctuation(QChar c) {
    static const QString trailing = QStringLiteral("!\"'*,.:?_~");
    return trailing.contains(c);
}

// The code point that ends right before the 1-based index, with a surrogate pair joined into one.
// Before the start it gives a line ending, so that the edge of the content acts as whitespace.
char32_t TInlineParser::CodePointBefore(int index) const {
    if (index <= 1)
        return u'\n';
    const QChar unit = FContent.at(index - 2);
    if (unit.isLowSurrogate() && index > 2 && FContent.at(index - 3).isHighSurrogate())
        return QChar::surrogateToUcs4(FContent.at(index - 3), unit);
    return unit.unicode();
}

// The counterpart for the code point that starts at index; past the end it gives a line ending as
// well.
char32_t TInlineParser::CodePointAt(int index) const {
    if (index < 1 || index > FContent.size())
        return u'\n';
    const QChar unit = FContent.at(index - 1);
    if (unit.isHighSurrogate() && index < FContent.size() && FContent.at(index).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, FContent.at(index));
    return unit.unicode();
}

// Unlike the core kinds these may refuse. They then leave the position, the pending text and the
// chain as they were, so that the next parser for the character can try.
bool TInlineParser::ParseExtension(TGfmInlineKind kind) {
    switch (kind) {
    case TGfmInlineKind::TaskListMarker:
        return ParseTaskListMarker();
    case TGfmInlineKind::WwwAutolink:
        return ParseWwwAutolink();
    case TGfmInlineKind::UrlAutolink:
        return ParseUrlAutolink();
    case TGfmInlineKind::EmailAutolink:
        return ParseEmailAutolink();
    }
    throw EMarkdownError(FormatText("Unhandled inline kind: %d", {static_cast<int64_t>(kind)}));
}

bool TInlineParser::ParseTaskListMarker() {
    // A marker counts only at the very start of the content and with a character behind "]", so
    // "[x]" on its own is not one.
    if (!FTaskListCandidate || FIndex != 1 || FContent.size() <= 3)
        return false;
    const QChar mark = FContent.at(1);
    const QChar after = FContent.at(3);
    if (FContent.at(0) != u'[' || FContent.at(2) != u']' || (mark != u' ' && mark != u'x' && mark != u'X') ||
        !IsSpaceOrTab(after))
        return false;
    FlushText();
    auto marker = MakeNode<TMarkdownCustomInlineNode>(TaskMarkerNodeName(mark != u' '));
    SetSegment(*marker, 1, 4);
    Append(std::move(marker));
    // The space after "]" is not consumed and stays as text.
    FIndex = 4;
    return true;
}

bool TInlineParser::IsAutolinkBoundary() const {
    return FIndex == 1 || IsAutolinkBoundaryChar(FContent.at(FIndex - 2));
}

// Returns the position after the domain that starts at start, or 0 when there is no valid one. It
// needs a dot, and the last two parts may not contain "_": "a_b.c.com" is accepted, "a.b_c.com" is
// not.
int TInlineParser::ScanAutolinkDomain(int start) const {
    const int length = static_cast<int>(FContent.size());
    int end = start;
    while (end <= length) {
        const QChar c = FContent.at(end - 1);
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.'))
            break;
        ++end;
    }
    const QString domain = FContent.mid(start - 1, end - start);
    if (domain.isEmpty() || !domain.contains(u'.'))
        return 0;
    const QStringList parts = domain.split(u'.');
    for (qsizetype i = std::max<qsizetype>(0, parts.size() - 2); i < parts.size(); ++i)
        if (parts.at(i).contains(u'_'))
            return 0;
    return end;
}

// Extends a link from its domain's end to the next blank or "<", then drops trailing punctuation.
int TInlineParser::AutolinkEnd(int start, int domainEnd) const {
    const int length = static_cast<int>(FContent.size());
    int end = domainEnd;
    // Inside an open bracket the link text ends at "]"; the autolink must not swallow the link after it.
    const bool inBracket = !FBrackets.empty();
    while (end <= length && !IsAutolinkSpace(FContent.at(end - 1)) && FContent.at(end - 1) != u'<' &&
           !(inBracket && FContent.at(end - 1) == u']'))
        ++end;
    // Trimming works on the whole candidate and may go back before domainEnd, so the callers check
    // what is left.
    return start + static_cast<int>(TrimAutolinkEnd(QStringView(FContent).mid(start - 1, end - start)));
}

// Returns how much of candidate remains once punctuation that belongs to the sentence is taken
// off. The parentheses are counted once and the count is adjusted as they are dropped, so the text
// isn't counted again for each one.
qsizetype TrimAutolinkEnd(QStringView candidate) {
    qsizetype end = candidate.size();
    qsizetype opening = candidate.count(u'(');
    qsizetype closing = candidate.count(u')');
    while (end > 0) {
        const QChar last = candidate.at(end - 1);
        if (IsAutolinkTrailingPunctuation(last)) {
            --end;
        } else if (last == u')') {
            if (closing <= opening)
                break;
            --closing;
            --end;
        } else if (last == u';') {
            // A tail that looks like an entity, such as "&amp;", goes as a whole. Without at least
            // one letter after "&" only the ";" is dropped.
            qsizetype i = end - 2;
            while (i >= 0 && IsAsciiLetter(candidate.at(i)))
                --i;
            if (i >= 0 && i < end - 2 && candidate.at(i) == u'&') {
                end = i;
            } else {
                --end;
            }
        } else {
            break;
        }
    }
    return end;
}

void TInlineParser::AppendExtendedAutolink(int start, int end, const QString& destination) {
    FlushText();
    auto link = MakeNode<TMarkdownLinkNode>(K::Autolink, destination, QString());
    SetSegment(*link, start, end);
    auto child = MakeTextNode(K::Text, FContent, start - 1, end - start);
    SetSegment(*child, start, end);
    link->AddChild(std::move(child));
    // The node is remembered by its address, so that ParseCloseBracket can turn it back into text
    // if it ends up inside a link.
    FExtendedAutolinks.insert(link.get());
    Append(std::move(link));
    FIndex = end;
}

bool TInlineParser::ParseWwwAutolink() {
    if (!IsAutolinkBoundary() || !StartsWithText(QStringView(FContent).mid(FIndex - 1), u"www."))
        return false;
    const int domainEnd = ScanAutolinkDomain(FIndex);
    if (domainEnd == 0)
        return false;
    const int end = AutolinkEnd(FIndex, domainEnd);
    if (end - FIndex <= 4)
        return false;
    AppendExtendedAutolink(
        FIndex, end,
        TMarkdownUnescape::NormalizeUri(QStringLiteral("http://") + FContent.mid(FIndex - 1, end - FIndex)));
    return true;
}

bool TInlineParser::ParseUrlAutolink() {
    if (!IsAutolinkBoundary())
        return false;
    const QStringView rest = QStringView(FContent).mid(FIndex - 1);
    int schemeLength = 0;
    for (const std::u16string_view scheme : {u"http://", u"https://", u"ftp://"}) {
        if (StartsWithText(rest, scheme)) {
            schemeLength = static_cast<int>(scheme.size());
            break;
        }
    }
    if (schemeLength == 0)
        return false;
    const int domainEnd = ScanAutolinkDomain(FIndex + schemeLength);
    if (domainEnd == 0)
        return false;
    const int end = AutolinkEnd(FIndex, domainEnd);
    if (end <= FIndex + schemeLength)
        return false;
    AppendExtendedAutolink(FIndex, end, TMarkdownUnescape::NormalizeUri(FContent.mid(FIndex - 1, end - FIndex)));
    return true;
}

// The position is at the character between the two halves of an address. The part before it has
// already been taken as text, so it is found by looking back in the content and then taken back
// out of that text.
bool TInlineParser::ParseEmailAutolink() {
    auto isLocal = [](QChar c) { return IsAsciiAlphanumeric(c) || c == u'+' || c == u'-' || c == u'.' || c == u'_'; };
    int localStart = FIndex;
    while (localStart > 1 && isLocal(FContent.at(localStart - 2)))
        --localStart;
    const int localLength = FIndex - localStart;
    if (localLength == 0)
        return false;
    const int length = static_cast<int>(FContent.size());
    int end = FIndex + 1;
    bool period = false;
    while (end <= length) {
        const QChar c = FContent.at(end - 1);
        if (c.isLetterOrNumber() || c == u'-' || c == u'_') {
            ++end;
        } else if (c == u'.' && end < length && FContent.at(end).isLetterOrNumber()) {
            period = true;
            ++end;
        } else {
            break;
        }
    }
    if (!period || end == FIndex + 1)
        return false;
    const QChar last = FContent.at(end - 2);
    if (last == u'-' || last == u'_')
        return false;
    // Comes last because it is the first step that changes anything; every refusal above leaves
    // the text as it was.
    if (!RetractText(localLength))
        return false;
    const QString address = FContent.mid(localStart - 1, end - localStart);
    // Set back so that the position agrees with the shortened text; the call below moves it to the
    // end of the address.
    FIndex = localStart;
    AppendExtendedAutolink(localStart, end, TMarkdownUnescape::NormalizeUri(QStringLiteral("mailto:") + address));
    return true;
}

// Takes back the last count characters of literal text before the position: from the pending buffer, then
// from trailing Text nodes of the chain. Fails, changing nothing, when they are not all plain text.
bool TInlineParser::RetractText(int count) {
    const QStringView wanted = QStringView(FContent).mid(FIndex - 1 - count, count);
    int remaining = count;
    const QStringView pending = PendingText();
    if (!pending.isEmpty()) {
        if (FTextEnd != FIndex)
            return false;
        const int take = std::min<int>(remaining, static_cast<int>(pending.size()));
        if (pending.right(take) != wanted.right(take))
            return false;
        // More is needed from the nodes before, but the pending text is not as long as its range
        // in the content, as happens after an escape or a decoded reference. Characters and
        // positions then no longer line up.
        if (take < remaining && FTextEnd - FTextStart != pending.size())
            return false;
        remaining -= take;
    }
    std::vector<TInlineChainNode*> nodes;
    for (TInlineChainNode* node = FLastInline; remaining > 0; node = node->Prev) {
        if (!node || node->Value->GetKind() != K::Text)
            return false;
        const QStringView literal = static_cast<TMarkdownTextNode*>(AsAstNode(node->Value))->LiteralView();
        const int take = std::min<int>(remaining, static_cast<int>(literal.size()));
        if (literal.right(take) != wanted.mid(remaining - take, take))
            return false;
        remaining -= take;
        nodes.push_back(node);
    }
    // Checked: now take the characters back.
    remaining = count;
    if (!pending.isEmpty()) {
        const int take = std::min<int>(remaining, static_cast<int>(pending.size()));
        ChopPendingText(take);
        remaining -= take;
    }
    for (TInlineChainNode* node : nodes) {
        auto* text = static_cast<TMarkdownTextNode*>(AsAstNode(node->Value));
        const int take = std::min<int>(remaining, static_cast<int>(text->LiteralView().size()));
        remaining -= take;
        // A delimiter run's node takes its delimiter along; it is among the last few delimiters, since
        // every node after it is being taken back too.
        size_t steps = 0;
        for (TInlineDelimiter* d = FLastDelimiter; d && steps <= nodes.size(); d = d->Prev, ++steps)
            if (d->Node == text) {
                RemoveDelimiter(d);
                break;
            }
        // A node that is used up leaves the chain. One used in part, such as "hi a" when only "a"
        // belongs to the address, keeps its beginning, and its segment ends earlier by the same
        // number.
        if (take == text->LiteralView().size()) {
            Unlink(node);
        } else {
            text->SetLiteral(text->LiteralView().chopped(take).toString());
            const TMarkdownSegment segment = text->GetSegment();
            if (segment.StartOffset > 0)
                text->SetSegment(TMarkdownSegment::Create(segment.StartOffset, segment.EndOffset - take));
        }
    }
    return true;
}

// Outside an extended autolink's own parser: links may not contain links, so an extended autolink that
// ends up inside link text becomes plain text again.
void TInlineParser::UnwrapExtendedAutolinks(TMarkdownAstNode& link) {
    // Uses a list of its own instead of recursion, so deeply nested content doesn't use up the
    // call stack.
    std::vector<TMarkdownAstNode*> stack{&link};
    while (!stack.empty()) {
        TMarkdownAstNode* node = stack.back();
        stack.pop_back();
        for (int i = 0; i < node->ChildCount(); ++i) {
            const IMarkdownNodePtr& child = node->Children()[static_cast<size_t>(i)];
            // remove both tests and forgets the node, so only links recorded by
            // AppendExtendedAutolink are unwrapped and autolinks in angle brackets stay.
            if (FExtendedAutolinks.remove(child.get())) {
                // The pointer is copied first, since child refers into the list that DeleteChild
                // changes. The text takes the same index, so the loop goes on undisturbed.
                const IMarkdownNodePtr text = child->GetChild(0);
                node->DeleteChild(i);
                node->InsertChild(i, text);
            } else if (TMarkdownAstNode* inner = AsAstNode(child); inner && inner->ChildCount() > 0) {
                stack.push_back(inner);
            }
        }
    }
}

// Handles three forms: "$...$", "$$...$$" and "$`...`$". A refusal leaves the dollar to become
// text.
bool TInlineParser::ParseInlineMath() {
    const int length = static_cast<int>(FContent.size());
    const int dollars = FIndex < length && FContent.at(FIndex) == u'$' ? 2 : 1;
    // A dollar right after a letter or digit doesn't open math, so "US$5" stays text.
    if (IsLetterOrDigit(CodePointBefore(FIndex)))
        return false;
    if (dollars == 1 && FIndex < length && FContent.at(FIndex) == u'`') {
        const int close = FindCloser(BacktickDollarCloser, QStringLiteral("`$"), FIndex + 2);
        // Empty math is refused as well. For "$`a`$" at 1 the text starts at 3, close is 4 and the
        // end is 6.
        if (close == 0 || close == FIndex + 2)
            return false;
        AppendMath(FIndex + 2, close, close + 2, false);
        return true;
    }
    const int textStart = FIndex + dollars;
    if (textStart > length || IsUnicodeWhitespace(CodePointAt(textStart)))
        return false;
    const int close = FindMathCloser(textStart, dollars);
    if (close == 0)
        return false;
    AppendMath(textStart, close, close + dollars, dollars == 2);
    return true;
}

// textStart and textEnd bound the formula, while the segment runs from the opening dollar, where
// FIndex still stands, to end. The segment therefore has to be set before FIndex moves.
void TInlineParser::AppendMath(int textStart, int textEnd, int end, bool display) {
    FlushText();
    auto math = MakeNode<TMarkdownMathNode>(SharedSlice(FContent, textStart - 1, textEnd - textStart), display);
    SetSegment(*math, FIndex, end);
    Append(std::move(math));
    FIndex = end;
}

// The start of the closing delimiter of a math span whose text starts at textStart, or 0. A scan visits
// the same runs from every opener inside it, so its outcome is kept for the openers that follow.
int TInlineParser::FindMathCloser(int textStart, int dollars) {
    TMathScan& memo = FMathScans[dollars - 1];
    const int opener = textStart - dollars;
    // Reused when the earlier scan stepped over the run holding this opener and went on right after it:
    // from there both scans see the same characters.
    if (memo.Valid && opener >= memo.From && opener < memo.Stop && (memo.Close == 0 || memo.Close > textStart)) {
        // Finds the last run that starts at or before the opener. In "$a $b" the scan from the
        // first dollar passes the run 4 to 5 and finds no closer; the dollar at 4 has its text at
        // 5, right where that run ends, so the answer 0 is reused.
        auto run = std::upper_bound(memo.Runs.begin(), memo.Runs.end(), std::make_pair(opener, INT_MAX));
        if (run != memo.Runs.begin() && (run - 1)->first <= opener && (run - 1)->second == textStart)
            return memo.Close;
    }
    memo = {};
    memo.Valid = true;
    memo.From = textStart;
    const int length = static_cast<int>(FContent.size());
    int i = textStart;
    while (i <= length) {
        const QChar c = FContent.at(i - 1);
        // A backtick ends the search for both forms, a line ending only for the single dollar, so
        // "$$" math may span lines.
        if (c == u'`' || (dollars == 1 && c == u'\n'))
            break;
        if (c == u'\\') {
            // Skips the escaped character too, which can carry i past the end; Stop is limited for
            // that reason below.
            i += 2;
            continue;
        }
        if (c != u'$') {
            ++i;
            continue;
        }
        const int runStart = i;
        while (i <= length && FContent.at(i - 1) == u'$')
            ++i;
        memo.Runs.emplace_back(runStart, i);
        if (i - runStart < dollars)
            continue;
        // The closer is the last part of the run, and dollars before it belong to the text: "$a$$"
        // gives the text "a$".
        const int closeStart = i - dollars;
        // The text must not be empty or end in whitespace, and no letter or digit may follow, so
        // the second dollar in "$5$6" doesn't close.
        if (closeStart > textStart && !IsUnicodeWhitespace(CodePointBefore(closeStart)) &&
            !IsLetterOrDigit(CodePointAt(i))) {
            memo.Close = closeStart;
            break;
        }
    }
    memo.Stop = std::min(i, length + 1);
    FWork.CharactersScanned += memo.Stop - textStart;
    return memo.Close;
}

// --- Registered parsers ---

namespace {

// Gives null for any other type of context, a derived one included; the built-in parsers then
// report that nothing matched.
TInlineParser* EngineOf(IMarkdownInlineParserContext& context) {
    // An exact type check: the context is almost always our own, and this runs for every trigger.
    auto* own =
        typeid(context) == typeid(TInlineParserContext) ? static_cast<TInlineParserContext*>(&context) : nullptr;
    return own ? &own->Parser() : nullptr;
}

} // namespace

// RunTrigger goes straight to ParseCore for ASCII triggers of exactly this type. This way in
// serves non-ASCII triggers, derived classes that don't override it, and direct calls.
bool TCommonMarkInlineParser::TryParse(IMarkdownInlineParserContext& context) {
    // Checked before the context, so an invalid kind throws with any context. A kind placed after
    // LinkCloser would be refused here even if ParseCore handled it.
    if (static_cast<int>(FKind) > static_cast<int>(TCommonMarkInlineKind::LinkCloser))
        throw EMarkdownError(FormatText("Unhandled inline kind: %d", {static_cast<int64_t>(FKind)}));
    TInlineParser* engine = EngineOf(context);
    return engine && engine->ParseCore(FKind);
}

QString TGfmInlineParser::GetName() const {
    switch (FKind) {
    case TGfmInlineKind::TaskListMarker:
        return QStringLiteral("tasklistmarker");
    case TGfmInlineKind::WwwAutolink:
        return QStringLiteral("wwwautolink");
    case TGfmInlineKind::UrlAutolink:
        return QStringLiteral("urlautolink");
    case TGfmInlineKind::EmailAutolink:
        return QStringLiteral("emailautolink");
    }
    throw EMarkdownError(FormatText("Unhandled inline kind: %d", {static_cast<int64_t>(FKind)}));
}

bool TGfmInlineParser::TryParse(IMarkdownInlineParserContext& context) {
    TInlineParser* engine = EngineOf(context);
    // False comes from a foreign context as well as from a construct that doesn't match; the
    // caller can't tell the two apart.
    return engine && engine->ParseExtension(FKind);
}

bool TMathInlineParser::TryParse(IMarkdownInlineParserContext& context) {
    TInlineParser* engine = EngineOf(context);
    return engine && engine->ParseInlineMath();
}

} // namespace Lumora
