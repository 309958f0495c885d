/*
 * Checks the GFM dialect from Markdown source to HTML, and for tables also the syntax tree and its
 * source positions. Most tests hand pairs of source and expected HTML to ExpectHtml, which renders
 * them through Html. Tables, math, task lists and bare links have their own tests, with near
 * misses that must stay ordinary text beside the valid forms. The last test drives the inline
 * parser directly and compares its work counters for inputs of two sizes.
 */
#include "lumora/core/facade/markdown.h"
#include "lumora/core/facade/pipeline.h"
#include "lumora/core/parser/parser_blocks.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

QString Html(const QString& source) {
    return TMarkdown::ToHtml(source, TMarkdownDialect::Gfm);
}

struct THtmlCase {
    const char* Markdown;
    const char* Html;
};

// Compares as std::string so that a failure prints the HTML legibly, and adds the Markdown source
// to say which case failed.
void ExpectHtml(const std::vector<THtmlCase>& cases) {
    for (const THtmlCase& c : cases)
        EXPECT_EQ(Html(QString::fromUtf8(c.Markdown)).toStdString(), c.Html) << c.Markdown;
}

TEST(GfmTableTest, StartContinueAndCells) {
    // The delimiter row must have as many cells as the header, or both lines stay a paragraph.
    // Body rows are looser: cells beyond the header's count are dropped, missing ones are added
    // empty, and a line without pipes such as "x" is still a row. One dash is enough for a column,
    // and a colon on its left, right or both sides sets the alignment.
    ExpectHtml({
        {"a | b\n--- | :-:\n1 | 2 | 3\nx",
         "<table>\n<thead>\n<tr>\n<th>a</th>\n<th align=\"center\">b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
         "<td>1</td>\n<td align=\"center\">2</td>\n</tr>\n<tr>\n<td>x</td>\n<td align=\"center\"></td>\n</tr>\n"
         "</tbody>\n</table>\n"},
        {"| a |\n|---|", "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n"},
        {"a | b\n-- | -- | --", "<p>a | b\n-- | -- | --</p>\n"},
        {"a\n:-", "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n</tr>\n</thead>\n</table>\n"},
        {"| a |\n| :: |", "<p>| a |\n| :: |</p>\n"},
        {"| a |\n| - |\n> q", "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n<blockquote>\n<p>q</p>\n"
                              "</blockquote>\n"},
        {"| a |\n| - |\nplain words",
         "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>plain words</td>\n</tr>\n</tbody>\n"
         "</table>\n"},
        {"| a |\n| - |\n- item", "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n<ul>\n<li>item</li>\n"
                                 "</ul>\n"},
        {"| a \\| b | `c\\|d` |\n| - | - |",
         "<table>\n<thead>\n<tr>\n<th>a | b</th>\n<th><code>c|d</code></th>\n</tr>\n</thead>\n</table>\n"},
        {"| *a* |\n|:-:|\n| [x](/u) |",
         "<table>\n<thead>\n<tr>\n<th align=\"center\"><em>a</em></th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
         "<td align=\"center\"><a href=\"/u\">x</a></td>\n</tr>\n</tbody>\n</table>\n"},
    });
}

// A line that starts an HTML block ends a table as the other block starts do, a complete tag alone on its line
// among them; a tag followed by text is a row.
TEST(GfmTableTest, EndsAtTheStartOfAnHtmlBlock) {
    const char* table = "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n";
    for (const char* line : {"<!-- stability -->", "<div>", "<span>", "</td>", "<?x ?>"}) {
        const QString source = QStringLiteral("| a |\n| - |\n") + QString::fromUtf8(line) + QStringLiteral("\nnext\n");
        // ToUnsafeHtml keeps the raw line in the output, where it can be compared; ToHtml would
        // put the "raw HTML omitted" comment in its place.
        const QString html = TMarkdown::ToUnsafeHtml(source, TMarkdownDialect::Gfm);
        // Only the beginning is compared, because the kinds of HTML block end at different points
        // and "next" may fall inside or after the block.
        EXPECT_TRUE(html.startsWith(QString::fromUtf8(table) + QString::fromUtf8(line) + u'\n')) << line << "\n"
                                                                                                 << html.toStdString();
    }
    ExpectHtml({{"| a |\n| - |\n<span>x",
                 "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><!-- raw HTML omitted -->x"
                 "</td>\n</tr>\n</tbody>\n</table>\n"}});
}

