/*
 * Tests of the Markdown block parser, which feed small sources through the parse entry points and
 * compare the resulting trees. Most expectations are one-line pictures of the tree written by a
 * non-recursive walk, so a wrong block, a wrong nesting or a stray line break shows up as a plain
 * string difference. Others check source offsets, agreement between two ways of holding the
 * source, and agreement between parsing in pieces and parsing whole. The last part generates
 * inputs at two sizes and compares the parser's own work counters per character, which makes the
 * growth check independent of the machine's speed.
 */
#include "lumora/core/ast/ast.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/facade/pipeline.h"
#include "lumora/core/output/ast_dump.h"
#include "lumora/core/output/html_renderer.h"
#include "lumora/core/parser/parser_blocks.h"
#include "tests/support/document_trees.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

using namespace Lumora;

namespace {

using Lumora::Testing::OnSmallStack;

using K = TMarkdownNodeKind;

// Takes its argument by value, so the caller's string stays as it was. Line feeds alone are
// rewritten: a tab reaches the picture as a real tab, which is why some expected strings hold one.
QString Escaped(QString text) {
    text.replace(u'\n', QStringLiteral("\\n"));
    return text;
}

// A compact, one-line picture of the block structure: Kind(details)[children].
QString Describe(const IMarkdownNodePtr& root) {
    // One pending step of the walk: either a node to print, or, with Leave set and Node null, the
    // point where a parent's bracket has to close.
    struct Frame {
        IMarkdownNodePtr Node;
        bool Leave;
    };
    QString out;
    // The explicit stack replaces recursion, so the depth of a tree costs heap memory and not call
    // stack.
    std::vector<Frame> stack{{root, false}};
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        if (frame.Leave) {
            out += u']';
            continue;
        }
        const IMarkdownNodePtr& node = frame.Node;
        // A space separates siblings. Nothing goes before the root or straight after an opening
        // bracket, so two items read as [LI LI].
        if (!out.isEmpty() && !out.endsWith(u'['))
            out += u' ';
        switch (node->GetKind()) {
        case K::Document:
            out += "Doc";
            break;
        case K::Paragraph:
            out += "P";
            break;
        case K::Heading:
            out += "H" + QString::number(dynamic_pointer_cast<IMarkdownHeading>(node)->GetLevel());
            break;
        case K::ThematicBreak:
            out += "HR";
            break;
        case K::CodeBlock: {
            auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node);
            // The two code forms stay distinguishable: "```js" around "x" gives Fence(js|x\n), and
            // the same text indented by four spaces gives Code(x\n). The bar is printed even when
            // the info string is empty, as in Fence(|x\n).
            out += (code->GetIsFenced() ? "Fence(" + code->GetInfoString() + "|" : QString("Code(")) +
                   Escaped(code->GetLiteral()) + ")";
            break;
        }
        case K::BlockQuote:
            out += "Quote";
            break;
        case K::List: {
            auto list = dynamic_pointer_cast<IMarkdownList>(node);
            // Tightness is written only when it is absent: a tight list starting at 3 is OL3, a
            // loose bullet list is ULloose.
            out += QString(list->GetIsOrdered() ? "OL" + QString::number(list->GetStartNumber()) : "UL") +
                   (list->GetIsTight() ? "" : "loose");
            break;
        }
        case K::ListItem:
            out += "LI";
            break;
        case K::HtmlBlock:
            out += "Html(" + Escaped(dynamic_pointer_cast<IMarkdownText>(node)->GetLiteral()) + ")";
            break;
        case K::Text:
            out += "'" + Escaped(dynamic_pointer_cast<IMarkdownText>(node)->GetLiteral()) + "'";
            break;
        case K::SoftLineBreak:
            out += "SB";
            break;
        case K::HardLineBreak:
            out += "BR";
            break;
        case K::Emphasis:
            out += "Em";
            break;
        case K::Strong:
            out += "Strong";
            break;
        case K::CodeSpan:
            out += "`" + dynamic_pointer_cast<IMarkdownText>(node)->GetLiteral() + "`";
            break;
        case K::InlineHtml:
            out += dynamic_pointer_cast<IMarkdownText>(node)->GetLiteral();
            break;
        // Autolinks share the Link( form with ordinary links, so a picture cannot tell those two
        // apart.
        case K::Link:
        case K::Image:
        case K::Autolink:
            out += QString(node->GetKind() == K::Image ? "Img(" : "Link(") +
                   dynamic_pointer_cast<IMarkdownLink>(node)->GetDestination() + ")";
            break;
        default:
            // A kind without a case of its own prints as its number, so it appears in the string
            // difference instead of vanishing from the picture.
            out += "?" + QString::number(static_cast<int>(node->GetKind()));
        }
        // Childless nodes get no brackets at all, so an empty heading is H3 and an empty item is
        // LI. The closing step is pushed first and the children from last to first; since the
        // stack pops in reverse, the first child is printed first and the bracket comes after all
        // descendants.
        if (node->GetChildCount() > 0) {
            out += u'[';
            stack.push_back({nullptr, true});
            for (int i = node->GetChildCount() - 1; i >= 0; --i)
                stack.push_back({node->GetChild(i), false});
        }
    }
    return out;
}

