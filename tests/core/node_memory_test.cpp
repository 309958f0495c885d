#include "lumora/core/ast/ast.h"
#include "lumora/core/ast/node_arena.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/facade/markdown.h"
#include "tests/support/document_trees.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Lumora::Testing::DumpTree;
using Lumora::Testing::FindFirst;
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

TEST(PackedStringTest, GivesBackTheTextItWasGiven) {
    QString whole = QStringLiteral("abcdef");
    whole.detach();
    char16_t raw[] = u"raw";
    const struct {
        const char* Name;
        QString Text;
    } cases[] = {
        {"null", QString()},
        {"empty static", QStringLiteral("")},
        {"static", QStringLiteral("static")},
        {"raw", QString::fromRawData(reinterpret_cast<const QChar*>(raw), 3)},
        {"whole buffer", whole},
        {"slice", SharedSlice(whole, 2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPackedString packed(c.Text);
        const QString back = packed.ToString();
        EXPECT_EQ(back, c.Text);
        EXPECT_EQ(back.isNull(), c.Text.isNull());
        EXPECT_EQ(back.constData(), c.Text.constData()) << "the same characters, not a copy";
        EXPECT_EQ(packed.View(), QStringView(c.Text));
        EXPECT_EQ(packed.Buffer(), static_cast<const void*>(c.Text.data_ptr().d));
    }
}

TEST(PackedStringTest, HoldsItsBufferUntilReplaced) {
    QString text = QStringLiteral("held text");
    text.detach();
    TPackedString packed(SharedSlice(text, 5, 4));
    text = QString();
    EXPECT_EQ(packed.ToString(), "text");
    QString copy = packed.ToString();
    packed.Assign(QStringLiteral("other"));
    EXPECT_EQ(packed.ToString(), "other");
    copy += u'!';
    EXPECT_EQ(copy, "text!");
}

TEST(PackedStringTest, BorrowsOnlyItsKeepersBufferAndThenHoldsNoReference) {
    QString keeper = QStringLiteral("kept text");
    keeper.detach();
    QString other = QStringLiteral("other text");
    other.detach();
    const auto references = [](const QString& text) { return text.data_ptr().d->ref_.loadRelaxed(); };
    {
        TPackedString fromOther(SharedSlice(other, 0, 5));
        EXPECT_FALSE(fromOther.Borrow(keeper.data_ptr().d));
        EXPECT_TRUE(fromOther.HoldsReference());
        TPackedString borrowed(SharedSlice(keeper, 5, 4));
        TPackedString cut(TBorrowedSlice{keeper, 0, 4});
        EXPECT_EQ(references(keeper), 2);
        EXPECT_TRUE(borrowed.Borrow(keeper.data_ptr().d));
        EXPECT_FALSE(borrowed.Borrow(keeper.data_ptr().d)) << "borrowed once only";
        EXPECT_EQ(references(keeper), 1);
        EXPECT_FALSE(borrowed.HoldsReference());
        EXPECT_FALSE(cut.HoldsReference());
        EXPECT_EQ(borrowed.View(), u"text");
        EXPECT_EQ(cut.View(), u"kept");
        EXPECT_EQ(cut.Buffer(), static_cast<const void*>(keeper.data_ptr().d));
        // A copy handed out holds the buffer as any QString does.
        const QString copy = borrowed.ToString();
        EXPECT_EQ(references(keeper), 2);
        EXPECT_EQ(copy, "text");
    }
    EXPECT_EQ(references(keeper), 1) << "letting a borrowed string go lets go of nothing";
    EXPECT_EQ(references(other), 1);
    EXPECT_EQ(keeper, "kept text");
}

// Text put together from slices of a large buffer holds its own characters only, whether it starts empty,
// as one of the slices or as text of its own; a plain += would grow a slice keeping all the room before it.
TEST(SharedSliceTest, TextBuiltFromSlicesHoldsOnlyItsOwnCharacters) {
    QString whole(4 * 1024 * 1024, QChar(u'a'));
    const qsizetype deep = whole.size() - 100;
    const QString first = SharedSlice(whole, deep, 3);
    const QString second = SharedSlice(whole, deep + 10, 4);
    for (const QString& start : {QString(), first, QStringLiteral("own")}) {
        QString text = start;
        AppendToText(text, first);
        AppendToText(text, second);
        AppendToText(text, QStringLiteral(" end"));
        EXPECT_EQ(text, start + "aaa" + "aaaa" + " end");
        EXPECT_LT(text.capacity(), 256) << "started as " << start.toStdString();
    }
    EXPECT_EQ(whole.size(), 4 * 1024 * 1024) << "the buffer itself stays as it is";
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

// A node counts every pointer to it, whichever of its views the pointer holds, and goes with the last one;
// a node of an arena goes back to it the same way.
TEST(NodePointerTest, EveryViewHoldsTheNodeAndTheLastReleasesIt) {
    TNodeArena* arena = TNodeArena::Create();
    for (const bool inArena : {false, true}) {
        SCOPED_TRACE(inArena ? "arena" : "heap");
        TNodePtr<TMarkdownMathNode> math;
        {
            std::optional<TNodeArenaScope> scope;
            if (inArena)
                scope.emplace(arena);
            math = MakeNode<TMarkdownMathNode>(QStringLiteral("x"), false);
        }
        EXPECT_EQ(math->Arena(), inArena ? arena : nullptr);
        const Testing::TReleaseWatch watch(math);
        IMarkdownNodePtr node = math;
        TNodePtr<IMarkdownText> text = dynamic_pointer_cast<IMarkdownText>(node);
        TNodePtr<IMarkdownMath> view = dynamic_pointer_cast<IMarkdownMath>(text);
        EXPECT_EQ(math.use_count(), 4);
        EXPECT_EQ(dynamic_pointer_cast<IMarkdownLink>(node), nullptr);
        EXPECT_EQ(math.use_count(), 4) << "a failed cast takes no reference";
        EXPECT_EQ(text, node) << "views of one node compare equal";

        IMarkdownNodePtr moved = std::move(math);
        EXPECT_EQ(math, nullptr);
        EXPECT_EQ(moved.use_count(), 4) << "a move hands the reference on";
        IMarkdownNodePtr& self = moved;
        moved = self;
        node = text;
        EXPECT_EQ(node.use_count(), 4);
        moved.reset();
        node.reset();
        text.reset();
        EXPECT_FALSE(watch.Released());
        EXPECT_EQ(view->GetLiteral(), "x");
        view.reset();
        EXPECT_TRUE(watch.Released());
    }
    // The arena is held by no node any more: its creator's release frees it.
    arena->Release();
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
        literal = dynamic_pointer_cast<IMarkdownText>(emphasisText)->GetLiteral();
    }
    EXPECT_EQ(literal, "some");
    EXPECT_EQ(DumpTree(quote), "Q[L[Li[P[Em[T:some]|T: text |CodeSpan]]]]");
    EXPECT_EQ(emphasisText->GetSegment(), TMarkdownSegment::Create(6, 10));

    // The last holders may be on different threads and let go in either order.
    OnSmallStack([&] { quote.reset(); });
    EXPECT_EQ(dynamic_pointer_cast<IMarkdownText>(emphasisText)->GetLiteral(), "some");
    emphasisText.reset();
    literal += QStringLiteral("!");
    EXPECT_EQ(literal, "some!");
}

TEST(NodeLifetimeTest, NodesTakenOutOfTheirTreeOrMovedToAnotherKeepTheirArena) {
    // Inside its tree a node takes no reference on its arena; taken out of it, or left in another tree
    // when its own goes, it must. The arena's chunks go back to the cache only with its last node.
    for (const bool movedGoesFirst : {false, true}) {
        SCOPED_TRACE(movedGoesFirst ? "moved node first" : "deleted node first");
        // The first arena needs several chunks of the cache.
        IMarkdownDocumentPtr first = TMarkdown::Parse(QStringLiteral("one *two*\n\n> three\n\n- four\n") +
                                                          QStringLiteral("para\n\n").repeated(3000),
                                                      TMarkdownDialect::Gfm);
        IMarkdownDocumentPtr second = TMarkdown::Parse(QStringLiteral("five\n"), TMarkdownDialect::Gfm);
        const size_t cachedWithBoth = TMemoryChunkCache::CachedChunks();

        // Into the second tree, while still in the first; and out of the first, held only here.
        AsAstNode(second)->AddChild(first->GetChild(0));
        IMarkdownNodePtr quote = first->GetChild(1);
        AsAstNode(first)->DeleteChild(1);
        // Deleted and held by nobody: it goes at once, and its arena stays for the others.
        AsAstNode(first)->DeleteChild(1);
        EXPECT_EQ(DumpTree(first->GetChild(1)), "P[T:para]");
        first.reset();
        EXPECT_EQ(TMemoryChunkCache::CachedChunks(), cachedWithBoth) << "the first arena is still held";

        const auto dropMoved = [&] {
            EXPECT_EQ(DumpTree(second), "Doc[P[T:five]|P[T:one |Em[T:two]]]");
            OnSmallStack([&] { second.reset(); });
        };
        const auto dropQuote = [&] {
            EXPECT_EQ(DumpTree(quote), "Q[P[T:three]]");
            EXPECT_EQ(dynamic_pointer_cast<IMarkdownText>(DeepestFirst(quote))->GetLiteral(), "three");
            quote.reset();
        };
        movedGoesFirst ? dropMoved() : dropQuote();
        EXPECT_EQ(TMemoryChunkCache::CachedChunks(), cachedWithBoth) << "the other node still holds it";
        movedGoesFirst ? dropQuote() : dropMoved();
        EXPECT_GT(TMemoryChunkCache::CachedChunks(), cachedWithBoth) << "the first arena is back";
    }
}

TEST(NodeLifetimeTest, NodesMadeInAnArenaKeepItAfterItsCreatorLetsGo) {
    std::vector<TNodePtr<TMarkdownTextNode>> nodes;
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

TEST(NodeLifetimeTest, ChildListsEditedAfterTheParseKeepTheirOrder) {
    // The parse gives each list room of its exact size from its arena; later edits outgrow it.
    IMarkdownDocumentPtr document = TMarkdown::Parse(QStringLiteral("- a\n- b\n\npara\n"), TMarkdownDialect::Gfm);
    auto* list = AsAstNode(document->GetChild(0));
    ASSERT_NE(list, nullptr);
    const IMarkdownNodePtr paragraph = document->GetChild(1);
    list->AddChild(paragraph);
    list->InsertChild(0, paragraph);
    list->InsertChild(2, list->Children()[1]);
    EXPECT_EQ(DumpTree(document->GetChild(0)), "L[P[T:para]|Li[P[T:a]]|Li[P[T:a]]|Li[P[T:b]]|P[T:para]]");
    list->DeleteChild(0);
    list->DeleteChild(3);
    list->DeleteChild(1);
    EXPECT_EQ(DumpTree(document->GetChild(0)), "L[Li[P[T:a]]|Li[P[T:b]]]");
    // A leaf gets its first room from the heap once the parse is over.
    auto* leaf = AsAstNode(FindFirst(document, K::Text));
    leaf->AddChild(paragraph);
    const IMarkdownNodePtr kept = document->GetChild(0);
    document.reset();
    EXPECT_EQ(DumpTree(kept), "L[Li[P[T:a[P[T:para]]]]|Li[P[T:b]]]");
}

TEST(NodeLifetimeTest, ArenasKnowTheNodesTheyHold) {
    std::vector<TNodePtr<TMarkdownAstNode>> nodes;
    TNodeArena* arena = TNodeArena::Create();
    {
        const TNodeArenaScope scope(arena);
        for (int i = 0; i < 8000; ++i)
            nodes.push_back(MakeNode<TMarkdownAstNode>(K::Paragraph));
    }
    EXPECT_GT(arena->ReservedBytes(), 2u * TMemoryChunkCache::ChunkBytes) << "the nodes span several chunks";
    for (const auto& node : nodes) {
        ASSERT_TRUE(arena->Holds(node.get()));
        ASSERT_EQ(node->Arena(), arena) << "a node finds its arena from its address";
    }
    const auto heapNode = MakeNode<TMarkdownAstNode>(K::Paragraph);
    EXPECT_FALSE(arena->Holds(heapNode.get()));
    EXPECT_EQ(heapNode->Arena(), nullptr);
    {
        // A piece larger than a chunk gets one of its own; the nodes after it still fill the chunk before.
        const TNodeArenaScope scope(arena);
        void* large = arena->Allocate(2 * TMemoryChunkCache::ChunkBytes, 16);
        EXPECT_TRUE(arena->Holds(large));
        EXPECT_TRUE(arena->Holds(static_cast<std::byte*>(large) + 2 * TMemoryChunkCache::ChunkBytes - 1));
        nodes.push_back(MakeNode<TMarkdownAstNode>(K::Paragraph));
        EXPECT_TRUE(arena->Holds(nodes.back().get()));
        EXPECT_EQ(nodes.back()->Arena(), arena);
    }
    arena->Release();
    nodes.clear();
}

TEST(NodeLifetimeTest, NodesOfArenasFilledTogetherGoBackToTheirOwnArena) {
    // The arenas take turns, so their chunks lie side by side in the same blocks.
    constexpr size_t ArenaCount = 4;
    constexpr int Rounds = 3000;
    std::vector<TNodeArena*> arenas;
    std::vector<std::vector<TNodePtr<TMarkdownTextNode>>> nodes(ArenaCount);
    for (size_t i = 0; i < ArenaCount; ++i)
        arenas.push_back(TNodeArena::Create());
    for (int round = 0; round < Rounds; ++round) {
        for (size_t i = 0; i < ArenaCount; ++i) {
            const TNodeArenaScope scope(arenas[i]);
            nodes[i].push_back(MakeNode<TMarkdownTextNode>(K::Text, QString::number(round)));
        }
    }
    size_t alignedChunks = 0;
    for (size_t i = 0; i < ArenaCount; ++i) {
        TNodeArena* arena = arenas[i];
        for (const auto& node : nodes[i])
            ASSERT_EQ(node->Arena(), arena);
        // The first, small chunks come to less than one of the cache's.
        alignedChunks += arena->ReservedBytes() / TMemoryChunkCache::ChunkBytes;
        arena->Release();
    }
    const size_t cachedBefore = TMemoryChunkCache::CachedChunks();
    ASSERT_LE((cachedBefore + alignedChunks) * TMemoryChunkCache::ChunkBytes, TMemoryChunkCache::CachedBytes);
    // Each arena's last nodes go on a thread of their own, all at once.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ArenaCount; ++i) {
        threads.emplace_back([held = std::move(nodes[i])]() mutable {
            for (int round = 0; round < Rounds; ++round)
                if (held[static_cast<size_t>(round)]->Literal() != QString::number(round))
                    std::abort();
            held.clear();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(TMemoryChunkCache::CachedChunks() - cachedBefore, alignedChunks) << "every aligned chunk is back";
}

TEST(NodeLifetimeTest, TinyDocumentsHoldNoMoreThanAChunk) {
    const size_t cachedBefore = TMemoryChunkCache::CachedChunks();
    IMarkdownDocumentPtr document = TMarkdown::Parse(QStringLiteral("# Title\n\nsome *text*\n"), TMarkdownDialect::Gfm);
    EXPECT_EQ(DumpTree(document->GetChild(1)), "P[T:some |Em[T:text]]");
    // The parse's staging room is one chunk, kept for the next parse; no block of them is cut for it.
    EXPECT_LE(TMemoryChunkCache::CachedChunks(), cachedBefore + 1);

    TNodeArena* arena = TNodeArena::Create();
    std::vector<TNodePtr<TMarkdownAstNode>> nodes;
    {
        const TNodeArenaScope scope(arena);
        for (int i = 0; i < 20; ++i)
            nodes.push_back(MakeNode<TMarkdownAstNode>(K::Paragraph));
    }
    EXPECT_LE(arena->ReservedBytes(), 8u * 1024u);
    for (const auto& node : nodes)
        EXPECT_EQ(node->Arena(), arena) << "the first, small chunk is found from its nodes too";
    arena->Release();
    nodes.clear();
    EXPECT_LE(TMemoryChunkCache::CachedChunks(), cachedBefore + 1);
}

TEST(NodeLifetimeTest, LiteralsOfIndentedParagraphsShareTheSource) {
    // Paragraph lines inside containers are collected without their indentation, so the paragraph's text
    // is a copy; its literals still show the source's own characters.
    QString source = QStringLiteral("> - one *two* `three`\n>   four <b> five\n>   six\\*seven\n");
    source.detach();
    IMarkdownDocumentPtr document = TMarkdown::Parse(source, TMarkdownDialect::Gfm);
    EXPECT_EQ(DumpTree(document->GetChild(0)),
              "Q[L[Li[P[T:one |Em[T:two]|T: |CodeSpan|Soft|T:four |Raw|T: five|Soft|T:six*seven]]]]");
    int fromSource = 0;
    int own = 0;
    std::vector<IMarkdownNodePtr> stack{document};
    while (!stack.empty()) {
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        auto* ast = AsAstNode(node);
        for (const IMarkdownNodePtr& child : ast->Children())
            stack.push_back(child);
        if (TMarkdownTextNode* text = ast->AsTextNode())
            (text->LiteralBuffer() == source.data_ptr().d ? fromSource : own) += 1;
    }
    // Only the text joined across the escape is not the source's as it stands.
    EXPECT_EQ(fromSource, 7);
    EXPECT_EQ(own, 1);
}

TEST(NodeLifetimeTest, InfoStringsShareTheSourceWhereItHasThem) {
    const struct {
        const char* Source;
        const char* Info;
        bool FromSource;
    } cases[] = {
        {"```js title\ncode\n```\n", "js title", true}, {"~~~   js \ncode\n~~~\n", "js", true},
        {"> ```js\n> code\n> ```\n", "js", true},       {"```j\\_s\ncode\n```\n", "j_s", false},
        {"```j&amp;s\ncode\n```\n", "j&s", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        QString source = QString::fromUtf8(c.Source);
        source.detach();
        const IMarkdownDocumentPtr document = TMarkdown::Parse(source, TMarkdownDialect::Gfm);
        const auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(FindFirst(document, K::CodeBlock));
        ASSERT_NE(code, nullptr);
        const QString info = code->GetInfoString();
        EXPECT_EQ(info, QString::fromUtf8(c.Info));
        const bool fromSource =
            info.constData() >= source.constData() && info.constData() < source.constData() + source.size();
        EXPECT_EQ(fromSource, c.FromSource);
    }
}

} // namespace
