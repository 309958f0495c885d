#pragma once

#include "lumora/core/ast/ast.h"
#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/char_search.h"
#include "lumora/core/parser/link_syntax.h"
#include "lumora/core/parser/source_map.h"
#include "lumora/core/plugins/extensions_interfaces.h"
#include "lumora/core/plugins/pipeline_configuration.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Lumora {

// Unicode punctuation (with symbols) as delimiter runs see it, for the writer too; their white space is
// IsCommonMarkWhitespace (lumora/core/base/char_classes.h).
bool IsUnicodePunctuation(char32_t cp);

// A letter or decimal digit of any script: what the dollars of inline math may not touch on the outside.
bool IsLetterOrDigit(char32_t cp);

// An extended autolink runs up to ASCII white space (or "<"), then drops the punctuation here from its end,
// an unmatched ")" and a named character reference.
bool IsAutolinkSpace(QChar c);
bool IsAutolinkTrailingPunctuation(QChar c);
// The length of an extended autolink that runs over candidate up to its end, the trailing punctuation dropped.
qsizetype TrimAutolinkEnd(QStringView candidate);

// Whether a run of the delimiter c between the code points before and after it can open and close emphasis
// (the flanking rules; "_" may not open or close inside a word).
struct TDelimiterRunSides {
    bool CanOpen = false;
    bool CanClose = false;
};
inline TDelimiterRunSides DelimiterRunSides(QChar c, char32_t before, char32_t after) {
    const bool beforeSpace = IsCommonMarkWhitespace(before);
    const bool afterSpace = IsCommonMarkWhitespace(after);
    const bool beforePunct = IsUnicodePunctuation(before);
    const bool afterPunct = IsUnicodePunctuation(after);
    const bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
    const bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
    if (c == u'_')
        return {left && (!right || beforePunct), right && (!left || afterPunct)};
    return {left, right};
}

// The rule of three: where one of two runs could both open and close, they pair only if the sum of their
// lengths is not a multiple of 3, or both lengths are.
inline bool DelimiterLengthsPair(int opener, int closer) {
    return (opener + closer) % 3 != 0 || (opener % 3 == 0 && closer % 3 == 0);
}

enum class TCommonMarkInlineKind : uint8_t {
    Backslash,
    LineEnding,
    EmphasisRun,
    CodeSpan,
    AngleBracket,
    Entity,
    LinkOpener,
    ImageOpener,
    LinkCloser
};

enum class TGfmInlineKind : uint8_t { TaskListMarker, WwwAutolink, UrlAutolink, EmailAutolink };

class TLinkReferenceMap;
class TInlineParser;

// The context the inline parser hands to inline parsers; the built-in parsers reach the engine through it.
class TInlineParserContext : public IMarkdownInlineParserContext {
public:
    explicit TInlineParserContext(TInlineParser& parser) : FParser(parser) {}
    QString GetContent() const override;
    int GetPosition() const override;
    TInlineParser& Parser() const { return FParser; }

private:
    TInlineParser& FParser;
};

// Elements that keep their place until Clear, in blocks that stay for the next paragraph: every paragraph
// fills its chain and its delimiters again, and a container that frees its memory on each clear would
// allocate it again for each paragraph. Clear lets go of what the elements hold.
template <typename T> class TInlinePool {
public:
    T& Push(T&& value) {
        if (FCursor == FEnd)
            NextBlock();
        T& slot = *FCursor++;
        slot = std::move(value);
        return slot;
    }
    void Clear() {
        for (size_t block = 0; block < FFilled; ++block)
            std::fill_n(FBlocks[block].get(), BlockSize, T{});
        if (FCursor)
            std::fill(FBlocks[FFilled].get(), FCursor, T{});
        FFilled = 0;
        FCursor = FEnd = nullptr;
    }

private:
    static constexpr size_t BlockSize = 64;
    void NextBlock() {
        // The block being filled counts as filled from here on.
        if (FCursor)
            ++FFilled;
        if (FFilled == FBlocks.size())
            FBlocks.push_back(std::make_unique<T[]>(BlockSize));
        FCursor = FBlocks[FFilled].get();
        FEnd = FCursor + BlockSize;
    }

    std::vector<std::unique_ptr<T[]>> FBlocks;
    // The blocks before FFilled are full; FCursor is the next free element of the one after them.
    size_t FFilled = 0;
    T* FCursor = nullptr;
    T* FEnd = nullptr;
};

// One produced inline node in the doubly linked chain of a parse.
struct TInlineChainNode {
    IMarkdownNodePtr Value;
    TInlineChainNode* Prev = nullptr;
    TInlineChainNode* Next = nullptr;
};