// Pins the dialect to CommonMark, so the expected strings using this helper hold no extension
// nodes. The std::string result is one that gtest prints readably on a mismatch.
std::string Blocks(const QString& source) {
    return Describe(TMarkdown::Parse(source, TMarkdownDialect::CommonMark)).toStdString();
}

// Several cases sit on the edge of a rule. An ordered list interrupts a paragraph only when it
// starts at 1, so "a\n2. b" stays text while "a\n1. b" opens a list. An empty item cannot
// interrupt either, so "a\n+" is text, but "a\n-" is a setext underline. Ten digits are one more
// than a list number may have. A backtick fence may not have a backtick in its info string, so in
// "``` a`b\nx\n```" the last line opens a new, empty fence.
TEST(BlockParserTest, BlockStartsOpenContinueAndClose) {
    // Each pair is a source and its picture. Widths matter in them: in "-     code" the marker
    // takes one of the five spaces and the other four make an indented code block. In the code
    // block with a line of six spaces, four are stripped and two stay in the literal, while blank
    // lines at the block's end are dropped.
    const std::vector<std::pair<QString, std::string>> cases = {
        {"   # Heading", "Doc[H1['Heading']]"},
        {"    # Heading", "Doc[Code(# Heading\\n)]"},
        {"####### seven", "Doc[P['####### seven']]"},
        {"#5 bolt", "Doc[P['#5 bolt']]"},
        {"# foo ##  ", "Doc[H1['foo']]"},
        {"# foo#", "Doc[H1['foo#']]"},
        {"### ###", "Doc[H3]"},
        {"Foo\n---", "Doc[H2['Foo']]"},
        {"Foo\nbar\n===", "Doc[H1['Foo' SB 'bar']]"},
        {"Foo\n\n---", "Doc[P['Foo'] HR]"},
        {"* * *", "Doc[HR]"},
        {"- foo\n***\n- bar", "Doc[UL[LI[P['foo']]] HR UL[LI[P['bar']]]]"},
        {"a\n2. b", "Doc[P['a' SB '2. b']]"},
        {"a\n1. b", "Doc[P['a'] OL1[LI[P['b']]]]"},
        {"a\n+", "Doc[P['a' SB '+']]"},
        {"a\n-", "Doc[H2['a']]"},
        {"-     code", "Doc[UL[LI[Code(code\\n)]]]"},
        {"3. x\n4. y", "Doc[OL3[LI[P['x']] LI[P['y']]]]"},
        {"- a\n+ b", "Doc[UL[LI[P['a']]] UL[LI[P['b']]]]"},
        {"1234567890. x", "Doc[P['1234567890. x']]"},
        {"> a\nlazy\n> b", "Doc[Quote[P['a' SB 'lazy' SB 'b']]]"},
        {"> a\n---", "Doc[Quote[P['a']] HR]"},
        {">     code\n>\n>     more", "Doc[Quote[Code(code\\n\\nmore\\n)]]"},
        {"``` a`b\nx\n```", "Doc[P['``` a`b' SB 'x'] Fence(|)]"},
        {"~~~ a`b\nx\n~~~", "Doc[Fence(a`b|x\\n)]"},
        {"```  a\\*b &amp; c  \ny", "Doc[Fence(a*b & c|y\\n)]"},
        {"  ```\n  a\n b\nc\n  ```", "Doc[Fence(|a\\nb\\nc\\n)]"},
        {"````\n```\n````", "Doc[Fence(|```\\n)]"},
        {"    a\n      \n    b\n\n\n", "Doc[Code(a\\n  \\nb\\n)]"},
        {"\tfoo\tbaz", "Doc[Code(foo\tbaz\\n)]"},
        {"<!-- x --> y\nz", "Doc[Html(<!-- x --> y) P['z']]"},
        {"<div>\nx\n\ny", "Doc[Html(<div>\\nx) P['y']]"},
        {"a\n<span>", "Doc[P['a' SB <span>]]"},
        {"a\n\n<span>\nb", "Doc[P['a'] Html(<span>\\nb)]"},
        {"<script>\n\nx</script>\ny", "Doc[Html(<script>\\n\\nx</script>) P['y']]"},
        {"a\n<div>", "Doc[P['a'] Html(<div>)]"},
        // Each kind of HTML block ends on the line that holds its closer, wherever on the line.
        {"<pre>\nx</PRE> tail\ny", "Doc[Html(<pre>\\nx</PRE> tail) P['y']]"},
        {"<style\nx\n</style\n</stYle>\nz", "Doc[Html(<style\\nx\\n</style\\n</stYle>) P['z']]"},
        {"<!--\n-- >\n-->\ny", "Doc[Html(<!--\\n-- >\\n-->) P['y']]"},
        {"<?php\n? >\nx ?>\ny", "Doc[Html(<?php\\n? >\\nx ?>) P['y']]"},
        {"<!DOCTYPE\nhtml>\ny", "Doc[Html(<!DOCTYPE\\nhtml>) P['y']]"},
        {"<![CDATA[\nx ]] >\n]]>\ny", "Doc[Html(<![CDATA[\\nx ]] >\\n]]>) P['y']]"},
        // Without a tag name no block opens. Tag names are ASCII: letters that fold to ASCII ones (U+017F to
        // "s", U+212A to "k") name no element, start no block of any kind and end no raw text element.
        {"< a>\nb", "Doc[P['< a>' SB 'b']]"},
        {QString::fromUtf8("<\u017Fcript>\nx\n\ny"), "Doc[P['<\u017Fcript>' SB 'x'] P['y']]"},
        {QString::fromUtf8("<\u017Ftyle>\n\n*x*"), "Doc[P['<\u017Ftyle>'] P[Em['x']]]"},
        {QString::fromUtf8("<trac\u212A>\nx\n\ny"), "Doc[P['<trac\u212A>' SB 'x'] P['y']]"},
        {QString::fromUtf8("\n<\u212Abd>\n\ny"), "Doc[P['<\u212Abd>'] P['y']]"},
        {QString::fromUtf8("<script>\n</\u017Fcript>\n\ny"), "Doc[Html(<script>\\n</\u017Fcript>\\n\\ny)]"},
        {"<style>\n</STYLE>\ny", "Doc[Html(<style>\\n</STYLE>) P['y']]"},
        // A block element's name in any case, ended by a space or tab, ">" or "/>", interrupts a paragraph;
        // a longer name that starts with one, an end tag of a raw text element, or "h7" does not.
        {"a\n<DIV class=x>\nb", "Doc[P['a'] Html(<DIV class=x>\\nb)]"},
        {"a\n</Table\ty", "Doc[P['a'] Html(</Table\ty)]"},
        {"a\n<pref>\n<hr/>", "Doc[P['a' SB <pref>] Html(<hr/>)]"},
        {"a\n<h7>\n<H6>", "Doc[P['a' SB <h7>] Html(<H6>)]"},
        {"</pre>\nx\n\ny", "Doc[Html(</pre>\\nx) P['y']]"},
    };
    // The source goes into the failure message because the loop reports the same line for all
    // cases. EXPECT keeps the loop running, so one run lists every mismatch.
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(Blocks(source), expected) << source.toStdString();
}

