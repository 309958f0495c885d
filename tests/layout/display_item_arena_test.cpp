#include "lumora/core/ast/ast.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/display_item_arena.h"
#include "lumora/layout/display/display_list_dump.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "tests/support/document_trees.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Lumora;

namespace {

const TMarkdownFontStyle BodyFont = TMarkdownFontStyle::Create("Sans", 16, false, false);

QString DumpLine(const IDisplayItemPtr& item) {
    return DumpDisplayList(TMarkdownDisplayList({item}, {}, 0, 0, 0, {})).split(u'\n').at(1);
}

size_t CountAlive(const std::vector<Testing::TReleaseWatch>& nodes) {
    return static_cast<size_t>(
        std::count_if(nodes.begin(), nodes.end(), [](const auto& node) { return !node.Released(); }));
}

// The items of a list live in its arena: one kept item keeps them valid, and the last one destroys every
// item the arena made, over all its chunks, so that none keeps its node.
TEST(DisplayItemArenaTest, ItemsOutliveTheirListAndGoWithTheLastOfThem) {
    QString markdown;
    for (int i = 0; i < 1500; ++i)
        markdown += "Paragraph " + QString::number(i) + " with `code`, a [link](u) and **bold** words.\n\n";
    IMarkdownDocumentPtr document = TMarkdown::Parse(markdown, TMarkdownDialect::Gfm);
    IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 400, TMarkdownTheme(),
                                                                         std::make_shared<TFixedMetricsMeasurer>());
    ASSERT_GT(list->ItemCount(), 10000);
    std::vector<Testing::TReleaseWatch> nodes;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (const IMarkdownNodePtr node = list->Item(i)->GetNode())
            nodes.emplace_back(node);
    IDisplayItemPtr first = list->Item(0);
    IDisplayItemPtr last = list->Item(list->ItemCount() - 1);
    const QString firstLine = DumpLine(first);
    const QString lastLine = DumpLine(last);

    list.reset();
    document.reset();
    EXPECT_EQ(DumpLine(first), firstLine);
    EXPECT_EQ(DumpLine(last), lastLine);
    EXPECT_GT(CountAlive(nodes), 0u);
    first.reset();
    last.reset();
    EXPECT_EQ(CountAlive(nodes), 0u);
}

// Only an item of the open arena has no holder but the layout making it; any other is replaced by a copy
// and stays as it was for whoever holds it.
TEST(DisplayItemArenaTest, ChangesInPlaceOnlyTheItemsOfTheOpenArena) {
    const auto node = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Paragraph);
    const IDisplayItemPtr held =
        std::make_shared<TDisplayTextRun>(TLayoutRectF{0, 20, 16, 40}, node, "ab", BodyFont, 0xFF000000, 16, 0);
    const QString heldLine = DumpLine(held);
    const auto arena = std::make_shared<TDisplayItemArena>();
    const TDisplayItemArenaScope scope(arena);
    IDisplayItemPtr own =
        MakeDisplayItem<TDisplayTextRun>(TLayoutRectF{0, 20, 16, 40}, node, "ab", BodyFont, 0xFF000000, 16, 0);
    EXPECT_TRUE(TDisplayItemArena::Holds(arena, own));
    EXPECT_FALSE(TDisplayItemArena::Holds(arena, held));

    const IDisplayItem* address = own.get();
    RejoinRun(own, TDisplayTextJoin::Tab, 300);
    ShiftItem(own, 5, -10);
    EXPECT_EQ(own.get(), address);

    IDisplayItemPtr copy = held;
    RejoinRun(copy, TDisplayTextJoin::Tab, 300);
    ShiftItem(copy, 5, -10);
    EXPECT_NE(copy, held);
    EXPECT_EQ(DumpLine(held), heldLine);
    EXPECT_EQ(DumpLine(copy), DumpLine(own));
    EXPECT_TRUE(DumpLine(own).contains("indent=300")) << DumpLine(own).toStdString();
}

} // namespace
