/*
 * Checks the tree nodes themselves: how they dispatch to a visitor, hand out typed views, keep
 * their children and extension data, and how they are released. Nodes are held by counted
 * pointers, and a typed view is another pointer to the same node, found by a dynamic cast. The
 * recording visitor turns each visit into a string, so dispatch can be compared as text. Lifetime
 * cases drop their owners in a fixed order and watch when a node goes. Deep trees are built and
 * freed on a small stack, where recursion by depth would not survive.
 */
#include "lumora/core/ast/ast.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/facade/markdown.h"
#include "tests/support/document_trees.h"
#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include <QThread>
#include <gtest/gtest.h>

#include <functional>

using namespace Lumora;

namespace {

using Lumora::Testing::OnSmallStack;

// Records which visitor operation was called and whether it got a usable view.
class TRecordingVisitor : public IMarkdownVisitor {
public:
    // Holds the latest visit only. An empty string means that no operation has been reached.
    QString Called;

    void VisitDocument(const TNodePtr<IMarkdownDocument>& n) override { Note("Document", n); }
    void VisitParagraph(const TNodePtr<IMarkdownNode>& n) override { Note("Paragraph", n); }
    // Operations whose view has fields of its own add one of them to the name. That proves the
    // view is usable and belongs to the visited node, not merely that the right operation ran.
    void VisitHeading(const TNodePtr<IMarkdownHeading>& n) override {
        Note("Heading" + QString::number(n->GetLevel()), n);
    }
    void VisitThematicBreak(const TNodePtr<IMarkdownNode>& n) override { Note("ThematicBreak", n); }
    void VisitCodeBlock(const TNodePtr<IMarkdownCodeBlock>& n) override { Note("CodeBlock:" + n->GetInfoString(), n); }
    void VisitBlockQuote(const TNodePtr<IMarkdownNode>& n) override { Note("BlockQuote", n); }
    void VisitList(const TNodePtr<IMarkdownList>& n) override {
        Note("List" + QString::number(n->GetStartNumber()), n);
    }
    void VisitListItem(const TNodePtr<IMarkdownNode>& n) override { Note("ListItem", n); }
    void VisitHtmlBlock(const TNodePtr<IMarkdownText>& n) override { Note("HtmlBlock:" + n->GetLiteral(), n); }
    void VisitText(const TNodePtr<IMarkdownText>& n) override { Note("Text:" + n->GetLiteral(), n); }
    void VisitEmphasis(const TNodePtr<IMarkdownNode>& n) override { Note("Emphasis", n); }
    void VisitStrong(const TNodePtr<IMarkdownNode>& n) override { Note("Strong", n); }
    void VisitCodeSpan(const TNodePtr<IMarkdownText>& n) override { Note("CodeSpan:" + n->GetLiteral(), n); }
    void VisitLink(const TNodePtr<IMarkdownLink>& n) override { Note("Link:" + n->GetDestination(), n); }
    void VisitImage(const TNodePtr<IMarkdownLink>& n) override { Note("Image:" + n->GetDestination(), n); }
    void VisitAutolink(const TNodePtr<IMarkdownLink>& n) override { Note("Autolink:" + n->GetDestination(), n); }
    void VisitSoftLineBreak(const TNodePtr<IMarkdownNode>& n) override { Note("SoftLineBreak", n); }
    void VisitHardLineBreak(const TNodePtr<IMarkdownNode>& n) override { Note("HardLineBreak", n); }
    void VisitInlineHtml(const TNodePtr<IMarkdownText>& n) override { Note("InlineHtml:" + n->GetLiteral(), n); }
    void VisitCustomInline(const TNodePtr<IMarkdownCustomInline>& n) override {
        Note("CustomInline:" + n->GetNodeName(), n);
    }
    void VisitTable(const TNodePtr<IMarkdownNode>& n) override { Note("Table", n); }
    // The header flag picks the name, so a row that lost its flag would be recorded as "TableRow".
    void VisitTableRow(const TNodePtr<IMarkdownTableRow>& n) override {
        Note(n->GetIsHeader() ? "HeaderRow" : "TableRow", n);
    }
    void VisitTableCell(const TNodePtr<IMarkdownTableCell>& n) override {
        // Alignment is recorded by its number, so Right appears as "TableCell3".
        Note("TableCell" + QString::number(static_cast<int>(n->GetAlignment())), n);
    }
    void VisitMath(const TNodePtr<IMarkdownMath>& n) override {
        Note(QString(n->GetIsDisplay() ? "DisplayMath:" : "Math:") + n->GetLiteral(), n);
    }

private:
    // Takes the base node pointer, to which each typed view converts. An empty view is recorded as
    // "null", which matches none of the expected names.
    void Note(const QString& name, const TNodePtr<IMarkdownNode>& node) {
        Called = node ? name : QStringLiteral("null");
    }
};

using K = TMarkdownNodeKind;

// Each kind is paired with the node class that carries its view. The plain class serves the kinds
// without fields, while text, link and the rest need their own classes.
TEST(AstVisitorTest, EveryKindDispatchesToItsOperationWithItsView) {
    // The order of the rows is part of the check: row i must build the kind whose number is i.
    // Document is row 0 and Heading is row 2, which gives "Heading3" for level 3.
    const std::vector<std::pair<std::function<IMarkdownNodePtr()>, QString>> cases = {
        {[] { return MakeNode<TMarkdownDocumentNode>(); }, "Document"},
        {[] { return MakeNode<TMarkdownAstNode>(K::Paragraph); }, "Paragraph"},
        {[] { return MakeNode<TMarkdownHeadingNode>(3); }, "Heading3"},
        {[] { return MakeNode<TMarkdownAstNode>(K::ThematicBreak); }, "ThematicBreak"},
        {[] { return MakeNode<TMarkdownCodeBlockNode>("x\n", "cpp", true); }, "CodeBlock:cpp"},
        {[] { return MakeNode<TMarkdownAstNode>(K::BlockQuote); }, "BlockQuote"},
        {[] { return MakeNode<TMarkdownListNode>(true, 7, false); }, "List7"},
        {[] { return MakeNode<TMarkdownAstNode>(K::ListItem); }, "ListItem"},
        {[] { return MakeNode<TMarkdownTextNode>(K::HtmlBlock, "<div>"); }, "HtmlBlock:<div>"},
        {[] { return MakeNode<TMarkdownTextNode>(K::Text, "t"); }, "Text:t"},
        {[] { return MakeNode<TMarkdownAstNode>(K::Emphasis); }, "Emphasis"},
        {[] { return MakeNode<TMarkdownAstNode>(K::Strong); }, "Strong"},
        {[] { return MakeNode<TMarkdownTextNode>(K::CodeSpan, "c"); }, "CodeSpan:c"},
        {[] { return MakeNode<TMarkdownLinkNode>(K::Link, "u", ""); }, "Link:u"},
        {[] { return MakeNode<TMarkdownLinkNode>(K::Image, "i.png", ""); }, "Image:i.png"},
        {[] { return MakeNode<TMarkdownLinkNode>(K::Autolink, "a", ""); }, "Autolink:a"},
        {[] { return MakeNode<TMarkdownAstNode>(K::SoftLineBreak); }, "SoftLineBreak"},
        {[] { return MakeNode<TMarkdownAstNode>(K::HardLineBreak); }, "HardLineBreak"},
        {[] { return MakeNode<TMarkdownTextNode>(K::InlineHtml, "<b>"); }, "InlineHtml:<b>"},
        {[] { return MakeNode<TMarkdownCustomInlineNode>("del"); }, "CustomInline:del"},
        {[] { return MakeNode<TMarkdownAstNode>(K::Table); }, "Table"},
        {[] { return MakeNode<TMarkdownTableRowNode>(true); }, "HeaderRow"},
        {[] { return MakeNode<TMarkdownTableCellNode>(TMarkdownTableColumnAlignment::Right); }, "TableCell3"},
        {[] { return MakeNode<TMarkdownMathNode>("x^2", true); }, "DisplayMath:x^2"},
    };
    // Ties the table to the number of kinds, so a new kind fails here until it has a row. It comes
    // before the loop because the index check means little on an incomplete table.
    ASSERT_EQ(static_cast<int>(cases.size()), MarkdownNodeKindCount);
    for (size_t i = 0; i < cases.size(); ++i) {
        const IMarkdownNodePtr node = cases[i].first();
        EXPECT_EQ(static_cast<size_t>(node->GetKind()), i);
        // A fresh visitor for each row keeps the previous name from passing for a visit that did
        // not happen.
        TRecordingVisitor visitor;
        node->Accept(visitor);
        EXPECT_EQ(visitor.Called, cases[i].second);
    }
}

// Two different ways to fail: a number that is no kind at all, and a known kind on a class that
// lacks the matching view. Both must raise instead of calling an operation with an empty pointer.
TEST(AstVisitorTest, KindsWithoutAnOperationOrViewRaise) {
    TRecordingVisitor visitor;
    auto outside = MakeNode<TMarkdownAstNode>(static_cast<TMarkdownNodeKind>(99));
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Unhandled node kind: 99", outside->Accept(visitor));
    // A heading kind on the plain class has no heading view to hand over.
    auto viewless = MakeNode<TMarkdownAstNode>(K::Heading);
    // Goes through the base pointer first, so the cast really asks the node at run time for the
    // view.
    EXPECT_EQ(dynamic_pointer_cast<IMarkdownHeading>(IMarkdownNodePtr(viewless)), nullptr);
    EXPECT_THROW(viewless->Accept(visitor), EMarkdownError);
    // One visitor served both attempts, so an empty string shows that neither of them reached an
    // operation.
    EXPECT_TRUE(visitor.Called.isEmpty());
}

// The visitor may let go of the last pointer its caller had; the node stays for the visit.
TEST(AstVisitorTest, TheNodeLivesThroughItsVisit) {
    // Drops the outside owner at the start of the visit and only then reads the node. If the visit
    // did not hold a reference of its own, the literal would be read from freed memory.
    class TReleasingVisitor : public TRecordingVisitor {
    public:
        IMarkdownNodePtr Held;
        void VisitText(const TNodePtr<IMarkdownText>& n) override {
            Held.reset();
            TRecordingVisitor::VisitText(n);
        }
    };
    TReleasingVisitor visitor;
    visitor.Held = MakeNode<TMarkdownTextNode>(K::Text, "kept");
    // The watch reports the release without keeping the node alive; otherwise the last expectation
    // could not hold.
    const Testing::TReleaseWatch watch(visitor.Held);
    // A plain pointer, so that Held remains the only owner before the visit starts. A counted
    // pointer here would keep the node alive and prove nothing.
    IMarkdownNode* node = visitor.Held.get();
    node->Accept(visitor);
    EXPECT_EQ(visitor.Called, "Text:kept");
    EXPECT_TRUE(watch.Released()) << "and goes once the visit is over";
}

// One node can answer to several views: math gives both the math and the text view of the same
// object, and an unrelated view comes back null. Code that asks for the text view therefore also
// meets nodes of other kinds.
TEST(AstNodeTest, ViewsAreFoundByQueryingTheNode) {
    IMarkdownNodePtr math = MakeNode<TMarkdownMathNode>("a", false);
    auto asText = dynamic_pointer_cast<IMarkdownText>(math);
    ASSERT_NE(asText, nullptr);
    EXPECT_EQ(asText->GetLiteral(), "a");
    EXPECT_NE(dynamic_pointer_cast<IMarkdownMath>(math), nullptr);
    EXPECT_EQ(dynamic_pointer_cast<IMarkdownLink>(math), nullptr);

    auto text = MakeNode<TMarkdownTextNode>(K::Text, "abc");
    text->SetLiteral("ab");
    EXPECT_EQ(text->GetLiteral(), "ab");
    // A node that did not come from a source starts with the default segment.
    EXPECT_EQ(text->GetSegment(), TMarkdownSegment{});
    text->SetSegment(TMarkdownSegment::Create(3, 5));
    // The end is exclusive, so 3 to 5 covers two units.
    EXPECT_EQ(text->GetSegment().Length(), 2);
}

// Valid indexes run from 0 to the count less one. With two children, -1 and 2 both raise, and the
// range is checked before anything is removed.
TEST(AstNodeTest, ChildAccessOutsideTheListFailsAndLeavesTheNodeUnchanged) {
    auto paragraph = MakeNode<TMarkdownAstNode>(K::Paragraph);
    paragraph->AddChild(MakeNode<TMarkdownTextNode>(K::Text, "a"));
    paragraph->AddChild(MakeNode<TMarkdownTextNode>(K::Text, "b"));
    EXPECT_THROW(paragraph->GetChild(-1), std::out_of_range);
    EXPECT_THROW(paragraph->GetChild(2), std::out_of_range);
    EXPECT_THROW(paragraph->DeleteChild(2), std::out_of_range);
    EXPECT_EQ(paragraph->GetChildCount(), 2);
    // The later children move down, so "b" is now found at index 0.
    paragraph->DeleteChild(0);
    ASSERT_EQ(paragraph->GetChildCount(), 1);
    EXPECT_EQ(dynamic_pointer_cast<IMarkdownText>(paragraph->GetChild(0))->GetLiteral(), "b");
}

TEST(AstNodeTest, ExtensionDataIsKeyedCaseSensitivelyAndReplaced) {
    auto node = MakeNode<TMarkdownAstNode>(K::BlockQuote);
    // Starts out filled, so that the clearing by the failed lookup can be seen.
    std::shared_ptr<IInterface> data = NodeAsData(MakeNode<TMarkdownAstNode>(K::Text));
    EXPECT_FALSE(node->TryGetExtensionData("lumora.alert", data));
    EXPECT_EQ(data, nullptr) << "a failed lookup clears the out value";

    auto first = MakeNode<TMarkdownAstNode>(K::Paragraph);
    auto second = MakeNode<TMarkdownAstNode>(K::List);
    node->SetExtensionData("lumora.alert", NodeAsData(first));
    // A second value under the same key takes the place of the first; the lookup below returns
    // exactly the second node.
    node->SetExtensionData("lumora.alert", NodeAsData(second));
    ASSERT_TRUE(node->TryGetExtensionData("lumora.alert", data));
    EXPECT_EQ(NodeOfData<TMarkdownAstNode>(data), second);
    // Differs from the stored key in letter case only and must not find it.
    EXPECT_FALSE(node->TryGetExtensionData("Lumora.Alert", data));
    EXPECT_FALSE(node->TryGetExtensionData("lumora.toc", data));
}

// The argument is a reference to a slot inside the list that is about to change. The pointer has
// to be copied out before the list grows or shifts, or the insert would read a slot that has moved
// or been overwritten. It is the pointer that is copied, so the same node then stands in the list
// twice.
TEST(AstNodeTest, InsertingOneOfTheListsOwnChildrenCopiesItBeforeTheListMoves) {
    auto paragraph = MakeNode<TMarkdownAstNode>(K::Paragraph);
    for (const char* literal : {"a", "b"})
        paragraph->AddChild(MakeNode<TMarkdownTextNode>(K::Text, literal));
    // Joins the children's text into one string, which shows order and count at once.
    auto literals = [&] {
        QString out;
        for (int i = 0; i < paragraph->GetChildCount(); ++i)
            out += dynamic_pointer_cast<IMarkdownText>(paragraph->GetChild(i))->GetLiteral();
        return out;
    };
    // The list is full: the insert grows it while the reference points into the old room.
    paragraph->InsertChild(0, paragraph->Children()[1]);
    // From "ab", the "b" at index 1 goes to the front, which gives "bab".
    EXPECT_EQ(literals(), "bab");
    // Room is left now: the insert shifts the very slot the reference names.
    paragraph->InsertChild(1, paragraph->Children()[1]);
    // From "bab", the "a" at index 1 goes in before itself. A late read of that slot could pick up
    // a shifted neighbour instead.
    EXPECT_EQ(literals(), "baab");
    // Removing the last child leaves "baa". Appending the first child, again by a reference into
    // the list, brings back "baab".
    paragraph->DeleteChild(3);
    paragraph->AddChild(paragraph->Children()[0]);
    EXPECT_EQ(literals(), "baab");
}

// Two nodes use the same key with different data, so a mix-up between them would show. The data
// lives as long as its node and is released with it, each independently of the other.
TEST(AstNodeTest, ExtensionDataBelongsToItsNodeAndGoesWithIt) {
    auto first = MakeNode<TMarkdownAstNode>(K::Paragraph);
    auto second = MakeNode<TMarkdownAstNode>(K::Paragraph);
    auto firstData = MakeNode<TMarkdownAstNode>(K::Text);
    // Data that is a node with data of its own: releasing it must not wait on the table it is in.
    auto nested = MakeNode<TMarkdownAstNode>(K::Text);
    nested->SetExtensionData("lumora.inner", NodeAsData(MakeNode<TMarkdownAstNode>(K::Strong)));
    first->SetExtensionData("lumora.key", NodeAsData(firstData));
    second->SetExtensionData("lumora.key", NodeAsData(nested));
    const Testing::TReleaseWatch firstWatch(firstData);
    const Testing::TReleaseWatch nestedWatch(nested);
    // Kept for comparing identity only. It owns nothing, so it does not disturb the release
    // checks.
    const TMarkdownAstNode* nestedNode = nested.get();
    // From here on the extension data is the only owner of both nodes, and the watches can tell
    // when it lets go.
    firstData.reset();
    nested.reset();

    std::shared_ptr<IInterface> data;
    ASSERT_TRUE(second->TryGetExtensionData("lumora.key", data));
    EXPECT_EQ(NodeOfData<TMarkdownAstNode>(data).get(), nestedNode);
    // The lookup handed out an owner as well. Without this reset the nested node would outlive the
    // second paragraph and the last check would fail.
    data.reset();
    EXPECT_FALSE(firstWatch.Released()) << "the data holds the node";
    // Frees the first paragraph and its data, while the second paragraph keeps its own until its
    // turn.
    first.reset();
    EXPECT_TRUE(firstWatch.Released());
    second.reset();
    EXPECT_TRUE(nestedWatch.Released());

    // A node made where a released one was starts without data.
    auto fresh = MakeNode<TMarkdownAstNode>(K::Paragraph);
    // Matters if data is found by the node's address, since a new node may be given the address of
    // a released one.
    EXPECT_FALSE(fresh->TryGetExtensionData("lumora.key", data));
}

// Builds a chain of nested block quotes from the innermost outwards, so that building never recurses.
TNodePtr<TMarkdownDocumentNode> NestedQuotes(int depth, IMarkdownNodePtr* keepAtMiddle = nullptr) {
    // The innermost text doubles as a landmark: a walk that ends at "deep" has reached the bottom.
    IMarkdownNodePtr inner = MakeNode<TMarkdownTextNode>(K::Text, "deep");
    for (int i = 0; i < depth; ++i) {
        auto quote = MakeNode<TMarkdownAstNode>(K::BlockQuote);
        quote->AddChild(inner);
        inner = quote;
        // With a depth of 100000 this is round 50000. Rounds count from 0, so the quote kept here
        // is the 50001st from the inside.
        if (keepAtMiddle && i == depth / 2)
            *keepAtMiddle = quote;
    }
    auto document = MakeNode<TMarkdownDocumentNode>();
    document->AddChild(inner);
    return document;
}

// Freeing a node frees its children, and done through nested destructors that would take stack for
// every level. The teardown has to be a loop, whether it starts from a document that is dropped or
// from a child that is deleted.
TEST(AstReleaseTest, DeepTreesAreReleasedWithoutRecursion) {
    bool done = false;
    OnSmallStack([&] {
        auto document = NestedQuotes(100000);
        document.reset();
        // A long chain inside one deep branch of lists and items as well.
        IMarkdownNodePtr inner = MakeNode<TMarkdownAstNode>(K::Paragraph);
        // Each round adds two levels, an item and a list, so the branch is again 100000 levels
        // deep. The mix of node classes checks that the teardown is not tied to the plain class.
        for (int i = 0; i < 50000; ++i) {
            auto item = MakeNode<TMarkdownAstNode>(K::ListItem);
            item->AddChild(inner);
            auto list = MakeNode<TMarkdownListNode>(false, 1, true);
            list->AddChild(item);
            inner = list;
        }
        auto root = MakeNode<TMarkdownAstNode>(K::BlockQuote);
        root->AddChild(inner);
        // Without this the local pointer would still own the branch, and deleting the child below
        // would free nothing.
        inner.reset();
        // Deleting the deep child goes through the same iterative teardown.
        root->DeleteChild(0);
        done = true;
    });
    // Shows that the work ran to its end and was not merely started.
    EXPECT_TRUE(done);
}

// The teardown works downwards and must stop at a node that has another owner. The outer half of
// the chain goes, while the kept quote and all below it stay whole.
TEST(AstReleaseTest, ANodeHeldElsewhereSurvivesWithItsChildren) {
    IMarkdownNodePtr kept;
    bool done = false;
    OnSmallStack([&] {
        // The kept pointer is declared outside the small stack's function, so it is still there
        // when the document has gone.
        auto document = NestedQuotes(100000, &kept);
        document.reset();
        done = true;
    });
    ASSERT_TRUE(done);
    ASSERT_NE(kept, nullptr);
    // The kept quote still holds the whole inner half of the chain.
    int depth = 0;
    IMarkdownNodePtr walk = kept;
    // Each quote has exactly one child and the text has none, so the loop ends at the text.
    while (walk->GetChildCount() == 1) {
        walk = walk->GetChild(0);
        ++depth;
    }
    // Below the kept quote are 50000 further quotes and then the text, which makes 50001 steps.
    EXPECT_EQ(depth, 50001);
    EXPECT_EQ(dynamic_pointer_cast<IMarkdownText>(walk)->GetLiteral(), "deep");
    // The remaining half is still deep enough to need the loop, so it is released on the small
    // stack too. The walk pointer has moved on to the text and no longer holds any quote.
    OnSmallStack([&] { kept.reset(); });
}

// Positions count from 1 and the end is exclusive. Empty text is therefore covered by 1 to 1, and
// "abc" by 1 to 4. An empty source still gives a document, so callers need no null check for that
// case.
TEST(AstDocumentTest, EmptySourceGivesAnEmptyDocumentCoveringTheText) {
    for (TMarkdownDialect dialect : {TMarkdownDialect::CommonMark, TMarkdownDialect::Gfm}) {
        const IMarkdownDocumentPtr document = TMarkdown::Parse(QString(), dialect);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetKind(), K::Document);
        EXPECT_EQ(document->GetChildCount(), 0);
        EXPECT_EQ(document->GetSegment(), TMarkdownSegment::Create(1, 1));
    }
    EXPECT_EQ(TMarkdown::Parse("abc", TMarkdownDialect::Gfm)->GetSegment(), TMarkdownSegment::Create(1, 4));
}

} // namespace