// A list is loose when a blank line separates two of its items or two direct children of one item.
// A blank line inside a fence, or after the last item, does not count. In "- a\n  - b\n\n    c\n-
// d" the blank line lies between children of the inner item, so the inner list is loose and the
// outer one stays tight.
TEST(BlockParserTest, ListTightness) {
    const std::vector<std::pair<QString, std::string>> cases = {
        {"- a\n- b", "Doc[UL[LI[P['a']] LI[P['b']]]]"},
        {"- a\n\n- b", "Doc[ULloose[LI[P['a']] LI[P['b']]]]"},
        {"- a\n\n  b", "Doc[ULloose[LI[P['a'] P['b']]]]"},
        {"- a\n  ```\n\n  ```\n- b", "Doc[UL[LI[P['a'] Fence(|\\n)] LI[P['b']]]]"},
        {"- a\n  - b\n\n    c\n- d", "Doc[UL[LI[P['a'] ULloose[LI[P['b'] P['c']]]] LI[P['d']]]]"},
        {"- a\n- b\n\n", "Doc[UL[LI[P['a']] LI[P['b']]]]"},
        {"-\n  foo\n-\n\n- bar", "Doc[ULloose[LI[P['foo']] LI LI[P['bar']]]]"},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(Blocks(source), expected) << source.toStdString();
}

// Definitions are cut from the start of a paragraph, and what is left decides the block. With
// nothing left above it, "===" has no text to underline and becomes a paragraph itself; with "Foo"
// left it makes a heading. A quote that held just a definition remains as an empty Quote.
TEST(BlockParserTest, ReferenceDefinitionsLeaveTheTreeButStillResolve) {
    EXPECT_EQ(Blocks("[a]: /url\n[b]: /other 'title'\n\npara"), "Doc[P['para']]");
    EXPECT_EQ(Blocks("[a]: /url\nrest"), "Doc[P['rest']]");
    EXPECT_EQ(Blocks("[a]: /url\n==="), "Doc[P['===']]");
    EXPECT_EQ(Blocks("[a]: /url\nFoo\n==="), "Doc[H1['Foo']]");
    EXPECT_EQ(Blocks("> [a]: /url\n\nx"), "Doc[Quote P['x']]");
    // A paragraph keeps its segment from its first line even when definitions went first.
    const auto document = TMarkdown::Parse("[a]: /url\nrest", TMarkdownDialect::CommonMark);
    // Offsets count from 1 and the end is exclusive: the source has 14 characters, so the
    // paragraph runs from 1 to 15.
    EXPECT_EQ(document->GetChild(0)->GetSegment(), TMarkdownSegment::Create(1, 15));
    // The text node, unlike its paragraph, starts after the definition: nine characters and a line
    // feed come first, so "rest" begins at 11.
    EXPECT_EQ(document->GetChild(0)->GetChild(0)->GetSegment(), TMarkdownSegment::Create(11, 15));
}

TEST(BlockParserTest, SegmentsAndSourceLines) {
    //                          123 4567 8901 2345678 9
    const QString source = "# A\n\nFoo\n---\n```\ncode\n```\n> q\n";
    const auto document = TMarkdown::Parse(source, TMarkdownDialect::CommonMark);
    // ASSERT ends the test here on a wrong count, before the lines below index children 0 to 3.
    ASSERT_EQ(document->GetChildCount(), 4);
    // The document's segment takes in the final line feed: 30 characters give an end of 31.
    EXPECT_EQ(document->GetSegment(), TMarkdownSegment::Create(1, static_cast<int>(source.size()) + 1));
    auto atx = dynamic_pointer_cast<IMarkdownHeading>(document->GetChild(0));
    EXPECT_EQ(atx->GetSegment(), TMarkdownSegment::Create(1, 4));
    EXPECT_EQ(atx->GetSourceLine(), 1);
    EXPECT_EQ(atx->GetChild(0)->GetSegment(), TMarkdownSegment::Create(3, 4));
    auto setext = dynamic_pointer_cast<IMarkdownHeading>(document->GetChild(1));
    EXPECT_EQ(setext->GetSegment(), TMarkdownSegment::Create(6, 9)) << "the underline is outside the heading";
    EXPECT_EQ(setext->GetSourceLine(), 3);
    EXPECT_EQ(document->GetChild(2)->GetSegment(), TMarkdownSegment::Create(14, 22))
        << "the closing fence is outside the block";
    auto quote = document->GetChild(3);
    // The quote starts at its ">" at 27 and ends before the line feed at 30, while its text starts
    // at 29, past the marker and the space.
    EXPECT_EQ(quote->GetSegment(), TMarkdownSegment::Create(27, 30));
    EXPECT_EQ(quote->GetChild(0)->GetChild(0)->GetSegment(), TMarkdownSegment::Create(29, 30));
    // A partly consumed tab gives text that is not in the source: no mapping for that line.
    const auto tabbed = TMarkdown::Parse(">\t\tcode", TMarkdownDialect::CommonMark);
    // The first tab reaches from column 1 to column 4 and the quote marker takes one column of it,
    // leaving two. The second tab adds four, which makes six: four are the code indent and two
    // remain as spaces in the literal.
    EXPECT_EQ(Describe(tabbed), "Doc[Quote[Code(  code\\n)]]");
}

// The source mixes CRLF with lone CR. Without the CR as a line end, "- b" and "- c" would share
// one line and the second item would not exist.
TEST(BlockParserTest, CrLfAndCrSourcesParseLikeLf) {
    EXPECT_EQ(Blocks("# A\r\n\r\n- b\r- c\r"), "Doc[H1['A'] UL[LI[P['b']] LI[P['c']]]]");
}

// Parsing, rendering, walking and freeing the trees all happen inside the lambda, so recursion by
// nesting depth in any of them would show up there. The counts and the HTML are carried out by
// reference and checked afterwards.
TEST(BlockParserTest, DeepNestingCostsNoStack) {
    int quoteDepth = 0;
    int itemDepth = 0;
    QString html;
    OnSmallStack([&] {
        auto document = TMarkdown::Parse(QString(100000, u'>') + " deep", TMarkdownDialect::Gfm);
        IMarkdownNodePtr walk = document;
        while (walk->GetChildCount() > 0 && walk->GetChild(0)->GetKind() == K::BlockQuote) {
            walk = walk->GetChild(0);
            ++quoteDepth;
        }
        html = TMarkdown::ToHtml(QString(100000, u'>'), TMarkdownDialect::Gfm);
        // Freeing the tree is part of the test. The document is let go here and walk is pointed
        // elsewhere below, both still inside the lambda.
        document.reset();
        // Each marker opens a list inside the item before it, so one line nests 10000 items. The
        // final "x" is needed: a line of nothing but dashes and spaces would be a thematic break.
        const QString items = QStringLiteral("- ").repeated(10000) + "x";
        auto list = TMarkdown::Parse(items, TMarkdownDialect::Gfm);
        walk = list;
        while (walk->GetChildCount() > 0) {
            walk = walk->GetChild(walk->GetChildCount() - 1);
            // Lists and items alternate on the way down, so counting items alone gives the number
            // of markers.
            if (walk->GetKind() == K::ListItem)
                ++itemDepth;
        }
    });
    EXPECT_EQ(quoteDepth, 100000);
    EXPECT_EQ(itemDepth, 10000);
    EXPECT_EQ(html.count(QStringLiteral("<blockquote>")), 100000);
}

// Shapes that once made the block structure's passes superlinear: each line of a staircase is indented past
// every open container, and each paragraph's definition closes a block among many siblings.
struct TBlockWorkShape {
    // Becomes the last part of the test's name, so it must be unique among the shapes and use only
    // letters, digits and underscores.
    const char* Name;
    // The smaller of the two sizes measured; the test also runs at 2 * N.
    int N;
    // The input at a size; Make(2 * N) is about twice as long as Make(N).
    std::function<QString(int n)> Make;
    // The nesting depth of the last line's deepest item, counted in items; 0 when the shape does not nest.
    std::function<int(int n)> ItemDepth;
};

// gtest finds this overload by argument type and uses it to print the parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const TBlockWorkShape& shape, std::ostream* out) {
    *out << shape.Name;
}

