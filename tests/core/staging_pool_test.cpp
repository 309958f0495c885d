#include "lumora/core/parser/staging_block.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Lumora::Testing::OnSmallStack;

using namespace Lumora;
using K = TMarkdownNodeKind;

std::unique_ptr<TStagingBlock> MakeBlock(TStagingBlockPool& pool, K kind) {
    return std::unique_ptr<TStagingBlock>(TStagingBlock::Create(pool, kind));
}

TEST(StagingBlockPoolTest, BlocksFreedInAnyOrderLeaveTheOthersIntact) {
    TStagingBlockPool pool;
    std::vector<std::unique_ptr<TStagingBlock>> blocks;
    // Several slabs' worth, with blocks of another pool among them.
    TStagingBlockPool otherPool;
    std::vector<std::unique_ptr<TStagingBlock>> others;
    for (int i = 0; i < 2000; ++i) {
        blocks.push_back(MakeBlock(pool, K::Paragraph));
        blocks.back()->AsLeaf().Content = QString::number(i);
        blocks.back()->StartLine = i;
        if (i % 500 == 0) {
            others.push_back(MakeBlock(otherPool, K::ListItem));
            others.back()->AsList().ListData.StartNumber = i;
        }
    }

    // Every other block, then the first half: whole slabs go back while their neighbours still live.
    for (size_t i = 0; i < blocks.size(); i += 2)
        blocks[i].reset();
    for (size_t i = 0; i < blocks.size() / 2; ++i)
        blocks[i].reset();
    for (size_t i = blocks.size() / 2 + 1; i < blocks.size(); i += 2) {
        ASSERT_EQ(blocks[i]->AsLeaf().Content, QString::number(static_cast<int>(i)));
        ASSERT_EQ(blocks[i]->StartLine, static_cast<int>(i));
    }
    // New blocks reuse the slab being filled once it has emptied.
    for (int i = 0; i < 500; ++i)
        blocks.push_back(MakeBlock(pool, K::Heading));
    EXPECT_EQ(blocks[1999]->AsLeaf().Content, "1999");
    for (size_t i = 0; i < others.size(); ++i)
        EXPECT_EQ(others[i]->AsList().ListData.StartNumber, static_cast<int>(i) * 500);
    blocks.clear();
}

TEST(StagingBlockPoolTest, DeepStagingTreesAreFreedWithoutRecursion) {
    OnSmallStack([] {
        TStagingBlockPool pool;
        std::unique_ptr<TStagingBlock> root(TStagingBlock::Create(pool, K::Document));
        TStagingBlock* tip = root.get();
        for (int i = 0; i < 100000; ++i) {
            TStagingBlock* quote = TStagingBlock::Create(pool, i % 2 == 0 ? K::BlockQuote : K::ListItem);
            tip->AppendChild(quote);
            // A leaf beside each container, so that every level has siblings to free as well.
            tip->AppendChild(TStagingBlock::Create(pool, K::Paragraph));
            tip = quote;
        }
        root.reset();
    });
}

TEST(StagingBlockPoolTest, ChildrenAreTakenInOrderWithoutTheRemovedOnes) {
    TStagingBlockPool pool;
    std::unique_ptr<TStagingBlock> list(TStagingBlock::Create(pool, K::List));
    for (int i = 1; i <= 4; ++i) {
        TStagingBlock* item = TStagingBlock::Create(pool, K::ListItem);
        item->StartLine = i;
        list->AppendChild(item);
    }
    ASSERT_EQ(list->LastChild()->StartLine, 4);
    std::vector<int> walked;
    for (TStagingBlock* child = list->FirstChild(); child; child = list->ChildAfter(*child))
        walked.push_back(child->StartLine);
    EXPECT_EQ(walked, (std::vector<int>{1, 2, 3, 4}));
    list->RemoveChild(*list->ChildAfter(*list->ChildAfter(*list->FirstChild())));
    EXPECT_EQ(list->LiveChildCount(), 3);

    std::vector<int> taken;
    for (TStagingBlockChain children = list->TakeChildren(); !children.IsEmpty();)
        if (const std::unique_ptr<TStagingBlock> child = children.TakeFirst(); !child->Removed)
            taken.push_back(child->StartLine);
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(list->LastChild(), nullptr);
    EXPECT_FALSE(list->HasLiveChildren());
}

// The compact map of a staging block leaves out lines that continue the one before them in the source, and
// keeps its entries in the pool; it must answer every position as the full map does, also after leading
// text is dropped, and when it outgrows a slab.
TEST(StagingSourceMapTest, AnswersAsTheFullMapDoes) {
    struct TLine {
        int Length;
        int SourceStart; // 0: unknown origin
    };
    const std::vector<std::vector<TLine>> cases = {
        {{5, 10}},
        {{5, 0}},
        {{5, 10}, {3, 16}, {4, 20}},         // one run of the source
        {{5, 10}, {3, 18}, {4, 24}},         // a prefix before every line
        {{5, 0}, {3, 0}, {4, 30}, {2, 35}},  // unknown lines, then a run
        {{5, 10}, {3, 0}, {4, 20}, {6, 25}}, // a run broken by an unknown line
        {{1, 10}, {1, 12}, {1, 13}, {1, 0}}, // one-character lines
    };
    std::vector<std::vector<TLine>> all = cases;
    // Lines that each start a run of their own, more than a slab's largest piece holds.
    std::vector<TLine> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back({7, 100 + 10 * i});
    all.push_back(many);

    TStagingBlockPool pool;
    for (const std::vector<TLine>& lines : all) {
        for (const int drop : {0, 1, 3, 6, 9, 40}) {
            TMarkdownContentSourceMap full;
            TStagingSourceMap compact;
            // Pieces allocated after the map's own make it move when it grows again.
            std::vector<std::unique_ptr<TStagingBlock>> neighbours;
            int contentStart = 1;
            for (size_t i = 0; i < lines.size(); ++i) {
                full.AddLine(contentStart, lines[i].SourceStart);
                compact.AddLine(pool, contentStart, lines[i].SourceStart);
                contentStart += lines[i].Length + 1;
                if (i % 100 == 1)
                    neighbours.emplace_back(TStagingBlock::Create(pool, K::Paragraph));
            }
            full.DropLeading(drop);
            compact.DropLeading(drop);
            for (int index = 0; index <= contentStart + 2; ++index)
                ASSERT_EQ(compact.SourceOffsetOf(index), full.SourceOffsetOf(index))
                    << lines.size() << " lines, " << drop << " dropped, index " << index;
            TMarkdownContentSourceMap copy;
            compact.CopyTo(copy);
            for (int index = 0; index <= contentStart + 2; ++index)
                ASSERT_EQ(copy.SourceOffsetOf(index), full.SourceOffsetOf(index)) << "copied, index " << index;
        }
    }
}

} // namespace
