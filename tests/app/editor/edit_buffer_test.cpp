/*
 * Checks that the in-memory buffer reports a selection with CR LF breaks, takes CR LF, CR and LF
 * alike as one line break, and undoes grouped changes together, selection included.
 */
#include "app/editor/commands/edit_buffer.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

using namespace Vesk;
using namespace Vesk::Testing;

TEST(MemoryEditBufferTest, ReplacesSelectionsAcrossLinesAndUndoesThemAsOneStep) {
    TMemoryEditBuffer buffer = BufferOf(QStringLiteral("ä😀b«cd\nef»gh"));
    EXPECT_EQ(buffer.SelText(), QStringLiteral("cd\r\nef"));
    {
        // The inner scope ends the block before the undo steps are counted.
        TUndoBlock undo(buffer);
        buffer.SetSelText(QStringLiteral("X\r\nY\rZ\n"));
        buffer.SetSelText(QStringLiteral("!"));
    }
    EXPECT_EQ(NotationOf(buffer), QStringLiteral("ä😀bX\nY\nZ\n!‸gh"));
    EXPECT_EQ(buffer.UndoCount(), 1);
    ASSERT_TRUE(buffer.Undo());
    EXPECT_EQ(NotationOf(buffer), QStringLiteral("ä😀b«cd\nef»gh"));
}
