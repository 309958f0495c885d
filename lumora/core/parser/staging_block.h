#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/parser/source_map.h"

#include <QString>
#include <memory>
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
    bool IsOrdered = false;
    QChar BulletChar;
    QChar Delimiter;
    int StartNumber = 1;
    bool IsTight = true;
    int MarkerOffset = 0;
    int Padding = 0;

    // Items of one list share their kind of marker.
    bool MatchesKind(const TListData& other) const {
        return IsOrdered == other.IsOrdered && BulletChar == other.BulletChar && Delimiter == other.Delimiter;
    }
};

// Memory for the staging blocks of one parse: slabs filled in document order, each freed as soon as its
// last block goes. The tree is built in document order too, so the memory of blocks already turned into
// nodes comes back in whole slabs that the nodes after them can reuse. One thread, like the parse.
class TStagingBlockPool {
public:
    TStagingBlockPool() = default;
    ~TStagingBlockPool();
    TStagingBlockPool(const TStagingBlockPool&) = delete;
    TStagingBlockPool& operator=(const TStagingBlockPool&) = delete;

    void* Allocate(size_t size);
    // A block outside any pool, which Release gives back to the heap.
    static void* AllocateAlone(size_t size);
    static void Release(void* block) noexcept;

private:
    struct TSlab;
    TSlab* FCurrent = nullptr;
};

// An open or closed block of the parse, before it becomes a tree node.
class TStagingBlock {
public:
    TStagingBlock(TMarkdownNodeKind kind, TStagingBlock* parent) : Kind(kind), Parent(parent) {}
    ~TStagingBlock();
    // Blocks of a parse live in its pool: new (pool) TStagingBlock(...). Others come from the heap.
    static void* operator new(size_t size, TStagingBlockPool& pool) { return pool.Allocate(size); }
    static void* operator new(size_t size) { return TStagingBlockPool::AllocateAlone(size); }
    static void operator delete(void* block, TStagingBlockPool&) noexcept { TStagingBlockPool::Release(block); }
    static void operator delete(void* block) noexcept { TStagingBlockPool::Release(block); }
    TStagingBlock(const TStagingBlock&) = delete;
    TStagingBlock& operator=(const TStagingBlock&) = delete;

    TStagingBlock* LastChild() const { return Children.empty() ? nullptr : Children.back().get(); }
    // Children that will be nodes of the tree (not removed).
    bool HasLiveChildren() const { return Children.size() > RemovedChildren; }
    void SetLastLineBlank(bool value) {
        LastLineBlank = value;
        if (value)
            EndsWithBlankLine = true;
    }

    TMarkdownNodeKind Kind;
    TStagingBlock* Parent;
    std::vector<std::unique_ptr<TStagingBlock>> Children;
    bool IsOpen = true;
    QString Content;
    TMarkdownContentSourceMap SourceMap;
    QString Literal;
    QString InfoString;
    int HeadingLevel = 0;
    bool IsFenced = false;
    QChar FenceChar;
    int FenceLength = 0;
    int FenceOffset = 0;
    THtmlBlockKind HtmlKind = THtmlBlockKind::RawTextElement;
    TListData ListData;
    std::vector<TMarkdownTableColumnAlignment> TableAlignments;
    // While the block is open, the lines that mark every open block set this only when the block closes.
    bool LastLineBlank = false;
    bool EndsWithBlankLine = false;
    bool HadStrippedReferences = false;
    bool Removed = false; // closed and left out of the tree
    size_t RemovedChildren = 0;
    int StartLine = 0;
    // The parser's count of lines that marked every open block, when this block opened: the lines after
    // that have marked it too (see LastLineBlank).
    int64_t MarksBeforeOpen = 0;
    int StartOffset = 0;
    int EndOffset = 0;
};

} // namespace Lumora
