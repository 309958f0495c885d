#include "lumora/core/ast/ast.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/facade/markdown.h"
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
    QString Called;

    void VisitDocument(const std::shared_ptr<IMarkdownDocument>& n) override { Note("Document", n); }
    void VisitParagraph(const std::shared_ptr<IMarkdownNode>& n) override { Note("Paragraph", n); }
    void VisitHeading(const std::shared_ptr<IMarkdownHeading>& n) override {
        Note("Heading" + QString::number(n->GetLevel()), n);
    }
    void VisitThematicBreak(const std::shared_ptr<IMarkdownNode>& n) override { Note("ThematicBreak", n); }
    void VisitCodeBlock(const std::shared_ptr<IMarkdownCodeBlock>& n) override {
        Note("CodeBlock:" + n->GetInfoString(), n);
    }
    void VisitBlockQuote(const std::shared_ptr<IMarkdownNode>& n) override { Note("BlockQuote", n); }
    void VisitList(const std::shared_ptr<IMarkdownList>& n) override {
        Note("List" + QString::number(n->GetStartNumber()), n);
    }
    void VisitListItem(const std::shared_ptr<IMarkdownNode>& n) override { Note("ListItem", n); }
    void VisitHtmlBlock(const std::shared_ptr<IMarkdownText>& n) override { Note("HtmlBlock:" + n->GetLiteral(), n); }
    void VisitText(const std::shared_ptr<IMarkdownText>& n) override { Note("Text:" + n->GetLiteral(), n); }
    void VisitEmphasis(const std::shared_ptr<IMarkdownNode>& n) override { Note("Emphasis", n); }
    void VisitStrong(const std::shared_ptr<IMarkdownNode>& n) override { Note("Strong", n); }
    void VisitCodeSpan(const std::shared_ptr<IMarkdownText>& n) override { Note("CodeSpan:" + n->GetLiteral(), n); }
    void VisitLink(const std::shared_ptr<IMarkdownLink>& n) override { Note("Link:" + n->GetDestination(), n); }
    void VisitImage(const std::shared_ptr<IMarkdownLink>& n) override { Note("Image:" + n->GetDestination(), n); }
    void VisitAutolink(const std::shared_ptr<IMarkdownLink>& n) override { Note("Autolink:" + n->GetDestination(), n); }
    void VisitSoftLineBreak(const std::shared_ptr<IMarkdownNode>& n) override { Note("SoftLineBreak", n); }
    void VisitHardLineBreak(const std::shared_ptr<IMarkdownNode>& n) override { Note("HardLineBreak", n); }
    void VisitInlineHtml(const std::shared_ptr<IMarkdownText>& n) override { Note("InlineHtml:" + n->GetLiteral(), n); }
    void VisitCustomInline(const std::shared_ptr<IMarkdownCustomInline>& n) override {
        Note("CustomInline:" + n->GetNodeName(), n);
    }
    void VisitTable(const std::shared_ptr<IMarkdownNode>& n) override { Note("Table", n); }
    void VisitTableRow(const std::shared_ptr<IMarkdownTableRow>& n) override {
        Note(n->GetIsHeader() ? "HeaderRow" : "TableRow", n);
    }
    void VisitTableCell(const std::shared_ptr<IMarkdownTableCell>& n) override {
        Note("TableCell" + QString::number(static_cast<int>(n->GetAlignment())), n);
    }
    void VisitMath(const std::shared_ptr<IMarkdownMath>& n) override {
        Note(QString(n->GetIsDisplay() ? "DisplayMath:" : "Math:") + n->GetLiteral(), n);
    }

private:
    void Note(const QString& name, const std::shared_ptr<IMarkdownNode>& node) {
        Called = node ? name : QStringLiteral("null");
    }
};

using K = TMarkdownNodeKind;