// A staircase of n levels is about n * n / 2 lines' worth of prefix: levels grow with the square root.
int StaircaseLevels(int n) {
    // For 90000 this gives 300 levels and for 180000 it gives 424. In the list staircase those are
    // 92100 and 182744 characters, so doubling n about doubles the text even though the depth
    // grows by a factor of 1.4.
    return static_cast<int>(std::lround(std::sqrt(static_cast<double>(n))));
}

const std::vector<TBlockWorkShape>& BlockWorkShapes() {
    static const std::vector<TBlockWorkShape> shapes = {
        {"ListStaircase", 90000,
         [](int n) {
             QString text;
             // Line k is indented by 2 * k, exactly the width of the k markers above it, so it
             // continues all open items and opens one more inside the deepest.
             for (int k = 0; k < StaircaseLevels(n); ++k)
                 text += QString(2 * k, u' ') + QStringLiteral("- level\n");
             return text;
         },
         [](int n) { return StaircaseLevels(n); }},
        // Items and quotes alternate: each line continues every item (by indent) and quote (by "> ") so far.
        {"QuoteInItemStaircase", 90000,
         [](int n) {
             QString text;
             for (int k = 0; k < StaircaseLevels(n); ++k)
                 text += QStringLiteral("  > ").repeated(k) + QStringLiteral("- > level\n");
             return text;
         },
         [](int n) { return StaircaseLevels(n); }},
        {"ParagraphsWithDefinitions", 5000,
         [](int n) {
             QString text;
             // A single arg call fills all four places, since it replaces every occurrence of %1.
             // Each round adds one paragraph that stays and one that holds nothing but a
             // definition and so leaves the tree.
             for (int i = 0; i < n; ++i)
                 text += QStringLiteral("Paragraph %1 with [a link][r%1].\n\n[r%1]: /target/%1\n\n").arg(i);
             return text;
         },
         [](int) { return 0; }},
    };
    return shapes;
}

