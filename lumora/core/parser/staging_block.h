#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/parser/source_map.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace Lumora {

enum class THtmlBlockKind : uint8_t {
    RawTextElement,
    Comment,
    ProcessingInstruction,
    Declaration,
    CData,
    BlockElement,
    CompleteTag
};

struct TListData {
    int StartNumber = 1;
    QChar BulletChar;
    QChar Delimiter;
    // A byte each is enough: a marker starts less than 4 columns in, and it and the spaces after it are at
    // most 14 columns wide.
    uint8_t MarkerOffset = 0;
    uint8_t Padding = 0;
    bool IsOrdered = false;
    bool IsTight = true;

    // Items of one list share their kind of marker.
    bool MatchesKind(const TListData& other) const {
        return IsOrdered == other.IsOrdered && BulletChar == other.BulletChar && Delimiter == other.Delimiter;
    }
};

// Memory for the staging blocks of one parse and what they hold: slabs filled in document order, each freed
// as soon as its last piece goes. The tree is built in document order too, so the memory of blocks already
// turned into nodes comes back in whole slabs that the nodes after them can reuse. A slab lies at a multiple
// of its size, so a piece needs no header to find it. One thread, like the parse.
class TStagingBlockPool {
public:
    // Larger pieces come from the heap: one of them would fill a slab that is meant for many blocks.
    static constexpr size_t LargestPieceBytes = 4096;
    static constexpr size_t PieceAlignment = alignof(void*);

    TStagingBlockPool() = default;
    ~TStagingBlockPool();
    TStagingBlockPool(const TStagingBlockPool&) = delete;
    TStagingBlockPool& operator=(const TStagingBlockPool&) = delete;

    void* Allocate(size_t bytes);
    // Lengthens the piece handed out last where its slab has room; false leaves it as it is.
    bool TryGrow(void* piece, size_t bytes, size_t newBytes) noexcept;
    // bytes is the size the piece was allocated or last grown with.
    static void Release(void* piece, size_t bytes) noexcept;

private:
    struct TSlab;
    TSlab* FCurrent = nullptr;
};

// The source map of a staging block, kept small: a line that continues the one before it in the source adds
// no entry (the earlier one answers for it just as well), a single entry (most blocks are one run of the
// source) lies in the map itself, and more entries live in the parse's pool.
class TStagingSourceMap {
public:
    TStagingSourceMap() : FLines(nullptr) {}
    ~TStagingSourceMap() { Clear(); }
    TStagingSourceMap(TStagingSourceMap&& other) noexcept : FLines(nullptr) {
        if (other.FCapacity == 0)
            FOnly = other.FOnly;
        else
            FLines = other.FLines;
        FCount = std::exchange(other.FCount, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
    }
    TStagingSourceMap(const TStagingSourceMap&) = delete;
    TStagingSourceMap& operator=(const TStagingSourceMap&) = delete;

    void AddLine(TStagingBlockPool& pool, int contentStart, int sourceStart) {
        // Lines of one run of the source, or two of unknown origin, answer alike from the first of them.
        if (FCount > 0) {
            const TLineOrigin& last = Data()[FCount - 1];
            if (last.SourceStart == 0
                    ? sourceStart == 0
                    : sourceStart > 0 && sourceStart - last.SourceStart == contentStart - last.ContentStart)
                return;
        }
        Append(pool, {contentStart, sourceStart});
    }
    void DropLeading(int count) {
        const size_t drop = SourceMapLines::DropLeading(Lines(), count);
        std::copy(Data() + drop, Data() + FCount, Data());
        FCount -= static_cast<uint32_t>(drop);
    }
    // Forgets the lines from contentIndex on, where the content is cut there.
    void DropFrom(int contentIndex) {
        while (FCount > 0 && Data()[FCount - 1].ContentStart >= contentIndex)
            --FCount;
    }
    int SourceOffsetOf(int contentIndex) const { return SourceMapLines::SourceOffsetOf(Lines(), contentIndex); }
    // The same answers as a map of its own, for the inline parser.
    void CopyTo(TMarkdownContentSourceMap& map) const;
    std::span<const TLineOrigin> Origins() const { return Lines(); }
    void Clear() noexcept;

private:
    TLineOrigin* Data() const { return FCapacity == 0 ? const_cast<TLineOrigin*>(&FOnly) : FLines; }
    std::span<TLineOrigin> Lines() const { return {Data(), FCount}; }
    void Append(TStagingBlockPool& pool, TLineOrigin origin);

    union {
        TLineOrigin* FLines; // FCapacity entries in the pool
        TLineOrigin FOnly;   // while FCapacity is 0
    };
    uint32_t FCount = 0;
    uint32_t FCapacity = 0;
};

class TStagingBlockChain;
class TStagingListBlock;
class TStagingLeafBlock;
class TStagingCodeBlock;
class TStagingTableBlock;

// An open or closed block of the parse, before it becomes a tree node. A document has as many of them as it
// has blocks, and they all live until the tree is built, so each kind takes only the room it needs: this
// class holds what every block has (and is the whole of a document, a quote and a thematic break); lists,
// leaves, code blocks and tables add their own parts in the classes below. A block holds no link to its
// parent: only open blocks need theirs, and the parser keeps those on a stack.
class TStagingBlock {
public:
    // Made in pool, of the class its kind needs.
    static TStagingBlock* Create(TStagingBlockPool& pool, TMarkdownNodeKind kind);
    // A table made from paragraph, with its header, lines and source map; the paragraph is left empty.
    static TStagingTableBlock* CreateTable(TStagingBlockPool& pool, TStagingLeafBlock&& paragraph,
                                           std::vector<TMarkdownTableColumnAlignment> alignments);
    // Frees a block as the class its kind says, children and all: delete, not the destructor, ends a block.
    static void operator delete(TStagingBlock* block, std::destroying_delete_t) noexcept;
    ~TStagingBlock();
    // Only Create makes blocks: they are freed into a pool.
    static void* operator new(size_t) = delete;
    TStagingBlock(const TStagingBlock&) = delete;
    TStagingBlock& operator=(const TStagingBlock&) = delete;

