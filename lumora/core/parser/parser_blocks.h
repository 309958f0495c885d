#pragma once

#include "lumora/core/ast/ast.h"
#include "lumora/core/parser/html_blocks.h"
#include "lumora/core/parser/line_reader.h"
#include "lumora/core/parser/line_scanner.h"
#include "lumora/core/parser/parser_inlines.h"
#include "lumora/core/parser/references.h"
#include "lumora/core/parser/staging_block.h"
#include "lumora/core/plugins/extensions_interfaces.h"
#include "lumora/core/plugins/pipeline_configuration.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace Lumora {

enum class TCommonMarkBlockKind : uint8_t {
    BlockQuote,
    AtxHeading,
    FencedCode,
    HtmlBlock,
    SetextHeading,
    ThematicBreak,
    ListItem,
    IndentedCode
};

class TBlockParser;

// The cells of a table row: outer pipes dropped, "\\|" kept as a pipe inside its cell, cells trimmed.
QStringList SplitTableRow(const QString& row);

// The context the block parser hands to block parsers; the built-in starters reach the engine through it.
class TBlockParserContext : public IMarkdownBlockParserContext {
public:
    explicit TBlockParserContext(TBlockParser& parser) : FParser(parser) {}
    QString GetLineText() const override;
    int GetIndent() const override;
    bool GetIsBlankLine() const override;
    TBlockParser& Parser() const { return FParser; }

private:
    TBlockParser& FParser;
};

// Turns Markdown source into a document tree; made anew for every parse.
class TBlockParser {
public:
    explicit TBlockParser(const TMarkdownPipelineConfiguration& configuration);
    ~TBlockParser();
    TBlockParser(const TBlockParser&) = delete;
    TBlockParser& operator=(const TBlockParser&) = delete;

    // Parses with the parser's own reference map, cleared first.
    IMarkdownDocumentPtr Parse(const QString& source);
    // Parses with the given map: definitions found are added to it and references resolve from it.
    IMarkdownDocumentPtr Parse(const QString& source, TLinkReferenceMap& references);
    // Receives one document after the other; each is let go when the call returns.
    using TDocumentPieceSink = std::function<void(IMarkdownDocumentPtr piece)>;
    // Parses as Parse does, with the parser's own reference map, but builds the tree a few top-level blocks
    // at a time: each piece is a document of the next top-level blocks from about pieceUnits of source,
    // processed on its own and handed to take before the next is built, so that the whole tree is never
    // held. The document processors must not need more of the document than the piece they are given.
    void ParseInPieces(const QString& source, int pieceUnits, const TDocumentPieceSink& take);

    // One text read by several parsers, each a run of its lines, and its pieces built on several threads.
    // The staged top-level blocks of a piece, as ParseInPieces would build them into one document.
    struct TStagedPiece {
        std::vector<std::unique_ptr<TStagingBlock>> Blocks;
        // 1-based offsets: where the first block starts and the last one ends.
        int Start = 0;
        int End = 0;
    };
    // What each thread that builds pieces has of its own.
    class TPieceWork {
    public:
        explicit TPieceWork(const TMarkdownPipelineConfiguration& configuration) : FInlines(configuration) {}

    private:
        friend class TBlockParser;
        TInlineParser FInlines;
        // The source map of the block whose inlines are being parsed, kept for the next one.
        TMarkdownContentSourceMap FSourceMap;
        // ShareLiteralsWithSource's work list, kept for the next paragraph.
        std::vector<TMarkdownAstNode*> FShareStack;
        // BuildBlock's blocks to build, each with the node it goes into, kept for the next block.
        struct TBuildFrame {
            std::unique_ptr<TStagingBlock> Block;
            TMarkdownAstNode* Parent;
        };
        std::vector<TBuildFrame> FBuildStack;
        int64_t FBlocksVisited = 0;
    };
    // Starts a run of the lines of source, which must outlive the parser's pieces. Definitions found are
    // added to references.
    void BeginRun(const QString& source, TLinkReferenceMap& references);
    // Reads the lines of the characters from from to to (0-based, to exclusive), after those read so far.
    void ReadRun(int from, int to);
    // Whether the last line read, which starts at from (0-based), started a heading at the top level and
    // closed every block before it: a parser that begins its run there reads the rest of the text as this
    // one would.
    bool LastLineStartsTopLevelHeading(int from) const;
    // The lines read so far.
    int LinesRead() const { return FLineNumber; }
    // Closes every block at the end of the run, end (0-based).
    void EndRun(int end);
    // The staged top-level blocks that start before end (0-based), cut into pieces of about pieceUnits of
    // source as ParseInPieces cuts them; the others are dropped. The staging tree is gone afterwards.
    std::vector<TStagedPiece> CutPieces(int pieceUnits, int end);
    // What BuildPiece needs beyond the parser's run: the references of the whole text, and the lines of the
    // text before the run.
    void PrepareBuilds(TLinkReferenceMap& references, int linesBefore);
    // Builds a piece of this parser's cut into a document, with the document processors applied. Any thread
    // may build, with its own work; pieces of one parser may be built on several threads at once.
    IMarkdownDocumentPtr BuildPiece(TStagedPiece& piece, TPieceWork& work) const;