TEST(AstVisitorTest, EveryKindDispatchesToItsOperationWithItsView) {
    const std::vector<std::pair<std::function<IMarkdownNodePtr()>, QString>> cases = {
        {[] { return std::make_shared<TMarkdownDocumentNode>(); }, "Document"},
        {[] { return std::make_shared<TMarkdownAstNode>(K::Paragraph); }, "Paragraph"},
        {[] { return std::make_shared<TMarkdownHeadingNode>(3); }, "Heading3"},
        {[] { return std::make_shared<TMarkdownAstNode>(K::ThematicBreak); }, "ThematicBreak"},
        {[] { return std::make_shared<TMarkdownCodeBlockNode>("x\n", "cpp", true); }, "CodeBlock:cpp"},
        {[] { return std::make_shared<TMarkdownAstNode>(K::BlockQuote); }, "BlockQuote"},
        {[] { return std::make_shared<TMarkdownListNode>(true, 7, false); }, "List7"},
        {[] { return std::make_shared<TMarkdownAstNode>(K::ListItem); }, "ListItem"},
        {[] { return std::make_shared<TMarkdownTextNode>(K::HtmlBlock, "<div>"); }, "HtmlBlock:<div>"},
        {[] { return std::make_shared<TMarkdownTextNode>(K::Text, "t"); }, "Text:t"},
        {[] { return std::make_shared<TMarkdownAstNode>(K::Emphasis); }, "Emphasis"},
        {[] { return std::make_shared<TMarkdownAstNode>(K::Strong); }, "Strong"},
        {[] { return std::make_shared<TMarkdownTextNode>(K::CodeSpan, "c"); }, "CodeSpan:c"},
        {[] { return std::make_shared<TMarkdownLinkNode>(K::Link, "u", ""); }, "Link:u"},
        {[] { return std::make_shared<TMarkdownLinkNode>(K::Image, "i.png", ""); }, "Image:i.png"},
        {[] { return std::make_shared<TMarkdownLinkNode>(K::Autolink, "a", ""); }, "Autolink:a"},
        {[] { return std::make_shared<TMarkdownAstNode>(K::SoftLineBreak); }, "SoftLineBreak"},
        {[] { return std::make_shared<TMarkdownAstNode>(K::HardLineBreak); }, "HardLineBreak"},
        {[] { return std::make_shared<TMarkdownTextNode>(K::InlineHtml, "<b>"); }, "InlineHtml:<b>"},
        {[] { return std::make_shared<TMarkdownCustomInlineNode>("del"); }, "CustomInline:del"},
        {[] { return std::make_shared<TMarkdownAstNode>(K::Table); }, "Table"},
        {[] { return std::make_shared<TMarkdownTableRowNode>(true); }, "HeaderRow"},
        {[] { return std::make_shared<TMarkdownTableCellNode>(TMarkdownTableColumnAlignment::Right); }, "TableCell3"},
        {[] { return std::make_shared<TMarkdownMathNode>("x^2", true); }, "DisplayMath:x^2"},
    };
    ASSERT_EQ(static_cast<int>(cases.size()), MarkdownNodeKindCount);
    for (size_t i = 0; i < cases.size(); ++i) {
        const IMarkdownNodePtr node = cases[i].first();
        EXPECT_EQ(static_cast<size_t>(node->GetKind()), i);
        TRecordingVisitor visitor;
        node->Accept(visitor);
        EXPECT_EQ(visitor.Called, cases[i].second);
    }
}

TEST(AstVisitorTest, KindsWithoutAnOperationOrViewRaise) {
    TRecordingVisitor visitor;
    auto outside = std::make_shared<TMarkdownAstNode>(static_cast<TMarkdownNodeKind>(99));
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Unhandled node kind: 99", outside->Accept(visitor));
    // A heading kind on the plain class has no heading view to hand over.
    auto viewless = std::make_shared<TMarkdownAstNode>(K::Heading);
    EXPECT_EQ(std::dynamic_pointer_cast<IMarkdownHeading>(IMarkdownNodePtr(viewless)), nullptr);
    EXPECT_THROW(viewless->Accept(visitor), EMarkdownError);
    EXPECT_TRUE(visitor.Called.isEmpty());
}