    TStagingBlock* LastChild() const { return FLastChild; }
    TStagingBlock* FirstChild() const { return FLastChild ? FLastChild->FNext : nullptr; }
    // The child after child, one of this block's; nullptr after the last.
    TStagingBlock* ChildAfter(const TStagingBlock& child) const { return &child == FLastChild ? nullptr : child.FNext; }
    // Takes child over.
    void AppendChild(TStagingBlock* child) noexcept;
    // Leaves a closed child out of the tree. It stays among the children until the tree is built, so that
    // removing it costs no search and a list still sees it as one of an item's blocks.
    void RemoveChild(TStagingBlock& child) noexcept;
    // Children that will be nodes of the tree (not removed).
    bool HasLiveChildren() const { return FLiveChildren > 0; }
    int LiveChildCount() const { return static_cast<int>(FLiveChildren); }
    // Hands all children over to the caller, first to last.
    TStagingBlockChain TakeChildren() noexcept;

    void SetLastLineBlank(bool value) {
        LastLineBlank = value;
        if (value)
            EndsWithBlankLine = true;
    }

    // Whether the block is a TStagingLeafBlock, with text and a source map.
    bool HasText() const {
        const TClass blockClass = ClassOf(Kind);
        return blockClass == TClass::Leaf || blockClass == TClass::Code || blockClass == TClass::Table;
    }
    // Only the kind's own class gives these; the kind must be one of its kinds.
    TStagingListBlock& AsList() { return const_cast<TStagingListBlock&>(std::as_const(*this).AsList()); }
    TStagingLeafBlock& AsLeaf() { return const_cast<TStagingLeafBlock&>(std::as_const(*this).AsLeaf()); }
    TStagingCodeBlock& AsCode() { return const_cast<TStagingCodeBlock&>(std::as_const(*this).AsCode()); }
    TStagingTableBlock& AsTable() { return const_cast<TStagingTableBlock&>(std::as_const(*this).AsTable()); }
    const TStagingListBlock& AsList() const;
    const TStagingLeafBlock& AsLeaf() const;
    const TStagingCodeBlock& AsCode() const;
    const TStagingTableBlock& AsTable() const;

    // Changes only between kinds of one class: a paragraph becomes a heading.
    TMarkdownNodeKind Kind;
    uint8_t HeadingLevel = 0;
    THtmlBlockKind HtmlKind = THtmlBlockKind::RawTextElement;
    bool IsOpen : 1 = true;
    // While the block is open, the lines that mark every open block set this only when the block closes.
    bool LastLineBlank : 1 = false;
    bool EndsWithBlankLine : 1 = false;
    bool HadStrippedReferences : 1 = false;
    bool Removed : 1 = false; // closed and left out of the tree
    // A table whose header line was the last line of the paragraph before it, where that line read on its own
    // could be something else (an indented line is code).
    bool HeaderFromParagraph : 1 = false;
    // A leaf's text is left in the source, to be read from there again (see TBlockParser::TextOf).
    bool IsTextDeferred : 1 = false;
    int StartLine = 0;
    // The parser's count of lines that marked every open block, when this block opened: the lines after
    // that have marked it too (see LastLineBlank).
    int MarksBeforeOpen = 0;
    int StartOffset = 0;
    int EndOffset = 0;

private:
    uint32_t FLiveChildren = 0;
    // The children are a ring: the parent holds the last, and each child links to the one after it, the
    // last to the first. Appending and taking them all in order cost a step each, without walking them.
    TStagingBlock* FNext = nullptr;
    TStagingBlock* FLastChild = nullptr;

protected:
    explicit TStagingBlock(TMarkdownNodeKind kind) : Kind(kind) {}
    // For a block made from other: all but the children (a leaf has none) and the place among its parent's.
    TStagingBlock(TStagingBlock&& other) noexcept;

private:
    friend class TStagingBlockChain;