// The delimiter row makes a table of the paragraph's last line when that line has as many cells; the lines
// before it stay a paragraph.
TEST(GfmTableTest, HeaderRowIsTheLastLineOfAParagraph) {
    // Leaves the table open, so a case can add a body or close it at once.
    const char* ab = "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n";
    const char* body12 = "<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n";
    const auto html = [](std::initializer_list<const char*> parts) {
        std::string out;
        for (const char* part : parts)
            out += part;
        return out;
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"Some intro text\n| a | b |\n|---|---|\n| 1 | 2 |",
         html({"<p>Some intro text</p>\n", ab, body12, "</table>\n"})},
        {"x\ny\na | b\n-- | --", html({"<p>x\ny</p>\n", ab, "</table>\n"})},
        // Too few cells on the last line: the delimiter row is paragraph text; a later one can still start a
        // table at the line before it.
        {"a | b | c\n--- | ---\na | b\n--- | ---", html({"<p>a | b | c\n--- | ---</p>\n", ab, "</table>\n"})},
        {"- p\n  a | b\n  -|-", html({"<ul>\n<li>p\n", ab, "</table>\n</li>\n</ul>\n"})},
        // Definitions before the header are taken as ever: the paragraph they leave empty goes.
        {"[r]: /u\n| a | b |\n|-|-|\n| [r] |",
         html({ab, "<tbody>\n<tr>\n<td><a href=\"/u\">r</a></td>\n<td></td>\n</tr>\n</tbody>\n</table>\n"})},
        // A setext underline still makes a heading of the whole paragraph.
        {"a\nb\n---", "<h2>a\nb</h2>\n"},
    };
    for (const auto& [markdown, expected] : cases)
        EXPECT_EQ(Html(QString::fromUtf8(markdown)).toStdString(), expected) << markdown;
}

TEST(GfmTableTest, ParagraphAndTableSplitTheSegments) {
    //                    12 3456789 01234 56789
    const QString source = "> p\n> | a |\n> |---|\n> | 1 |\n";
    // Offsets count from 1 and the end is exclusive. The quoted "p" is at 3 and its line break at
    // 4, hence (3, 4) for the text, while the paragraph begins at 1 with the ">" of its line. The
    // table likewise begins at 5 and ends at 28, the line break after its last pipe.
    const auto quote = TMarkdown::Parse(source, TMarkdownDialect::Gfm)->GetChild(0);
    ASSERT_EQ(quote->GetChildCount(), 2);
    EXPECT_EQ(quote->GetChild(0)->GetKind(), TMarkdownNodeKind::Paragraph);
    EXPECT_EQ(quote->GetChild(0)->GetSegment(), TMarkdownSegment::Create(1, 4));
    EXPECT_EQ(quote->GetChild(0)->GetChild(0)->GetSegment(), TMarkdownSegment::Create(3, 4));
    EXPECT_EQ(quote->GetChild(1)->GetKind(), TMarkdownNodeKind::Table);
    EXPECT_EQ(quote->GetChild(1)->GetSegment(), TMarkdownSegment::Create(5, 28));
    // With CR LF line breaks the paragraph ends before the CR.
    const auto document = TMarkdown::Parse("p\r\nq\r\n| a |\r\n|---|\r\n", TMarkdownDialect::Gfm);
    // "q" is at 4 and its CR at 5, so the paragraph ends at 5; the header's first pipe is at 7,
    // after the LF.
    EXPECT_EQ(document->GetChild(0)->GetSegment(), TMarkdownSegment::Create(1, 5));
    EXPECT_EQ(document->GetChild(1)->GetSegment(), TMarkdownSegment::Create(7, 19));
}

TEST(GfmTableTest, RowsAndCellsCarryAlignmentsButNoSegments) {
    const auto document = TMarkdown::Parse("| a | b |\n|:-|-:|\n| 1 |", TMarkdownDialect::Gfm);
    const auto table = document->GetChild(0);
    ASSERT_EQ(table->GetKind(), TMarkdownNodeKind::Table);
    EXPECT_EQ(table->GetSegment(), TMarkdownSegment::Create(1, 24));
    // The header and body rows are direct children of the table; the delimiter row gives no node,
    // only the alignments.
    ASSERT_EQ(table->GetChildCount(), 2);
    const auto body = dynamic_pointer_cast<IMarkdownTableRow>(table->GetChild(1));
    EXPECT_FALSE(body->GetIsHeader());
    ASSERT_EQ(body->GetChildCount(), 2);
    // The second cell is missing from the source row, yet the cell added for it still takes its
    // column's alignment.
    EXPECT_EQ(dynamic_pointer_cast<IMarkdownTableCell>(body->GetChild(1))->GetAlignment(),
              TMarkdownTableColumnAlignment::Right);
    EXPECT_EQ(body->GetChild(1)->GetChildCount(), 0) << "a missing cell is empty";
    // Real offsets start at 1, so 0 means that the node has no source position. This holds for the
    // text inside a cell too.
    EXPECT_EQ(body->GetSegment().StartOffset, 0);
    EXPECT_EQ(body->GetChild(0)->GetChild(0)->GetSegment().StartOffset, 0);
}