// A block's content that grows as one run of the source is a slice of it; a source without a buffer of its
// own takes the copying path for every line. Both must give the same tree, line by line where a prefix, a
// tab, a CR or the end of the text breaks the run. A closed paragraph of several runs is read back from the
// source when its inlines are parsed: runs of lines under container prefixes, with each kind of break, with
// definitions cut from its start, and as a heading.
TEST(BlockParserTest, ContentSlicedFromTheSourceParsesLikeCopiedContent) {
    // The samples differ in where a block's content stops being contiguous in the source. In ">
    // quote\nlazy line\n> more\n" the text runs on through the lazy line, and then the prefix of
    // the third line breaks it.
    const char* const sources[] = {
        "para\nnext line\n\nsecond\n",
        "para\n  indented continuation\nand back\n",
        "> quote\nlazy line\n> more\n",
        "- item\n  continued\n\n  second para\n- [ ] task\n",
        ">\t\tcode in a quote\n\ttabbed\n",
        "    code\n      deeper\n\n    after a blank\n",
        "no line feed at the end",
        "a\r\nb\r\n\r\nc\rd\r",
        "Title\n===\nSub\n---\n",
        "[a]: /u\npara [a]\n[b]: /v\n",
        "```js\nfenced\n```\n<div>\nhtml\n\n</div>\n",
        "| a | b |\n|---|---|\n| 1 | 2 |\nafter\n",
        "# heading\n***\n",
        "- item\r\n  continued `code\r\n  span`\r\n  third\r\n",
        "> a\r> b *emph\rlazy* c\rd\r",
        "- [x]: /u\n  [y]: /v\n  text [x]\n  more [y]\n",
        "> quoted\n> last line without a break",
        "- Title\n  continued\n  ---\n",
        "- [a]: /u\n  text\n  ===",
        "> [a]: /u\n> ===",
    };
    for (const char* text : sources) {
        const QString source = QString::fromUtf8(text);
        // Wraps the same characters without copying them, which makes the source without a buffer
        // of its own. It points into source, so source has to outlive it and must not be changed
        // meanwhile.
        const QString raw = QString::fromRawData(source.constData(), source.size());
        // Both dialects run because the table and the task item are extension syntax, and their
        // lines are ordinary text under CommonMark.
        for (const TMarkdownDialect dialect : {TMarkdownDialect::CommonMark, TMarkdownDialect::Gfm}) {
            EXPECT_EQ(DumpMarkdownAst(TMarkdown::Parse(source, dialect)),
                      DumpMarkdownAst(TMarkdown::Parse(raw, dialect)))
                << Escaped(source).toStdString();
            EXPECT_EQ(TMarkdown::ToHtml(source, dialect), TMarkdown::ToHtml(raw, dialect))
                << Escaped(source).toStdString();
        }
    }
}

