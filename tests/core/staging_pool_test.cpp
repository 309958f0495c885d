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

TEST(StagingBlockPoolTest, BlocksFreedInAnyOrderLeaveTheOthersIntact) {
    TStagingBlockPool pool;
    std::vector<std::unique_ptr<TStagingBlock>> blocks;
    // Several slabs' worth, with a heap block among them.
    for (int i = 0; i < 2000; ++i) {
        blocks.emplace_back(new (pool) TStagingBlock(K::Paragraph, nullptr));
        blocks.back()->Content = QString::number(i);
        blocks.back()->StartLine = i;
    }
    auto alone = std::make_unique<TStagingBlock>(K::BlockQuote, nullptr);
    alone->Content = QStringLiteral("alone");

    // Every other block, then the first half: whole slabs go back while their neighbours still live.
    for (size_t i = 0; i < blocks.size(); i += 2)
        blocks[i].reset();
    for (size_t i = 0; i < blocks.size() / 2; ++i)
        blocks[i].reset();
    for (size_t i = blocks.size() / 2 + 1; i < blocks.size(); i += 2) {
        ASSERT_EQ(blocks[i]->Content, QString::number(static_cast<int>(i)));
        ASSERT_EQ(blocks[i]->StartLine, static_cast<int>(i));
    }
    // New blocks reuse the slab being filled once it has emptied.
    for (int i = 0; i < 500; ++i)
        blocks.emplace_back(new (pool) TStagingBlock(K::Heading, nullptr));
    EXPECT_EQ(blocks[1999]->Content, "1999");
    EXPECT_EQ(alone->Content, "alone");
    blocks.clear();
}

TEST(StagingBlockPoolTest, DeepStagingTreesAreFreedWithoutRecursion) {
    OnSmallStack([] {
        TStagingBlockPool pool;
        std::unique_ptr<TStagingBlock> root(new (pool) TStagingBlock(K::Document, nullptr));
        TStagingBlock* tip = root.get();
        for (int i = 0; i < 100000; ++i) {
            tip->Children.emplace_back(new (pool) TStagingBlock(K::BlockQuote, tip));
            tip = tip->Children.back().get();
        }
        root.reset();
    });
}

} // namespace