    // The top-level blocks of a text that grows by complete lines, read line by line without a tree being
    // built: where the incremental parser may cut the text, found without reading it again from its start.
    // BeginLines starts with no lines and the parser's own reference map; AddLines reads lines, a run of
    // complete lines that starts at the 1-based offset of the whole text (the run need not outlive the call).
    void BeginLines();
    void AddLines(const QString& lines, int offset);
    // The top-level blocks read so far that will be blocks of the tree; a last paragraph that may turn out to
    // hold only link reference definitions, and so leave the tree, is not counted.
    int TopLevelBlockCount() const;
    // Their start offsets, in order, where the text may be cut: not where a table starts whose header line
    // was the last of the paragraph before it, as the table's lines read on their own may read otherwise.
    std::vector<int> TopLevelBlockStarts() const;

    // The built-in block starts behind the registered starters.
    TMarkdownBlockStart TryCoreStart(TCommonMarkBlockKind kind);
    TMarkdownBlockStart TryTableStart();
    TMarkdownBlockStart TryMathStart();

    const TLineScanner& Scanner() const { return FScanner; }
    bool IsBlank() const { return FBlank; }

    // What the block structure's passes have done since the parser was made (inline parsing aside), for
    // tests that check that the work grows linearly with the input.
    struct TWorkCounters {
        int64_t CharactersScanned = 0;
        int64_t BlocksVisited = 0;
    };
    TWorkCounters Work() const;

private:
    enum class TContinuation : uint8_t { Matched, NotMatched, LineConsumed };

    struct TThematicBreakScan {
        QChar Marker;
        int LastForeignIndex = 0;
    };

    // Starts reading lines; the source is shared where it is given.
    void BeginBlocks(TLinkReferenceMap& references, const QString* sharedSource);
    bool LastTopLevelBlockMayLeave() const;
    // Takes the line's text over.
    void ProcessLine(TSourceLine& line);
    TContinuation Continue(TStagingBlock& block);
    TMarkdownBlockStart TryBlockStarts();
    void AddLineToContainer(TStagingBlock* container);
    void CloseUnmatchedBlocks();
    TStagingBlock* AddBlock(TMarkdownNodeKind kind);
    void AddLineToTip();
    // A part of the current line as text of its own: a slice of the source where that can be shared; null
    // when empty.
    QString LineText(QStringView part) const;
    // Appends the rest of the current line from sourceStart (1-based) and its LF to content without a copy,
    // when content is empty or a slice of the source that ends there; false leaves content as it is.
    bool TryAppendSourceRun(QString& content, int sourceStart) const;
    void CloseBlock(TStagingBlock* block);
    // Where a paragraph's lines are runs of the source, its text is left there (IsTextDeferred) while the
    // paragraph is open (TryDeferText) and once it is closed (KeepText); TextOf reads it back when needed.
    bool TryDeferText(TStagingLeafBlock& tip, int sourceStart) const;
    void KeepText(TStagingLeafBlock& leaf) const;
    QString& TextOf(TStagingLeafBlock& leaf) const;
    qsizetype DeferredTextSize(const TStagingLeafBlock& leaf) const;
    QString DeferredText(const TStagingLeafBlock& leaf) const;
    void FinalizeBlock(TStagingBlock& block, bool& removeBlock);
    void StripReferenceDefinitions(TStagingLeafBlock& block);

    TMarkdownBlockStart StartBlockQuote();
    TMarkdownBlockStart StartAtxHeading();
    TMarkdownBlockStart StartFencedCode();
    TMarkdownBlockStart StartHtmlBlock();
    TMarkdownBlockStart StartSetextHeading();
    TMarkdownBlockStart StartThematicBreak();
    TMarkdownBlockStart StartListItem();
    TMarkdownBlockStart StartIndentedCode();
    bool IsThematicBreakAt();
    bool IsMathFenceAt() const;
    bool EndsTable();
    void BuildTableRows(TStagingBlock& block, TMarkdownAstNode& table, TPieceWork& work) const;
    bool ParseListMarker(TListData& data, int& markerWidth);

