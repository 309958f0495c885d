/*
 * Drives the document builder through its chained calls and checks the trees it makes. Begin calls
 * open a node that takes the following content until the matching End call closes it, while calls
 * such as Paragraph or Cell open, fill and close in one go. Build hands out the document only when
 * nothing is left open, and it is the same live document each time. Results are compared as tree
 * pictures, as HTML against parsed Markdown, or field by field. Refused calls must raise and leave
 * both the tree and the open nodes as they were.
 */
#include "lumora/core/ast/ast_builder.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/output/html_renderer.h"
#include "lumora/core/plugins/pipeline_configuration.h"
#include "tests/support/document_trees.h"
#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace Lumora;

namespace {

using Lumora::Testing::DumpTree;
using Lumora::Testing::OnSmallStack;

using K = TMarkdownNodeKind;
using A = TMarkdownTableColumnAlignment;
using TStep = std::function<void(IMarkdownDocumentBuilder&)>;

// Renders with the options and hooks of the cached Gfm pipeline, so that a built tree gets the
// same treatment as parsed text. The hooks matter because strikethrough and task markers are
// custom inline nodes in the tree.
QString GfmHtml(const IMarkdownDocumentPtr& document) {
    const auto provider = std::dynamic_pointer_cast<IMarkdownPipelineConfigurationProvider>(
        TMarkdown::CachedPipeline(TMarkdownDialect::Gfm, false));
    // This is a reference into the pipeline's configuration, so the provider pointer stays in
    // scope until rendering is done.
    const TMarkdownPipelineConfiguration& configuration = provider->GetConfiguration();
    return TMarkdownHtmlRenderer::RenderDocument(document, configuration.RendererOptions(),
                                                 &configuration.RendererHooks());
}

TEST(DocumentBuilderTest, HeadingAndParagraph) {
    // The builder is a temporary that is gone after this statement. The document it returned does
    // not depend on it.
    const IMarkdownDocumentPtr document =
        TMarkdownDocumentBuilder::Create()->Heading(2, "Title").Paragraph("Body").Build();

    ASSERT_EQ(DumpTree(document), "Doc[H[T:Title]|P[T:Body]]");
    const auto heading = dynamic_pointer_cast<IMarkdownHeading>(document->GetChild(0));
    EXPECT_EQ(heading->GetLevel(), 2);
    // Built nodes have no place in a source text. Parsed lines and offsets count from 1, so 0
    // cannot be mistaken for a real position.
    EXPECT_EQ(heading->GetSourceLine(), 0);
    EXPECT_EQ(heading->GetSegment().StartOffset, 0);
    EXPECT_EQ(TMarkdownHtmlRenderer::RenderDocument(document), "<h2>Title</h2>\n<p>Body</p>\n");
}

// A built tree is an ordinary tree: with the same hooks it renders exactly as the parsed Markdown does.
TEST(DocumentBuilderTest, BuiltTreeRendersLikeTheParsedMarkdown) {
    // Each construct here has its counterpart in the builder calls below, in the same order. An
    // edit to one side needs the same edit on the other, or the HTML comparison at the end fails.
    const QString markdown = "# Title\n"
                             "\n"
                             "Some **bold**, *it*, ~~gone~~, `code`, [link](/u \"t\") and ![alt](/i.png \"T\").\\\n"
                             "next\n"
                             "soft\n"
                             "\n"
                             "> quoted\n"
                             "\n"
                             "3. first\n"
                             "4. second\n"
                             "\n"
                             "- [x] done\n"
                             "- [ ] todo\n"
                             "\n"
                             "| L | R | N |\n"
                             "|:--|--:|---|\n"
                             "| a | b | c |\n"
                             "\n"
                             "```c\n"
                             "x\n"
                             "```\n"
                             "\n"
                             "---\n";
    // The pointer is kept so that the calls can be split over several statements; the open nodes
    // are remembered by the builder between them.
    const IMarkdownDocumentBuilderPtr b = TMarkdownDocumentBuilder::Create();
    b->Heading(1, "Title")
        .BeginParagraph()
        .Text("Some ")
        .Bold("bold")
        .Text(", ")
        .Italic("it")
        .Text(", ")
        .Strikethrough("gone")
        .Text(", ")
        .Code("code")
        .Text(", ")
        .Link("link", "/u", "t")
        .Text(" and ")
        .Image("alt", "/i.png", "T")
        .Text(".")
        .HardLineBreak()
        .Text("next")
        .SoftLineBreak()
        .Text("soft")
        .EndParagraph();
    b->BeginBlockQuote().Paragraph("quoted").EndBlockQuote();
    // Starts at 3 as the Markdown list does. The second argument makes the list tight, which
    // matches items that have no blank line between them.
    b->BeginOrderedList(3, true);
    b->BeginListItem().Paragraph("first").EndListItem();
    b->BeginListItem().Paragraph("second").EndListItem();
    b->EndList();
    b->BeginBulletList(true);
    // The marker is not written as text: it is remembered and placed in the paragraph that
    // follows.
    b->BeginTaskListItem(true).Paragraph("done").EndListItem();
    b->BeginTaskListItem(false).Paragraph("todo").EndListItem();
    b->EndList();
    // Two alignments for three columns: the third falls back to none, which is what "---" means in
    // the delimiter row.
    b->BeginTable({A::Left, A::Right});
    // The first row of a table becomes its header without being asked for, so there is no call
    // that marks it.
    b->BeginTableRow().Cell("L").Cell("R").Cell("N").EndTableRow();
    b->BeginTableRow().Cell("a").Cell("b").Cell("c").EndTableRow();
    b->EndTable();
    // The literal is given without its final line feed; the builder adds it, as the parser stores
    // "x\n" for the fenced block.
    b->CodeBlock("x", "c").ThematicBreak();

    EXPECT_EQ(GfmHtml(b->Build()), TMarkdown::ToHtml(markdown, TMarkdownDialect::Gfm));
}

// The marker waits until the item's first paragraph opens and is then used up. In the first item
// "done" gets the marker and a text node with one space, while "more" gets nothing.
TEST(DocumentBuilderTest, TaskMarkerGoesToTheItemsFirstParagraphOnly) {
    const IMarkdownDocumentBuilderPtr b = TMarkdownDocumentBuilder::Create();
    b->BeginBulletList(false);
    b->BeginTaskListItem(true).Paragraph("done").Paragraph("more").EndListItem();
    // Closed before any paragraph: the marker must not leak into the next item.
    b->BeginTaskListItem(false).EndListItem();
    b->BeginListItem().Paragraph("plain").EndListItem();
    b->EndList();

    // The bare Li in the middle is the item closed early: its unchecked marker appears neither
    // there nor in the plain item after it.
    EXPECT_EQ(DumpTree(b->Build()), "Doc[L[Li[P[Custom:gfm-task-checked|T: |T:done]|P[T:more]]|Li|Li[P[T:plain]]]]");
}

// Alignment follows a cell's position in its row and starts over with each row. With Left and
// Right given, cells one to three get Left, Right and None. Tables can nest, so the alignments and
// the position have to be kept for each open table.
TEST(DocumentBuilderTest, TableCellsTakeTheirColumnsAlignment) {
    const IMarkdownDocumentBuilderPtr b = TMarkdownDocumentBuilder::Create();
    b->BeginTable({A::Left, A::Right});
    // The third cell stays open here so that a whole table can be built inside it.
    b->BeginTableRow().Cell("1").Cell("2").BeginTableCell();
    // A table inside a cell has alignments of its own, and the outer ones come back after it.
    b->BeginTable({A::Center}).BeginTableRow().Cell("in").Cell("in").EndTableRow().EndTable();
    b->EndTableCell().EndTableRow();
    // This row runs after the inner table has closed. If the outer alignments were not restored,
    // "a" would come out as Center instead of Left.
    b->BeginTableRow().Cell("a").Cell("b").Cell("c").EndTableRow();
    // A refused EndTable keeps the table's alignments.
    b->BeginTableRow();
    // The row is still open, so the table cannot close. The "x" that follows must still find Left
    // for its first column.
    EXPECT_THROW(b->EndTable(), EMarkdownError);
    b->Cell("x").EndTableRow().EndTable();
    const IMarkdownDocumentPtr document = b->Build();

    std::vector<bool> headers;
    std::vector<std::vector<A>> alignments;
    // A work list of tables to visit. Inner tables are appended at the end, so all rows of the
    // outer table are recorded before the inner one's.
    std::vector<IMarkdownNodePtr> tables = {document->GetChild(0)};
    while (!tables.empty()) {
        // Copies the pointer before the erase, which destroys the element it came from.
        const IMarkdownNodePtr table = tables.front();
        tables.erase(tables.begin());
        for (int r = 0; r < table->GetChildCount(); ++r) {
            const auto row = dynamic_pointer_cast<IMarkdownTableRow>(table->GetChild(r));
            headers.push_back(row->GetIsHeader());
            // Opens an empty entry for this row; the cell loop fills it through back().
            alignments.emplace_back();
            for (int c = 0; c < row->GetChildCount(); ++c) {
                const auto cell = dynamic_pointer_cast<IMarkdownTableCell>(row->GetChild(c));
                alignments.back().push_back(cell->GetAlignment());
                for (int i = 0; i < cell->GetChildCount(); ++i)
                    if (cell->GetChild(i)->GetKind() == K::Table)
                        tables.push_back(cell->GetChild(i));
            }
        }
    }
    // Three outer rows come first and then the single inner row. The inner table has a header of
    // its own, hence the second true.
    EXPECT_EQ(headers, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(alignments,
              (std::vector<std::vector<A>>{
                  {A::Left, A::Right, A::None}, {A::Left, A::Right, A::None}, {A::Left}, {A::Center, A::None}}));
}

// A line feed is added only when the literal is not empty and does not already end in one. So
// "a\nb" becomes "a\nb\n", "x\n" stays as it is, and an empty block stays empty instead of gaining
// a blank line.
TEST(DocumentBuilderTest, CodeBlockEndsWithOneLineFeed) {
    const struct {
        const char* Literal;
        const char* Stored;
    } cases[] = {{"x", "x\n"}, {"", ""}, {"x\n", "x\n"}, {"a\nb", "a\nb\n"}, {"\n", "\n"}};
    for (const auto& c : cases) {
        const IMarkdownDocumentPtr document = TMarkdownDocumentBuilder::Create()->CodeBlock(c.Literal, "sh").Build();
        const auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(document->GetChild(0));
        EXPECT_EQ(code->GetLiteral(), c.Stored) << c.Literal;
        EXPECT_EQ(code->GetInfoString(), "sh");
        EXPECT_TRUE(code->GetIsFenced());
    }
}

// Both math calls give the same node kind and differ only in the display flag, so the picture
// alone cannot tell them apart. The fields are therefore read through the views.
TEST(DocumentBuilderTest, InlineLeavesKeepTheirFields) {
    const IMarkdownDocumentPtr document = TMarkdownDocumentBuilder::Create()
                                              ->BeginParagraph()
                                              .Math("x", false)
                                              .MathBlock("y")
                                              .Image("alt", "/i.png", "t")
                                              .EndParagraph()
                                              .Build();
    ASSERT_EQ(DumpTree(document), "Doc[P[Math|Math|Img[T:alt]]]");
    const IMarkdownNodePtr paragraph = document->GetChild(0);
    EXPECT_FALSE(dynamic_pointer_cast<IMarkdownMath>(paragraph->GetChild(0))->GetIsDisplay());
    EXPECT_TRUE(dynamic_pointer_cast<IMarkdownMath>(paragraph->GetChild(1))->GetIsDisplay());
    // An image is reached through the link view, with its address as the destination. The alt text
    // is not a field but a text child, visible in the picture as Img[T:alt].
    const auto image = dynamic_pointer_cast<IMarkdownLink>(paragraph->GetChild(2));
    EXPECT_EQ(image->GetDestination(), "/i.png");
    EXPECT_EQ(image->GetTitle(), "t");
}

// Build does not end the builder or take a copy. A paragraph added afterwards shows up in the
// document that was handed out before, and a second Build returns the same pointer.
TEST(DocumentBuilderTest, BuildGivesTheSameLiveDocument) {
    const IMarkdownDocumentBuilderPtr b = TMarkdownDocumentBuilder::Create();
    const IMarkdownDocumentPtr first = b->Paragraph("a").Build();
    b->Paragraph("b");
    EXPECT_EQ(b->Build(), first);
    EXPECT_EQ(DumpTree(first), "Doc[P[T:a]|P[T:b]]");
}

// Each case: steps that succeed, then one that must fail with the message and leave the tree unchanged.
TEST(DocumentBuilderTest, RefusedOperationsRaiseAndAddNothing) {
    // The steps take the builder by reference and are stored as functions, so each case can run on
    // a fresh builder.
    const struct {
        const char* Name;
        TStep Setup;
        TStep Failing;
        const char* Message;
    } cases[] = {
        {"row under document", [](auto&) {}, [](auto& b) { b.BeginTableRow(); },
         "A table row can only be opened inside a table"},
        {"row in cell", [](auto& b) { b.BeginTable({}).BeginTableRow().BeginTableCell(); },
         [](auto& b) { b.BeginTableRow(); }, "A table row can only be opened inside a table"},
        {"cell in table", [](auto& b) { b.BeginTable({}); }, [](auto& b) { b.BeginTableCell(); },
         "A table cell can only be opened inside a table row"},
        {"text in table", [](auto& b) { b.BeginTable({}); }, [](auto& b) { b.Text("x"); },
         "A table can only contain table rows"},
        {"cell helper in table", [](auto& b) { b.BeginTable({}); }, [](auto& b) { b.Cell("x"); },
         "A table cell can only be opened inside a table row"},
        {"paragraph in row", [](auto& b) { b.BeginTable({}).BeginTableRow(); }, [](auto& b) { b.Paragraph("x"); },
         "A table row can only contain table cells"},
        {"image in row", [](auto& b) { b.BeginTable({}).BeginTableRow(); }, [](auto& b) { b.Image("a", "/i", ""); },
         "A table row can only contain table cells"},
        {"item under document", [](auto&) {}, [](auto& b) { b.BeginListItem(); },
         "A list item can only be opened inside a list"},
        {"task item in quote", [](auto& b) { b.BeginBlockQuote(); }, [](auto& b) { b.BeginTaskListItem(true); },
         "A list item can only be opened inside a list"},
        {"item in item", [](auto& b) { b.BeginBulletList(true).BeginListItem(); }, [](auto& b) { b.BeginListItem(); },
         "A list item can only be opened inside a list"},
        {"level 0", [](auto&) {}, [](auto& b) { b.Heading(0, "x"); }, "Heading level must be between 1 and 6: 0"},
        {"level 7", [](auto&) {}, [](auto& b) { b.BeginHeading(7); }, "Heading level must be between 1 and 6: 7"},
        {"level -1", [](auto&) {}, [](auto& b) { b.BeginHeading(-1); }, "Heading level must be between 1 and 6: -1"},
        {"wrong kind", [](auto& b) { b.BeginParagraph(); }, [](auto& b) { b.EndHeading(); },
         "Cannot close Heading because it is not the innermost open node"},
        {"outer kind", [](auto& b) { b.BeginBlockQuote().BeginParagraph(); }, [](auto& b) { b.EndBlockQuote(); },
         "Cannot close BlockQuote because it is not the innermost open node"},
        {"nothing open", [](auto&) {}, [](auto& b) { b.EndStrikethrough(); },
         "Cannot close CustomInline because it is not the innermost open node"},
        {"bold closed as italic", [](auto& b) { b.BeginParagraph().BeginBold(); }, [](auto& b) { b.EndItalic(); },
         "Cannot close Emphasis because it is not the innermost open node"},
        {"table closed early", [](auto& b) { b.BeginTable({}).BeginTableRow(); }, [](auto& b) { b.EndTable(); },
         "Cannot close Table because it is not the innermost open node"},
        {"one open", [](auto& b) { b.BeginBlockQuote(); }, [](auto& b) { b.Build(); },
         "Cannot build the document because 1 node(s) are still open"},
        {"four open", [](auto& b) { b.BeginBulletList(true).BeginListItem().BeginParagraph().BeginLink("/", ""); },
         [](auto& b) { b.Build(); }, "Cannot build the document because 4 node(s) are still open"},
    };
    // The table covers three sorts of refusal: content the open node does not take, a close that
    // does not match the innermost open node, and a Build with nodes still open. Helpers such as
    // Paragraph and Image are included because they add several nodes and must refuse before the
    // first one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const IMarkdownDocumentBuilderPtr b = TMarkdownDocumentBuilder::Create();
        // Taken while nothing is open, because Build would raise once the setup has opened a node.
        // Since the document is live, it still shows everything added later.
        const IMarkdownDocumentPtr document = b->Build();
        c.Setup(*b);
        // The picture is taken after the setup, so it includes the nodes that are open at this
        // point.
        const QString before = DumpTree(document);
        EXPECT_ERROR_MESSAGE(EMarkdownError, c.Message, c.Failing(*b));
        // Equal pictures mean that the refused step left no half-made node behind.
        EXPECT_EQ(DumpTree(document), before);
    }
}

// A close that raises must not drop the paragraph from the open nodes. Otherwise the text would
// land in the document itself and the correct close would fail in its turn.
TEST(DocumentBuilderTest, RefusedCloseLeavesTheNodeOpen) {
    const IMarkdownDocumentBuilderPtr b = TMarkdownDocumentBuilder::Create();
    b->BeginParagraph();
    EXPECT_THROW(b->EndHeading(), EMarkdownError);
    b->Text("still inside").EndParagraph();
    EXPECT_EQ(DumpTree(b->Build()), "Doc[P[T:still inside]]");
}

// Only the table rules constrain nesting; other odd trees are the caller's to make.
TEST(DocumentBuilderTest, OtherNestingIsAccepted) {
    // A paragraph within a paragraph and a list within a heading are not things Markdown text
    // would give, yet the builder takes both without complaint.
    const IMarkdownDocumentPtr document = TMarkdownDocumentBuilder::Create()
                                              ->BeginParagraph()
                                              .Paragraph("inner")
                                              .EndParagraph()
                                              .BeginHeading(1)
                                              .BeginBulletList(true)
                                              .EndList()
                                              .EndHeading()
                                              .Build();
    EXPECT_EQ(DumpTree(document), "Doc[P[P[T:inner]]|H[L]]");
}

// Nesting of 100000 levels exhausts a small stack if opening, closing or releasing makes even one
// call per level. Each of these has to work by loops instead.
TEST(DocumentBuilderTest, VeryDeepTreeBuildsAndReleasesWithoutRecursion) {
    constexpr int Depth = 100000;
    OnSmallStack([&] {
        IMarkdownDocumentBuilderPtr b = TMarkdownDocumentBuilder::Create();
        for (int i = 0; i < Depth; ++i)
            b->BeginBlockQuote();
        b->Paragraph("core");
        for (int i = 0; i < Depth; ++i)
            b->EndBlockQuote();
        IMarkdownDocumentPtr document = b->Build();
        // Lets go of the builder first, so that the document pointer is the only owner left and
        // its reset really frees the tree here.
        b.reset();
        int depth = 0;
        // Walks down by a loop as well and stops at the innermost paragraph, so the count is
        // exactly the number of quotes.
        for (IMarkdownNodePtr node = document->GetChild(0); node->GetKind() == K::BlockQuote; node = node->GetChild(0))
            ++depth;
        EXPECT_EQ(depth, Depth);
        // Released inside the small stack on purpose. Left to a later scope, the teardown could
        // run with more room and hide a recursion.
        document.reset();
    });
}

} // namespace