TEST(GfmTableTest, SplitTableRow) {
    // One pipe at either end is a border and makes no cell, so "|" gives none, whereas an empty
    // row gives one empty cell. Only "\|" is undone here; other escapes such as "\*" stay in the
    // cell text. An escaped pipe at the edge is content: "\|x\|" stands for "|x|".
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"a | b", {"a", "b"}},
        {"| a | b |", {"a", "b"}},
        {"|", {}},
        {"", {""}},
        {"a \\| b", {"a | b"}},
        // An escaped backslash does not escape the pipe after it; each escaped pipe is a pipe of the cell.
        {"a \\\\| b", {"a \\\\", "b"}},
        {"\\|x\\|| \\| ", {"|x|", "|"}},
        {"a \\* b |", {"a \\* b"}},
        {"| | x", {"", "x"}},
        {"  | a |  ", {"a"}},
    };
    for (const auto& [row, cells] : cases)
        EXPECT_EQ(SplitTableRow(row), cells) << row.toStdString();
}

TEST(GfmMathBlockTest, DollarFencesAndMathCodeFences) {
    // A block needs exactly two dollars alone on the opening line. With text beside them, or with
    // a third dollar, the source is a paragraph in which "$$" can still mark inline display math,
    // and the extra dollars become part of the formula. A block left open ends with its container.
    // For code fences the first word of the info string decides, in any case.
    ExpectHtml({
        {"$$\nx^2\n$$", "<div class=\"math\">\\[\nx^2\n\\]</div>\n"},
        {"$$x$$", "<p><span class=\"math\">\\[x\\]</span></p>\n"},
        {"$$$\nx\n$$$", "<p><span class=\"math\">\\[$\nx\n$\\]</span></p>\n"},
        {"- $$\n  a\n\n  b\n- c", "<ul>\n<li>\n<div class=\"math\">\\[\na\n\nb\n\\]</div>\n</li>\n<li>c</li>\n</ul>\n"},
        {"> $$\n> open", "<blockquote>\n<div class=\"math\">\\[\nopen\n\\]</div>\n</blockquote>\n"},
        {"```Math extra\ny\n```", "<div class=\"math\">\\[\ny\n\\]</div>\n"},
    });
    // Without the math extension a math fence stays code.
    EXPECT_EQ(TMarkdown::ToHtml("```math\ny\n```", TMarkdownDialect::CommonMark),
              "<pre><code class=\"language-math\">y\n</code></pre>\n");
}

TEST(GfmTaskListTest, MarkersOnlyAtTheStartOfAnItemsFirstParagraph) {
    // The marker needs whitespace and more text after it, so "[x]y" and a lone "[x]" remain plain
    // text.
    ExpectHtml({
        {"- [ ] later", "<ul>\n<li><input disabled=\"\" type=\"checkbox\"> later</li>\n</ul>\n"},
        {"- [X] done", "<ul>\n<li><input checked=\"\" disabled=\"\" type=\"checkbox\"> done</li>\n</ul>\n"},
        {"- [x]y", "<ul>\n<li>[x]y</li>\n</ul>\n"},
        {"- [x]", "<ul>\n<li>[x]</li>\n</ul>\n"},
        {"- a\n\n  [x] b", "<ul>\n<li>\n<p>a</p>\n<p>[x] b</p>\n</li>\n</ul>\n"},
        {"[x] not in a list", "<p>[x] not in a list</p>\n"},
    });
}