struct TInlineDelimiter {
    TMarkdownTextNode* Node = nullptr;
    TInlineChainNode* ChainNode = nullptr;
    QChar DelimiterChar;
    int Count = 0;
    int OriginalCount = 0;
    bool CanOpen = false;
    bool CanClose = false;
    IMarkdownDelimiterProcessor* Processor = nullptr;
    TInlineDelimiter* Prev = nullptr;
    TInlineDelimiter* Next = nullptr;
};

struct TInlineBracket {
    TInlineChainNode* ChainNode = nullptr;
    int ContentStart = 0;
    TInlineDelimiter* DelimiterBottom = nullptr;
    bool IsImage = false;
    bool Active = true;
    bool BracketAfter = false;
};

// Parses the inline content of one paragraph, heading or table cell into inline nodes under its node.
class TInlineParser {
public:
    explicit TInlineParser(const TMarkdownPipelineConfiguration& configuration);
    TInlineParser(const TInlineParser&) = delete;
    TInlineParser& operator=(const TInlineParser&) = delete;

    // Appends the inline nodes of content to parent. Without a source map no node gets a segment.
    void ParseInto(TMarkdownAstNode& parent, const QString& content, TLinkReferenceMap& referenceMap,
                   const TMarkdownContentSourceMap* sourceMap);

    bool TaskListCandidate() const { return FTaskListCandidate; }
    void SetTaskListCandidate(bool value) { FTaskListCandidate = value; }

    const QString& Content() const { return FContent; }
    int Position() const { return FIndex; }

    // The built-in constructs behind the registered parsers; each consumes at least one character.
    bool ParseCore(TCommonMarkInlineKind kind);
    // The extension constructs; false when the construct is not at the position.
    bool ParseExtension(TGfmInlineKind kind);
    bool ParseInlineMath();

    // Work counters of the last parse, for tests that check that hostile input stays linear.
    struct TWorkCounters {
        int64_t CharactersScanned = 0;
        int64_t NodesCreated = 0;
    };
    const TWorkCounters& Work() const { return FWork; }

private:
    // How the scan of plain text treats an ASCII character.
    enum TCharClass : uint8_t {
        PlainChar,
        SpecialChar,
        // Triggers only the extended autolinks that begin after a boundary (IsAutolinkBoundary).
        SpecialAfterBoundary
    };
    // A parser of an ASCII trigger; the built-in ones are run without a virtual call.
    struct TTrigger {
        enum TBuiltIn : uint8_t { External, Core, Extension, Math };
        IMarkdownInlineParser* Parser = nullptr;
        TBuiltIn BuiltIn = External;
        uint8_t Kind = 0;
    };
    bool TryInlineParsers(QChar c);
    bool RunTrigger(const TTrigger& trigger);
    bool IsSpecial(QChar c) const {
        if (c.unicode() < 128)
            return FAsciiClass[c.unicode()] != PlainChar;
        return FNonAsciiSpecial && IsSpecialSlow(c);
    }
    bool IsSpecialSlow(QChar c) const;
    static bool IsAutolinkBoundaryChar(QChar before) {
        return before == u'\t' || before == u'\n' || before == u'\r' || before == u' ' || before == u'(' ||
               before == u'*' || before == u'_' || before == u'~';
    }
    void AddText(QStringView text, int start, int end);
    void AddTextChar(QChar c, int start, int end);
    // The text collected since the last node: a range of the content, or the buffer once joined with
    // text from elsewhere (escapes, entities).
    inline QStringView PendingText() const;
    inline bool PendingTextEmpty() const;
    void ChopPendingText(int count);
    void FlushText();
    // Empties the buffer of joined text and keeps its room for the next paragraph; most text is never
    // joined, so the buffer is mostly empty already.
    void EmptyTextBuffer() {
        if (!FTextBuffer.isEmpty())
            FTextBuffer.resize(0);
    }
    inline TInlineChainNode* Append(IMarkdownNodePtr node);
    void Unlink(TInlineChainNode* chainNode);
    inline void SetSegment(TMarkdownAstNode& node, int start, int end) const;
    int MapOffset(int contentIndex) const;

    void ParseBackslash();
    void ParseLineEnding();
    void ParseCodeSpan();
    void ParseAngleBracket();
    bool TryRawHtmlAt(int& length);
    void ParseEntity();
    void ParseOpenBracket(bool image);
    void ParseCloseBracket();
    void PushDelimiterRun(IMarkdownDelimiterProcessor* processor, int minimumLength);
    int ScanDelimiterRun(QChar c, bool& canOpen, bool& canClose) const;

    void ProcessEmphasis(TInlineDelimiter* stackBottom);
    TInlineDelimiter* Wrap(TInlineDelimiter* opener, TInlineDelimiter* closer);
    void RemoveDelimiter(TInlineDelimiter* delimiter);
    void MoveChildrenInto(TInlineChainNode* after, TInlineChainNode* before, TMarkdownAstNode& target);

