#include "lumora/core/ast/ast.h"
#include "lumora/core/ast/node_arena.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/facade/markdown.h"
#include "tests/support/document_trees.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Lumora::Testing::DumpTree;
using Lumora::Testing::OnSmallStack;

using namespace Lumora;
using K = TMarkdownNodeKind;

TEST(SharedSliceTest, SlicesReadTheirRangeAndChangeIndependently) {
    QString whole = QStringLiteral("abcdef");
    whole.detach();
    QString left = SharedSlice(whole, 0, 2);
    QString middle = SharedSlice(whole, 2, 2);
    const QString right = SharedSlice(whole, 4, 2);
    EXPECT_EQ(left, "ab");
    EXPECT_EQ(middle, "cd");
    EXPECT_EQ(right, "ef");
    EXPECT_EQ(left.constData(), whole.constData()) << "a slice shares the buffer";

    // Growing a slice must not write into the characters its neighbours still show.
    whole = QString();
    left += QStringLiteral("XY");
    middle[0] = u'Z';
    EXPECT_EQ(left, "abXY");
    EXPECT_EQ(middle, "Zd");
    EXPECT_EQ(right, "ef");
}

TEST(SharedSliceTest, TextWithoutABufferOfItsOwnIsCopied) {
    char16_t buffer[] = u"hello";
    const QString raw = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 5);
    const QString slice = SharedSlice(raw, 1, 3);
    buffer[1] = u'X';
    EXPECT_EQ(slice, "ell");
    EXPECT_EQ(SharedSlice(raw, 2, 0), "");
    EXPECT_FALSE(SharedSlice(raw, 2, 0).isNull());
}

// The deepest first-child chain below a node.
IMarkdownNodePtr DeepestFirst(IMarkdownNodePtr node) {
    while (node->GetChildCount() > 0)
        node = node->GetChild(0);
    return node;
}

TEST(NodeLifetimeTest, NodesAndLiteralsOutliveTheirDocument) {
    const QString source = QStringLiteral("> - *some* text `code`\n\nsecond **para**\n");
    IMarkdownNodePtr quote;
    IMarkdownNodePtr emphasisText;
    QString literal;
    {
        IMarkdownDocumentPtr document = TMarkdown::Parse(source, TMarkdownDialect::Gfm);
        quote = document->GetChild(0);
        emphasisText = DeepestFirst(quote);
        literal = std::dynamic_pointer_cast<IMarkdownText>(emphasisText)->GetLiteral();
    }
    EXPECT_EQ(literal, "some");
    EXPECT_EQ(DumpTree(quote), "Q[L[Li[P[Em[T:some]|T: text |CodeSpan]]]]");
    EXPECT_EQ(emphasisText->GetSegment(), TMarkdownSegment::Create(6, 10));

    // The last holders may be on different threads and let go in either order.
    OnSmallStack([&] { quote.reset(); });
    EXPECT_EQ(std::dynamic_pointer_cast<IMarkdownText>(emphasisText)->GetLiteral(), "some");
    emphasisText.reset();
    literal += QStringLiteral("!");
    EXPECT_EQ(literal, "some!");
}

TEST(NodeLifetimeTest, NodesMadeInAnArenaKeepItAfterItsCreatorLetsGo) {
    std::vector<std::shared_ptr<TMarkdownTextNode>> nodes;
    TNodeArena* arena = TNodeArena::Create();
    {
        const TNodeArenaScope scope(arena);
        // Enough nodes to need several chunks.
        for (int i = 0; i < 5000; ++i)
            nodes.push_back(MakeNode<TMarkdownTextNode>(K::Text, QString::number(i)));
    }
    EXPECT_GT(arena->ReservedBytes(), 64u * 1024u);
    arena->Release();
    EXPECT_EQ(TNodeArenaScope::Current(), nullptr);
    // Outside a scope nodes come from the heap as before.
    nodes.push_back(MakeNode<TMarkdownTextNode>(K::Text, QStringLiteral("heap")));
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(nodes[static_cast<size_t>(i)]->Literal(), QString::number(i));
    EXPECT_EQ(nodes.back()->Literal(), "heap");
    nodes.clear();
}

} // namespace