// The pieces of a parse are the top-level blocks of the whole parse, in order and each once; a reference
// defined late still resolves, alerts are made within a piece, and a piece is let go before the next comes.
TEST(BlockParserTest, PiecesAreTheTopLevelBlocksOfTheWholeParse) {
    const QString source = QStringLiteral("[TOC]\n\n# Title\n\n> [!NOTE]\n> alert body\n\n- tight\n- list\n\n"
                                          "1. loose\n\n2. list\n\nuse [ref] and [later]\n\n<div>\nraw\n</div>\n\n"
                                          "| a | b |\n|---|---|\n| 1 | ~~2~~ |\n\n```js\ncode\n```\n\n[ref]: /r\n\n"
                                          "para\nlazy **strong**\n***\n[later]: /l 'title'\n");
    const IMarkdownPipelinePtr pipeline = TMarkdown::CachedPipeline(TMarkdownDialect::Gfm, false);
    // The parsers below are constructed directly, so they need the configuration, which the
    // pipeline hands out through this second interface.
    const auto& configuration =
        std::dynamic_pointer_cast<IMarkdownPipelineConfigurationProvider>(pipeline)->GetConfiguration();
    const IMarkdownDocumentPtr whole = pipeline->Parse(source);
    QStringList wholeBlocks;
    for (int i = 0; i < whole->GetChildCount(); ++i)
        wholeBlocks << DumpMarkdownAst(whole->GetChild(i));
    // Rendered with the same options and hooks as the pieces below, so a difference between the
    // two strings can come only from the splitting.
    const QString wholeHtml =
        TMarkdownHtmlRenderer::RenderDocument(whole, configuration.RendererOptions(), &configuration.RendererHooks());
    struct TCase {
        int PieceUnits;
        int Pieces; // 0: more than two
    };
    // A size of 1 must give one piece for each top-level block, and 1 << 20, far more than the
    // source's length, must give a single piece. For 60 the exact count is left open, so the test
    // does not depend on where the cuts fall.
    for (const TCase& test : {TCase{1, static_cast<int>(wholeBlocks.size())}, TCase{60, 0}, TCase{1 << 20, 1}}) {
        QStringList blocks;
        int pieces = 0;
        // End of the previous piece. Offsets start at 1, so 0 lets the first piece pass the order
        // check.
        int lastEnd = 0;
        std::optional<Testing::TReleaseWatch> previous;
        TBlockParser parser(configuration);
        parser.ParseInPieces(source, test.PieceUnits, [&](const IMarkdownDocumentPtr& piece) {
            // Has to run before emplace, which moves the watch on to the new piece. The first
            // piece has no predecessor to check.
            EXPECT_TRUE(!previous || previous->Released()) << "a piece is let go before the next is built";
            previous.emplace(piece);
            ++pieces;
            // Inside a lambda ASSERT returns from the lambda alone, so a failure skips this piece
            // and the parse goes on; the comparison of blocks then fails too.
            ASSERT_GT(piece->GetChildCount(), 0);
            EXPECT_EQ(piece->GetSegment().StartOffset, piece->GetChild(0)->GetSegment().StartOffset);
            // Ends are exclusive, so a piece may start exactly at the last end. Gaps are allowed
            // as well, since blank lines and definitions belong to no block.
            EXPECT_GE(piece->GetSegment().StartOffset, lastEnd);
            lastEnd = piece->GetSegment().EndOffset;
            for (int i = 0; i < piece->GetChildCount(); ++i)
                blocks << DumpMarkdownAst(piece->GetChild(i));
        });
        // Comparing the joined lists catches a block that is lost, repeated, out of order or built
        // differently.
        EXPECT_EQ(blocks, wholeBlocks) << "piece units " << test.PieceUnits;
        if (test.Pieces > 0)
            EXPECT_EQ(pieces, test.Pieces) << "piece units " << test.PieceUnits;
        else
            EXPECT_GT(pieces, 2);

        QString html;
        TBlockParser renderingParser(configuration);
        // Control is inverted here: the renderer receives the parse as a function and passes in
        // its own callback, which ParseInPieces calls for each piece. The finished HTML leaves
        // through the last argument, bit by bit.
        TMarkdownHtmlRenderer::RenderPiecesTo(
            [&](const auto& render) { renderingParser.ParseInPieces(source, test.PieceUnits, render); },
            configuration.RendererOptions(), &configuration.RendererHooks(),
            [&html](QStringView piece) { html += piece; });
        EXPECT_EQ(html, wholeHtml) << "piece units " << test.PieceUnits;
    }
    // The comparisons above would also hold if both sides lacked the alert or the late link, so
    // these two lines check that the whole rendering really contains them.
    EXPECT_TRUE(wholeHtml.contains(QStringLiteral("markdown-alert-note")));
    EXPECT_TRUE(wholeHtml.contains(QStringLiteral("<a href=\"/l\" title=\"title\">later</a>")));

    // A source of definitions alone has no blocks, so the callback must not run even at the
    // smallest piece size.
    int emptyPieces = 0;
    TBlockParser parser(configuration);
    parser.ParseInPieces(QStringLiteral("[only]: /definitions\n"), 1,
                         [&](const IMarkdownDocumentPtr&) { ++emptyPieces; });
    EXPECT_EQ(emptyPieces, 0) << "no piece without blocks";
}