    char32_t CodePointBefore(int index) const;
    char32_t CodePointAt(int index) const;
    bool ParseTaskListMarker();
    bool IsAutolinkBoundary() const;
    int ScanAutolinkDomain(int start) const;
    int AutolinkEnd(int start, int domainEnd) const;
    void AppendExtendedAutolink(int start, int end, const QString& destination);
    bool ParseWwwAutolink();
    bool ParseUrlAutolink();
    bool ParseEmailAutolink();
    bool RetractText(int count);
    void UnwrapExtendedAutolinks(TMarkdownAstNode& link);
    void AppendMath(int textStart, int textEnd, int end, bool display);
    int FindMathCloser(int textStart, int dollars);

    // The position of the first run of exactly n backticks starting at or after index, or 0.
    int FindBacktickRun(int index, int length);
    // The 1-based position of the next occurrence of a closer at or after from, or 0; memoised per closer.
    int FindCloser(int closerId, const QString& closer, int from);

    const TMarkdownPipelineConfiguration& FConfiguration;
    TInlineParserContext FContext;
    QHash<QChar, std::vector<IMarkdownInlineParserPtr>> FTriggerMap;
    std::array<TCharClass, 128> FAsciiClass{};
    // The same, for the scan of plain text.
    TAsciiRunStops FRunStops;
    // The parsers of each ASCII trigger, borrowed from the configuration, and its delimiter processor.
    std::array<std::vector<TTrigger>, 128> FAsciiTriggers;
    std::array<IMarkdownDelimiterProcessor*, 128> FAsciiProcessors{};
    bool FNonAsciiSpecial = false;
    TMarkdownAstNode* FParent = nullptr;
    QString FContent;
    int FIndex = 1;
    QString FTextBuffer;
    bool FPendingIsSlice = false;
    int FTextStart = 0;
    int FTextEnd = 0;
    TInlinePool<TInlineChainNode> FChainPool;
    TInlineChainNode* FFirstInline = nullptr;
    TInlineChainNode* FLastInline = nullptr;
    TInlinePool<TInlineDelimiter> FDelimiterPool;
    TInlineDelimiter* FFirstDelimiter = nullptr;
    TInlineDelimiter* FLastDelimiter = nullptr;
    QHash<int, TInlineDelimiter*> FOpenersBottom;
    std::vector<TInlineBracket> FBrackets;
    TLinkReferenceMap* FReferenceMap = nullptr;
    const TMarkdownContentSourceMap* FSourceMap = nullptr;
    // The line of the source map the last position was found on.
    mutable size_t FSourceLine = 0;
    TLinkSyntaxScanner FLinkScanner;
    bool FTaskListCandidate = false;

    // Backtick runs of the content by length (start positions in order), built on the first code span.
    bool FBacktickRunsBuilt = false;
    // Indexed by run length.
    std::vector<std::vector<int>> FBacktickRuns;
    // Memo of closer searches: searched from, found at (0: none).
    struct TCloserMemo {
        int From = 0;
        int At = -1;
    };
    std::array<TCloserMemo, 5> FCloserMemo{};
    // The last math scan per delimiter length: where it started and stopped, the closer it found (0: none)
    // and the dollar runs it stepped over (start, end).
    struct TMathScan {
        bool Valid = false;
        int From = 0;
        int Stop = 0;
        int Close = 0;
        std::vector<std::pair<int, int>> Runs;
    };
    std::array<TMathScan, 2> FMathScans;
    // Extended autolinks made in this parse, so that link text can turn them back into text.
    QSet<const IMarkdownNode*> FExtendedAutolinks;
    TWorkCounters FWork;
};

class TCommonMarkInlineParser : public IMarkdownInlineParser {
public:
    TCommonMarkInlineParser(const QString& name, TCommonMarkInlineKind kind) : FName(name), FKind(kind) {}
    QString GetName() const override { return FName; }
    bool TryParse(IMarkdownInlineParserContext& context) override;
    TCommonMarkInlineKind Kind() const { return FKind; }

private:
    QString FName;
    TCommonMarkInlineKind FKind;
};

class TGfmInlineParser : public IMarkdownInlineParser {
public:
    explicit TGfmInlineParser(TGfmInlineKind kind) : FKind(kind) {}
    QString GetName() const override;
    bool TryParse(IMarkdownInlineParserContext& context) override;
    TGfmInlineKind Kind() const { return FKind; }

private:
    TGfmInlineKind FKind;
};

class TMathInlineParser : public IMarkdownInlineParser {
public:
    QString GetName() const override { return QStringLiteral("math"); }
    bool TryParse(IMarkdownInlineParserContext& context) override;
};

} // namespace Lumora