TEST(AstNodeTest, ViewsAreFoundByQueryingTheNode) {
    IMarkdownNodePtr math = std::make_shared<TMarkdownMathNode>("a", false);
    auto asText = std::dynamic_pointer_cast<IMarkdownText>(math);
    ASSERT_NE(asText, nullptr);
    EXPECT_EQ(asText->GetLiteral(), "a");
    EXPECT_NE(std::dynamic_pointer_cast<IMarkdownMath>(math), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<IMarkdownLink>(math), nullptr);

    auto text = std::make_shared<TMarkdownTextNode>(K::Text, "abc");
    text->SetLiteral("ab");
    EXPECT_EQ(text->GetLiteral(), "ab");
    EXPECT_EQ(text->GetSegment(), TMarkdownSegment{});
    text->SetSegment(TMarkdownSegment::Create(3, 5));
    EXPECT_EQ(text->GetSegment().Length(), 2);
}

TEST(AstNodeTest, ChildAccessOutsideTheListFailsAndLeavesTheNodeUnchanged) {
    auto paragraph = std::make_shared<TMarkdownAstNode>(K::Paragraph);
    paragraph->AddChild(std::make_shared<TMarkdownTextNode>(K::Text, "a"));
    paragraph->AddChild(std::make_shared<TMarkdownTextNode>(K::Text, "b"));
    EXPECT_THROW(paragraph->GetChild(-1), std::out_of_range);
    EXPECT_THROW(paragraph->GetChild(2), std::out_of_range);
    EXPECT_THROW(paragraph->DeleteChild(2), std::out_of_range);
    EXPECT_EQ(paragraph->GetChildCount(), 2);
    paragraph->DeleteChild(0);
    ASSERT_EQ(paragraph->GetChildCount(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<IMarkdownText>(paragraph->GetChild(0))->GetLiteral(), "b");
}

TEST(AstNodeTest, ExtensionDataIsKeyedCaseSensitivelyAndReplaced) {
    auto node = std::make_shared<TMarkdownAstNode>(K::BlockQuote);
    std::shared_ptr<IInterface> data = std::make_shared<TMarkdownAstNode>(K::Text);
    EXPECT_FALSE(node->TryGetExtensionData("lumora.alert", data));
    EXPECT_EQ(data, nullptr) << "a failed lookup clears the out value";

    auto first = std::make_shared<TMarkdownAstNode>(K::Paragraph);
    auto second = std::make_shared<TMarkdownAstNode>(K::List);
    node->SetExtensionData("lumora.alert", first);
    node->SetExtensionData("lumora.alert", second);
    ASSERT_TRUE(node->TryGetExtensionData("lumora.alert", data));
    EXPECT_EQ(data, second);
    EXPECT_FALSE(node->TryGetExtensionData("Lumora.Alert", data));
    EXPECT_FALSE(node->TryGetExtensionData("lumora.toc", data));
}

TEST(AstNodeTest, InsertingOneOfTheListsOwnChildrenCopiesItBeforeTheListMoves) {
    auto paragraph = std::make_shared<TMarkdownAstNode>(K::Paragraph);
    for (const char* literal : {"a", "b"})
        paragraph->AddChild(std::make_shared<TMarkdownTextNode>(K::Text, literal));
    auto literals = [&] {
        QString out;
        for (int i = 0; i < paragraph->GetChildCount(); ++i)
            out += std::dynamic_pointer_cast<IMarkdownText>(paragraph->GetChild(i))->GetLiteral();
        return out;
    };
    // The list is full: the insert grows it while the reference points into the old room.
    paragraph->InsertChild(0, paragraph->Children()[1]);
    EXPECT_EQ(literals(), "bab");
    // Room is left now: the insert shifts the very slot the reference names.
    paragraph->InsertChild(1, paragraph->Children()[1]);
    EXPECT_EQ(literals(), "baab");
    paragraph->DeleteChild(3);
    paragraph->AddChild(paragraph->Children()[0]);
    EXPECT_EQ(literals(), "baab");
}

TEST(AstNodeTest, ExtensionDataBelongsToItsNodeAndGoesWithIt) {
    auto first = std::make_shared<TMarkdownAstNode>(K::Paragraph);
    auto second = std::make_shared<TMarkdownAstNode>(K::Paragraph);
    auto firstData = std::make_shared<TMarkdownAstNode>(K::Text);
    // Data that is a node with data of its own: releasing it must not wait on the table it is in.
    auto nested = std::make_shared<TMarkdownAstNode>(K::Text);
    nested->SetExtensionData("lumora.inner", std::make_shared<TMarkdownAstNode>(K::Strong));
    first->SetExtensionData("lumora.key", firstData);
    second->SetExtensionData("lumora.key", nested);
    const std::weak_ptr<IInterface> firstWatch = firstData;
    const std::weak_ptr<IInterface> nestedWatch = nested;
    firstData.reset();
    nested.reset();

    std::shared_ptr<IInterface> data;
    ASSERT_TRUE(second->TryGetExtensionData("lumora.key", data));
    EXPECT_EQ(data, nestedWatch.lock());
    data.reset();
    first.reset();
    EXPECT_TRUE(firstWatch.expired());
    second.reset();
    EXPECT_TRUE(nestedWatch.expired());

    // A node made where a released one was starts without data.
    auto fresh = std::make_shared<TMarkdownAstNode>(K::Paragraph);
    EXPECT_FALSE(fresh->TryGetExtensionData("lumora.key", data));
}

// Builds a chain of nested block quotes from the innermost outwards, so that building never recurses.
std::shared_ptr<TMarkdownDocumentNode> NestedQuotes(int depth, IMarkdownNodePtr* keepAtMiddle = nullptr) {
    IMarkdownNodePtr inner = std::make_shared<TMarkdownTextNode>(K::Text, "deep");
    for (int i = 0; i < depth; ++i) {
        auto quote = std::make_shared<TMarkdownAstNode>(K::BlockQuote);
        quote->AddChild(inner);
        inner = quote;
        if (keepAtMiddle && i == depth / 2)
            *keepAtMiddle = quote;
    }
    auto document = std::make_shared<TMarkdownDocumentNode>();
    document->AddChild(inner);
    return document;
}

TEST(AstReleaseTest, DeepTreesAreReleasedWithoutRecursion) {
    bool done = false;
    OnSmallStack([&] {
        auto document = NestedQuotes(100000);
        document.reset();
        // A long chain inside one deep branch of lists and items as well.
        IMarkdownNodePtr inner = std::make_shared<TMarkdownAstNode>(K::Paragraph);
        for (int i = 0; i < 50000; ++i) {
            auto item = std::make_shared<TMarkdownAstNode>(K::ListItem);
            item->AddChild(inner);
            auto list = std::make_shared<TMarkdownListNode>(false, 1, true);
            list->AddChild(item);
            inner = list;
        }
        auto root = std::make_shared<TMarkdownAstNode>(K::BlockQuote);
        root->AddChild(inner);
        inner.reset();
        // Deleting the deep child goes through the same iterative teardown.
        root->DeleteChild(0);
        done = true;
    });
    EXPECT_TRUE(done);
}

TEST(AstReleaseTest, ANodeHeldElsewhereSurvivesWithItsChildren) {
    IMarkdownNodePtr kept;
    bool done = false;
    OnSmallStack([&] {
        auto document = NestedQuotes(100000, &kept);
        document.reset();
        done = true;
    });
    ASSERT_TRUE(done);
    ASSERT_NE(kept, nullptr);
    // The kept quote still holds the whole inner half of the chain.
    int depth = 0;
    IMarkdownNodePtr walk = kept;
    while (walk->GetChildCount() == 1) {
        walk = walk->GetChild(0);
        ++depth;
    }
    EXPECT_EQ(depth, 50001);
    EXPECT_EQ(std::dynamic_pointer_cast<IMarkdownText>(walk)->GetLiteral(), "deep");
    OnSmallStack([&] { kept.reset(); });
}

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