class BlockWorkTest : public ::testing::TestWithParam<TBlockWorkShape> {};

TEST_P(BlockWorkTest, WorkGrowsLinearlyWithTheInput) {
    const TBlockWorkShape& shape = GetParam();
    // Static, so the pipeline is built once and shared by the tests of all shapes.
    static const IMarkdownPipelinePtr pipeline = TMarkdownPipeline::Create()->UseGfm().Build();
    const auto& configuration =
        std::dynamic_pointer_cast<IMarkdownPipelineConfigurationProvider>(pipeline)->GetConfiguration();
    struct TMeasure {
        double PerCharacter;
        int ItemDepth;
    };
    // Parses one input of size n and returns the work per character, which stays level when the
    // work is linear. A fresh parser for each call keeps the counters of one size out of the
    // other.
    auto measure = [&](int n) {
        const QString text = shape.Make(n);
        TBlockParser parser(configuration);
        const IMarkdownDocumentPtr document = parser.Parse(text);
        const int64_t work = parser.Work().CharactersScanned + parser.Work().BlocksVisited;
        int itemDepth = 0;
        // Follows the last child at each level, because the newest line of a staircase always
        // nests under the latest item. The loop stops at a leaf.
        for (IMarkdownNodePtr walk = document; walk->GetChildCount() > 0;) {
            walk = walk->GetChild(walk->GetChildCount() - 1);
            if (walk->GetKind() == K::ListItem)
                ++itemDepth;
        }
        return TMeasure{static_cast<double>(work) / static_cast<double>(text.size()), itemDepth};
    };
    const TMeasure small = measure(shape.N);
    const TMeasure large = measure(2 * shape.N);
    // Guards the measurement itself: if the staircase collapsed into flat text, the work could
    // look linear without any nesting being tested. The list shape must reach 300 items here and
    // 424 at the doubled size.
    EXPECT_EQ(small.ItemDepth, shape.ItemDepth(shape.N)) << "the shape nests as meant";
    EXPECT_EQ(large.ItemDepth, shape.ItemDepth(2 * shape.N));
    // Twice the input costs at most 2.2 times the work.
    EXPECT_LE(large.PerCharacter, small.PerCharacter * 1.1);
    // The ratio above cannot see a cost that is high at both sizes, so this bounds the cost per
    // character itself.
    EXPECT_LE(small.PerCharacter, 8.0);
}

// The generator names each test after its shape instead of an index, so a failure and a filter can
// refer to ListStaircase directly.
INSTANTIATE_TEST_SUITE_P(Shapes, BlockWorkTest, ::testing::ValuesIn(BlockWorkShapes()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