TEST(GfmAutolinkTest, WwwSchemeAndEmailLinks) {
    ExpectHtml({
        {"Visit www.example.com.", "<p>Visit <a href=\"http://www.example.com\">www.example.com</a>.</p>\n"},
        {"(www.example.com)", "<p>(<a href=\"http://www.example.com\">www.example.com</a>)</p>\n"},
        {"www.a.com/p(x)", "<p><a href=\"http://www.a.com/p(x)\">www.a.com/p(x)</a></p>\n"},
        {"www.a_b.c.d", "<p><a href=\"http://www.a_b.c.d\">www.a_b.c.d</a></p>\n"},
        {"www.a.b_c.d", "<p>www.a.b_c.d</p>\n"},
        {"xwww.a.com", "<p>xwww.a.com</p>\n"},
        {"x _www.a.com", "<p>x _<a href=\"http://www.a.com\">www.a.com</a></p>\n"},
        {"_www.a.com_", "<p><em>www.a.com</em></p>\n"},
        {"https://a.org/?q=1&amp;", "<p><a href=\"https://a.org/?q=1\">https://a.org/?q=1</a>&amp;</p>\n"},
        {"ftp://files.x.org/a", "<p><a href=\"ftp://files.x.org/a\">ftp://files.x.org/a</a></p>\n"},
        {"a.b+c@x.y.org", "<p><a href=\"mailto:a.b+c@x.y.org\">a.b+c@x.y.org</a></p>\n"},
        {"a@nodot", "<p>a@nodot</p>\n"},
        {"a@x.y-", "<p>a@x.y-</p>\n"},
        {"foo_bar@x.org", "<p><a href=\"mailto:foo_bar@x.org\">foo_bar@x.org</a></p>\n"},
        {"[see www.x.com](http://y)", "<p><a href=\"http://y\">see www.x.com</a></p>\n"},
    });
}

TEST(GfmInlineMathTest, DelimitersAndBoundaries) {
    // For a single "$", the opening one may not stand right after a letter or before a space, and
    // the closing one may not follow a space or precede a digit. In "$a $b$" the middle dollar
    // follows a space, so it can't close and becomes content. A single pair stays within one line,
    // unlike "$$". The form with backticks allows a bare dollar inside.
    ExpectHtml({
        {"a $x+1$ b", "<p>a <span class=\"math\">\\(x+1\\)</span> b</p>\n"},
        {"a $ x$ b", "<p>a $ x$ b</p>\n"},
        {"a$x$ b", "<p>a$x$ b</p>\n"},
        {"$x$1", "<p>$x$1</p>\n"},
        {"$$a\nb$$", "<p><span class=\"math\">\\[a\nb\\]</span></p>\n"},
        {"$a\nb$", "<p>$a\nb$</p>\n"},
        {"$`a$b`$", "<p><span class=\"math\">\\(a$b\\)</span></p>\n"},
        {"$\\$x$", "<p><span class=\"math\">\\(\\$x\\)</span></p>\n"},
        {"$a $b$", "<p><span class=\"math\">\\(a $b\\)</span></p>\n"},
    });
}

TEST(GfmInlineMathTest, HostileDollarsStayLinear) {
    const auto pipeline = TMarkdownPipeline::Create()->UseGfm().Build();
    // The pointer made by the cast lasts only for this statement; the pipeline variable keeps the
    // object alive while the parser is in use.
    const auto& configuration =
        std::dynamic_pointer_cast<IMarkdownPipelineConfigurationProvider>(pipeline)->GetConfiguration();
    TInlineParser parser(configuration);
    TLinkReferenceMap references;
    auto work = [&](const QString& text) {
        TMarkdownAstNode paragraph(TMarkdownNodeKind::Paragraph);
        parser.ParseInto(paragraph, text, references, nullptr);
        // Counts steps instead of time, so the result doesn't depend on the machine. The parser is
        // reused, so the counters must start afresh with each text: a running total would make the
        // second figure about three times the first.
        return parser.Work().CharactersScanned + parser.Work().NodesCreated;
    };
    // In "$a $a $a" the later dollars follow a space and can't close, so a parser that searched to
    // the end from each opening dollar would do quadratic work.
    for (const QString& unit :
         {QStringLiteral("$a "), QStringLiteral("$$a "), QStringLiteral("a@b.c "), QStringLiteral("www.a.b)")}) {
        const int64_t small = work(unit.repeated(20000));
        const int64_t large = work(unit.repeated(40000));
        // Twice the input should cost about twice the work, and quadratic growth would cost four
        // times; 5/2 leaves room for fixed costs.
        EXPECT_LE(large, small * 5 / 2) << unit.toStdString();
        // Caps the cost itself at 40 steps per character, since growth can be linear and still
        // wasteful: "$a " repeated 20000 times is 60000 characters, so at most 2400000 steps.
        EXPECT_LE(small, 40 * 20000 * unit.size()) << unit.toStdString();
    }
}

} // namespace
