#include "lumora/core/ast/ast.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/output/ast_dump.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Lumora;

namespace {

using S = TMarkdownAstDumpStyle;

TEST(AstDumpTest, LinesShowEachNodesFieldsAndSegmentIndentedByDepth) {
    const QString source =
        QStringLiteral("# Hi\n\n- [x] a\t\"b\"\\\nc\n\n| x |\n|--:|\n| `y` |\n\n```js  z\nq\x01\n```\n");
    EXPECT_EQ(DumpMarkdownAst(TMarkdown::Parse(source, TMarkdownDialect::Gfm)),
              "Document [1,60)\n"
              "  Heading level=1 line=1 [1,5)\n"
              "    Text literal=\"Hi\" [3,5)\n"
              "  List ordered=false start=1 tight=true [7,21)\n"
              "    ListItem [7,21)\n"
              "      Paragraph [7,21)\n"
              "        CustomInline name=\"gfm-task-checked\" [9,12)\n"
              "        Text literal=\" a\\t\\\"b\\\"\" [12,18)\n"
              "        HardLineBreak [18,20)\n"
              "        Text literal=\"c\" [20,21)\n"
              "  Table [23,42)\n"
              "    TableRow header=true [0,0)\n"
              "      TableCell alignment=Right [0,0)\n"
              "        Text literal=\"x\" [0,0)\n"
              "    TableRow header=false [0,0)\n"
              "      TableCell alignment=Right [0,0)\n"
              "        CodeSpan literal=\"y\" [0,0)\n"
              "  CodeBlock fenced=true info=\"js  z\" literal=\"q\\x01\\n\" [44,55)\n");
    EXPECT_EQ(DumpMarkdownAst(nullptr), QString());
}

TEST(AstDumpTest, CompactPicturesOneLine) {
    const IMarkdownDocumentPtr document =
        TMarkdown::Parse(QStringLiteral("# T\n\n> a  \n> *b* ~~c~~\n"), TMarkdownDialect::Gfm);
    EXPECT_EQ(DumpMarkdownAst(document, S::Compact), "Doc[H[T:T]|Q[P[T:a|Hard|Em[T:b]|T: |Custom:del[T:c]]]]");
    EXPECT_EQ(DumpMarkdownAst(document, S::CompactBareText), "Doc[H[T]|Q[P[a|Hard|Em[b]| |Custom:del[c]]]]");
    // A kind outside the enumeration still shows, by its ordinal where the line form names it.
    const auto odd = MakeNode<TMarkdownAstNode>(static_cast<TMarkdownNodeKind>(40));
    EXPECT_EQ(DumpMarkdownAst(odd, S::Compact), "?");
    EXPECT_EQ(DumpMarkdownAst(odd), "Kind40 [0,0)\n");
}

// A deep tree's line picture grows with the square of its depth: it goes out in pieces of bounded size that
// make up the whole picture, in both forms.
TEST(AstDumpTest, WrittenInPiecesOfBoundedSize) {
    const IMarkdownDocumentPtr document =
        TMarkdown::Parse(QString(600, QLatin1Char('>')) + QStringLiteral(" a *b*"), TMarkdownDialect::Gfm);
    for (const S style : {S::Lines, S::Compact}) {
        const QString whole = DumpMarkdownAst(document, style);
        QString joined;
        qsizetype longest = 0;
        int pieces = 0;
        WriteMarkdownAst(document, style, [&](QStringView piece) {
            joined += piece;
            longest = std::max(longest, piece.size());
            ++pieces;
        });
        EXPECT_EQ(joined, whole);
        // No piece holds more than the bound and the line that crossed it.
        EXPECT_LE(longest, AstDumpPieceUnits + 1300);
        EXPECT_GT(pieces, style == S::Lines ? 4 : 0);
    }
    int calls = 0;
    WriteMarkdownAst(nullptr, S::Lines, [&calls](QStringView) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