    // The block structure of the source, into the staging tree.
    void ParseBlocks(const QString& source, TLinkReferenceMap& references);
    // Turns the staging tree into documents handed to take: the whole one when pieceUnits is 0, else pieces
    // of the top-level blocks as ParseInPieces makes them. The staging tree is gone afterwards.
    void BuildTree(int sourceLength, int pieceUnits, const TDocumentPieceSink& take);
    // Takes the blocks of the next piece off topLevel: the next top-level blocks that start before end
    // (1-based), up to the one that makes them pieceUnits long, or all of them when pieceUnits is 0.
    static TStagedPiece TakePiece(TStagingBlockChain& topLevel, int pieceUnits, int end);
    // The nodes of one top-level block and the blocks inside it, added to document; the blocks are freed
    // as their nodes are made.
    void BuildBlock(std::unique_ptr<TStagingBlock> top, TMarkdownAstNode& document, TPieceWork& work) const;
    IMarkdownNodePtr CreateNode(TStagingBlock& block) const;
    void ParseInlines(TStagingBlock& block, TMarkdownAstNode& node, bool taskListCandidate, TPieceWork& work) const;
    // The same characters as a slice of the source, when text is the run of it from sourceOffset (1-based).
    bool TryShareSource(QStringView text, int sourceOffset, QString& shared) const;
    // Points the literals below node that are slices of text, the inline content that sourceMap maps, at
    // the same characters of the source where it has them unchanged, so that text need not outlive the
    // parse.
    void ShareLiteralsWithSource(TMarkdownAstNode& node, const QString& text,
                                 const TMarkdownContentSourceMap& sourceMap, TPieceWork& work) const;

    const TMarkdownPipelineConfiguration& FConfiguration;
    TBlockParserContext FContext;
    TLineScanner FScanner;
    THtmlBlockScanner FHtmlScanner;
    TLinkReferenceParser FReferenceParser;
    TLinkReferenceMap FReferenceMap;
    TLinkReferenceMap* FActiveReferences = nullptr;
    // The source of the parse in progress when its buffer can be shared.
    const QString* FSharedSource = nullptr;
    // The source of the run in progress (BeginRun).
    const QString* FSource = nullptr;
    // The parser's own work for building the tree on its thread.
    TPieceWork FWork;
    // Added to the line numbers of the blocks built: the lines of the text before the parser's run.
    int FLineShift = 0;
    // Declared before the blocks so that it outlives them.
    TStagingBlockPool FStagingPool;
    std::unique_ptr<TStagingBlock> FRoot;
    TStagingBlock* FTip = nullptr;
    // The open blocks from the root to the tip: each one's parent is the one before it.
    std::vector<TStagingBlock*> FOpenBlocks;
    TStagingBlock* FOldTip = nullptr;
    TStagingBlock* FLastMatchedContainer = nullptr;
    TStagingBlock* FStartContainer = nullptr;
    bool FAllClosed = true;
    bool FBlank = false;
    int FLineNumber = 0;
    // Lines so far that set the last-line-blank state of every open block, and the state the last one set.
    int FOpenBlockMarks = 0;
    bool FOpenBlocksLastLineBlank = false;
    // The current line's place in the source, as TSourceLine gives it, and where the two lines before it end
    // (the one before it also where it starts): a table takes the last line of a paragraph as its header.
    int FLineStartOffset = 0;
    int FLineEndOffset = 0;
    int FPreviousLineStartOffset = 0;
    int FPreviousLineEndOffset = 0;
    int FSecondLastLineEndOffset = 0;
    TThematicBreakScan FThematicBreakScan;
    bool FMathEnabled = false;
    // Per ASCII character, the block registrations that may start there (in order); registrations with
    // other trigger characters are checked by hand for non-ASCII characters.
    // One list for all, in which each character's registrations are a range; one allocation for a parser.
    std::vector<const TMarkdownBlockParserRegistration*> FStarts;
    std::array<std::pair<uint16_t, uint16_t>, 129> FStartRanges{};
    std::span<const TMarkdownBlockParserRegistration* const> StartsFor(QChar c) const {
        const auto [first, last] = FStartRanges[std::min<size_t>(c.unicode(), 128)];
        return {FStarts.data() + first, FStarts.data() + last};
    }
    int64_t FBlocksVisited = 0;
    int64_t FCharactersScanned = 0;
};

class TCommonMarkBlockStarter : public IMarkdownBlockParser {
public:
    TCommonMarkBlockStarter(const QString& name, TCommonMarkBlockKind kind) : FName(name), FKind(kind) {}
    QString GetName() const override { return FName; }
    TMarkdownBlockStart TryStart(IMarkdownBlockParserContext& context) override;
    TCommonMarkBlockKind Kind() const { return FKind; }

private:
    QString FName;
    TCommonMarkBlockKind FKind;
};

class TGfmTableBlockStarter : public IMarkdownBlockParser {
public:
    QString GetName() const override { return QStringLiteral("table"); }
    TMarkdownBlockStart TryStart(IMarkdownBlockParserContext& context) override;
};

class TMathBlockStarter : public IMarkdownBlockParser {
public:
    QString GetName() const override { return QStringLiteral("math"); }
    TMarkdownBlockStart TryStart(IMarkdownBlockParserContext& context) override;
};

} // namespace Lumora