    // The class of the blocks of a kind.
    enum class TClass : uint8_t { Plain, List, Leaf, Code, Table };
    static TClass ClassOf(TMarkdownNodeKind kind) {
        switch (kind) {
        case TMarkdownNodeKind::List:
        case TMarkdownNodeKind::ListItem:
            return TClass::List;
        case TMarkdownNodeKind::Paragraph:
        case TMarkdownNodeKind::Heading:
        case TMarkdownNodeKind::HtmlBlock:
            return TClass::Leaf;
        case TMarkdownNodeKind::CodeBlock:
        case TMarkdownNodeKind::Math:
            return TClass::Code;
        case TMarkdownNodeKind::Table:
            return TClass::Table;
        default:
            return TClass::Plain;
        }
    }

    // The children, first to last and linked by FNext, handed over to the caller.
    TStagingBlock* TakeChildChain() noexcept;
};

// Blocks taken out of their parent, owned until they are taken one by one, first to last; the ones left
// are freed with the chain.
class TStagingBlockChain {
public:
    explicit TStagingBlockChain(TStagingBlock* first) noexcept : FFirst(first) {}
    TStagingBlockChain(TStagingBlockChain&& other) noexcept : FFirst(std::exchange(other.FFirst, nullptr)) {}
    TStagingBlockChain& operator=(TStagingBlockChain&&) = delete;
    ~TStagingBlockChain();

    bool IsEmpty() const { return !FFirst; }
    std::unique_ptr<TStagingBlock> TakeFirst() noexcept {
        TStagingBlock* first = FFirst;
        FFirst = first->FNext;
        return std::unique_ptr<TStagingBlock>(first);
    }

private:
    TStagingBlock* FFirst;
};

// List and ListItem.
class TStagingListBlock : public TStagingBlock {
public:
    explicit TStagingListBlock(TMarkdownNodeKind kind) : TStagingBlock(kind) {}
    TListData ListData;
};

// Paragraph, Heading and HtmlBlock; the base of code and table blocks.
class TStagingLeafBlock : public TStagingBlock {
public:
    explicit TStagingLeafBlock(TMarkdownNodeKind kind) : TStagingBlock(kind) {}
    TStagingLeafBlock(TStagingLeafBlock&& other) noexcept = default;
    // The lines collected while the block is open; a code, math or HTML block's literal once it is closed.
    // While IsTextDeferred, the source from the first line's start to the last line's end instead, which
    // the source map tells the text from: only const access then, as anything else would copy it away
    // from the source.
    QString Content;
    TStagingSourceMap SourceMap;
};

// CodeBlock and Math.
class TStagingCodeBlock : public TStagingLeafBlock {
public:
    explicit TStagingCodeBlock(TMarkdownNodeKind kind) : TStagingLeafBlock(kind) {}
    QString InfoString;
    int FenceLength = 0;
    QChar FenceChar;
    uint8_t FenceOffset = 0; // the fence's indent, less than 4
    bool IsFenced = false;
};

// A table takes a paragraph's place when the paragraph's line turns out to be its header row.
class TStagingTableBlock : public TStagingLeafBlock {
public:
    TStagingTableBlock() : TStagingLeafBlock(TMarkdownNodeKind::Table) {}
    TStagingTableBlock(TStagingLeafBlock&& paragraph, std::vector<TMarkdownTableColumnAlignment> alignments)
        : TStagingLeafBlock(std::move(paragraph)), Alignments(std::move(alignments)) {
        Kind = TMarkdownNodeKind::Table;
    }
    std::vector<TMarkdownTableColumnAlignment> Alignments;
};

inline const TStagingListBlock& TStagingBlock::AsList() const {
    Q_ASSERT(Kind == TMarkdownNodeKind::List || Kind == TMarkdownNodeKind::ListItem);
    return static_cast<const TStagingListBlock&>(*this);
}

inline const TStagingLeafBlock& TStagingBlock::AsLeaf() const {
    Q_ASSERT(HasText());
    return static_cast<const TStagingLeafBlock&>(*this);
}

inline const TStagingCodeBlock& TStagingBlock::AsCode() const {
    Q_ASSERT(Kind == TMarkdownNodeKind::CodeBlock || Kind == TMarkdownNodeKind::Math);
    return static_cast<const TStagingCodeBlock&>(*this);
}

inline const TStagingTableBlock& TStagingBlock::AsTable() const {
    Q_ASSERT(Kind == TMarkdownNodeKind::Table);
    return static_cast<const TStagingTableBlock&>(*this);
}

} // namespace Lumora
