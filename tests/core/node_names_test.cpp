/*
 * Checks that task items and strikethrough can be recognised from tree nodes alone, and that
 * rendering the same source gives the matching checkbox and del tags. Trees come from the parser
 * or from the document builder, and a helper turns the first list of each into a vector of states,
 * so one comparison covers all its items. The marker test then looks at the nodes inside a single
 * item.
 */
#include "tests/support/document_trees.h"
#include "tests/support/qt_printers.h"

#include "lumora/core/ast/ast_builder.h"
#include "lumora/core/ast/node_names.h"
#include "lumora/core/facade/markdown.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

using Lumora::Testing::DumpTree;

// The task state of each item of the document's first list: 1 checked, 0 unchecked, -1 no task.
std::vector<int> TaskStates(const IMarkdownDocumentPtr& document) {
    std::vector<int> states;
    const IMarkdownNodePtr list = document->GetChild(0);
    for (int i = 0; i < list->GetChildCount(); ++i) {
        bool checked = false;
        // The flag counts only when the call succeeds: "[ ]" succeeds with false and gives 0,
        // while a plain item fails and gives -1.
        states.push_back(TryGetTaskState(list->GetChild(i), checked) ? int(checked) : -1);
    }
    return states;
}

TEST(NodeNamesTest, TaskStateOfParsedAndBuiltItems) {
    const auto parsed = TMarkdown::Parse(QStringLiteral("- [x] done\n- [ ] open\n- [X] Done\n- plain\n"
                                                        "- text [x] later\n- > [x] quoted\n"),
                                         TMarkdownDialect::Gfm);
    // The last two items have a marker, but after other text or inside a quote, so neither counts
    // as a task.
    EXPECT_EQ(TaskStates(parsed), (std::vector<int>{1, 0, 1, -1, -1, -1}));
    // Without the task-list extension there is no marker.
    EXPECT_EQ(TaskStates(TMarkdown::Parse(QStringLiteral("- [x] done\n"), TMarkdownDialect::CommonMark)),
              (std::vector<int>{-1}));

    const auto built = TMarkdownDocumentBuilder::Create()
                           ->BeginBulletList(true)
                           .BeginTaskListItem(true)
                           .Paragraph(QStringLiteral("a"))
                           .EndListItem()
                           .BeginTaskListItem(false)
                           .Paragraph(QStringLiteral("b"))
                           .EndListItem()
                           .BeginListItem()
                           .EndListItem()
                           .EndList()
                           .Build();
    // The third item was built without any content, so -1 here also covers an item with no
    // children.
    EXPECT_EQ(TaskStates(built), (std::vector<int>{1, 0, -1}));
    bool checked = true;
    EXPECT_FALSE(TryGetTaskState(nullptr, checked));
}

TEST(NodeNamesTest, MarkerAndStrikethroughNamesAreTheRenderersHooks) {
    EXPECT_EQ(TaskMarkerNodeName(true), TaskCheckedNodeName());
    EXPECT_EQ(TaskMarkerNodeName(false), TaskUncheckedNodeName());
    const auto document = TMarkdown::Parse(QStringLiteral("- [ ] ~~gone~~\n"), TMarkdownDialect::Gfm);
    // Document, list, item, paragraph: the marker is the paragraph's first child, and the space
    // after it is a text node, which puts the strikethrough at index 2.
    const IMarkdownNodePtr paragraph = document->GetChild(0)->GetChild(0)->GetChild(0);
    ASSERT_EQ(DumpTree(paragraph), "P[Custom:gfm-task-unchecked|T: |Custom:del[T:gone]]");
    // Starts as true so that the false expected below can only come from the call.
    bool checked = true;
    EXPECT_TRUE(TryGetTaskMarkerState(paragraph->GetChild(0), checked));
    EXPECT_FALSE(checked);
    EXPECT_FALSE(IsStrikethroughNode(paragraph->GetChild(0)));
    EXPECT_TRUE(IsStrikethroughNode(paragraph->GetChild(2)));
    EXPECT_FALSE(TryGetTaskMarkerState(paragraph->GetChild(2), checked));
    // The renderer finds its hooks under the same names.
    EXPECT_EQ(TMarkdown::ToHtml(QStringLiteral("- [ ] ~~gone~~\n"), TMarkdownDialect::Gfm),
              "<ul>\n<li><input disabled=\"\" type=\"checkbox\"> <del>gone</del></li>\n</ul>\n");
}

} // namespace
