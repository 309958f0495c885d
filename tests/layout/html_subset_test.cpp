#include "tests/support/document_trees.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include "lumora/core/facade/markdown.h"
#include "lumora/layout/engine/inline_layout.h"
#include "lumora/layout/html/html_subset.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

using Lumora::Testing::DumpTree;
using Lumora::Testing::FindFirst;
using Lumora::Testing::OnSmallStack;

// Lines joined with the converter's CR LF.
QString Lines(std::initializer_list<const char*> lines) {
    QStringList parts;
    for (const char* line : lines)
        parts << QString::fromUtf8(line);
    return parts.join(QStringLiteral("\r\n"));
}

QString Tree(const QString& html) {
    return DumpTree(TMarkdown::Parse(ConvertHtmlSubset(html), TMarkdownDialect::Gfm));
}

TEST(HtmlSubsetTags, TableOfKinds) {
    const std::pair<const char*, TTagKind> cases[] = {
        {"script", TTagKind::Dropped},    {"IFRAME", TTagKind::Dropped},   {"div", TTagKind::Paragraph},
        {"article", TTagKind::Paragraph}, {"br", TTagKind::LineBreak},     {"h6", TTagKind::Heading},
        {"h7", TTagKind::Transparent},    {"hr", TTagKind::ThematicBreak}, {"b", TTagKind::Strong},
        {"i", TTagKind::Emphasis},        {"kbd", TTagKind::CodeSpan},     {"strike", TTagKind::Strikethrough},
        {"a", TTagKind::Anchor},          {"img", TTagKind::Image},        {"ul", TTagKind::UnorderedList},
        {"ol", TTagKind::OrderedList},    {"li", TTagKind::ListItem},      {"blockquote", TTagKind::BlockQuote},
        {"details", TTagKind::Details},   {"summary", TTagKind::Summary},  {"pre", TTagKind::Preformatted},
        {"span", TTagKind::Transparent},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(TagInfoOf(QString::fromLatin1(name)).Kind, kind) << name;
    const TTagInfo h3 = TagInfoOf(QStringLiteral("h3"));
    EXPECT_EQ(h3.Opener, "### ");
    EXPECT_TRUE(h3.IsBlock);
    const TTagInfo summary = TagInfoOf(QStringLiteral("summary"));
    EXPECT_EQ(summary.Opener, "**");
    EXPECT_EQ(summary.Closer, "**");
    EXPECT_TRUE(summary.IsBlock);
    EXPECT_FALSE(TagInfoOf(QStringLiteral("code")).IsBlock);
}

TEST(HtmlSubsetTags, ParsesAttributesAndEndTags) {
    const QString html = QStringLiteral("<IMG Src='a b.png' ALT=\"x > y\" hidden data-x=1 />rest");
    qsizetype position = 0;
    TParsedTag tag;
    ASSERT_TRUE(ParseHtmlTag(html, position, tag));
    EXPECT_EQ(tag.Name, "img");
    EXPECT_TRUE(tag.IsSelfClosing);
    EXPECT_EQ(tag.Attributes.value("src"), "a b.png");
    EXPECT_EQ(tag.Attributes.value("alt"), "x > y");
    EXPECT_TRUE(tag.Attributes.contains("hidden"));
    EXPECT_EQ(tag.Attributes.value("data-x"), "1");
    EXPECT_EQ(html.mid(position), "rest");

    const QString end = QStringLiteral("</P >");
    position = 0;
    ASSERT_TRUE(ParseHtmlTag(end, position, tag));
    EXPECT_TRUE(tag.IsClosing);
    EXPECT_EQ(tag.Name, "p");

    // A "<" that starts no tag leaves the position for the caller to write it as text.
    position = 0;
    EXPECT_FALSE(ParseHtmlTag(QStringLiteral("< b"), position, tag));
    EXPECT_EQ(position, 0);
}

TEST(HtmlSubsetConversion, ExamplesOfTheSubset) {
    const std::pair<const char*, QString> cases[] = {
        {"<p>Hello <b>world</b></p><p>Again</p>", Lines({"Hello **world**", "", "Again"})},
        {"<h2>Title</h2>", "## Title"},
        {"<h7>x</h7>", "x"},
        {"<ul><li>a</li><li>b<ol><li>c</li></ol></li></ul>", Lines({"- a", "- b", "", "  1. c"})},
        {"<a href=\"my page.html\">go</a>", "[go](<my page.html>)"},
        {"<a>go</a>", "go"},
        {"<img src=\"x.png\" alt=\"a_b\">", "![a\\_b](x.png)"},
        {"<img alt=\"no source\">", ""},
        {"<script>if (a<b) {}</script>after", "after"},
        {"<!-- note -->text", "text"},
        {"a < b", "a \\< b"},
        {"5 &gt; 3 &amp; x", "5 \\> 3 & x"},
        {"<pre><code>line 1\n  line 2</code></pre>", Lines({"```", "line 1", "  line 2", "```"})},
        {"<b>bold", "**bold**"},
        {"<span style=\"x\">kept</span>", "kept"},
        {"one<br>two", Lines({"one  ", "two"})},
        {"<p>a</p><hr><p>b</p>", Lines({"a", "", "---", "", "b"})},
        {"<details><summary>More</summary><p>Body</p></details>", Lines({"**More**", "", "Body"})},
        // Every character Markdown reads as syntax is escaped, an "&" only where it would start a reference;
        // each run of white space becomes one blank.
        {"a\t\n\u00A0 b #*<>[\\]_`|~$ &amp;amp; &x \u00E9\u2003!",
         "a b \\#\\*\\<\\>\\[\\\\\\]\\_\\`\\|\\~\\$ \\&amp; &x \u00E9 !"},
        // A trailing blank inside bold moves behind the delimiter, which must touch the text.
        {"<b>Note: </b>text", "**Note:** text"},
    };
    for (const auto& [html, markdown] : cases)
        EXPECT_EQ(ConvertHtmlSubset(QString::fromUtf8(html)), markdown) << html;
}

TEST(HtmlSubsetConversion, ConvertedMarkdownParsesAsTheHtmlMeant) {
    const std::pair<const char*, const char*> cases[] = {
        // A paragraph inside an item stays in that item.
        {"<ul><li><p>One</p></li><li><p>Two</p></li></ul>", "Doc[L[Li[P[T:One]]|Li[P[T:Two]]]]"},
        // A list under an ordered item stays nested, although "1. " is wider than two blanks.
        {"<ol><li>a<ul><li>b</li></ul></li></ol>", "Doc[L[Li[P[T:a]|L[Li[P[T:b]]]]]]"},
        {"<ul><li><ul><li>x</li></ul></li></ul>", "Doc[L[Li[L[Li[P[T:x]]]]]]"},
        // Dollars and a leading number stay text: no formula, no list.
        {"<p>$5 and $6</p>", "Doc[P[T:$5 and $6]]"},
        {"<p>1. not a list</p>", "Doc[P[T:1. not a list]]"},
        {"<p>- not an item</p>", "Doc[P[T:- not an item]]"},
        // Two paragraphs of one quote stay in one quote.
        {"<blockquote><p>a</p><p>b</p></blockquote>", "Doc[Q[P[T:a]|P[T:b]]]"},
        {"<blockquote><blockquote><p>a</p></blockquote><p>b</p></blockquote>", "Doc[Q[Q[P[T:a]]|P[T:b]]]"},
        {"<blockquote><ul><li>a</li><li>b</li></ul></blockquote>", "Doc[Q[L[Li[P[T:a]]|Li[P[T:b]]]]]"},
    };
    for (const auto& [html, tree] : cases)
        EXPECT_EQ(Tree(QString::fromUtf8(html)), tree) << html << "\n" << ConvertHtmlSubset(html).toStdString();
}

TEST(HtmlSubsetConversion, TextIsShownExactlyOnce) {
    // Entities are decoded by the converter and not again by the Markdown parser.
    auto document = TMarkdown::Parse(ConvertHtmlSubset(QStringLiteral("<p>&amp;lt;b&amp;gt; &amp;amp;</p>")),
                                     TMarkdownDialect::Gfm);
    EXPECT_EQ(DumpTree(document), "Doc[P[T:&lt;b&gt; &amp;]]");

    // Code spans show their text without backslashes, also when it holds backticks.
    const std::pair<const char*, const char*> spans[] = {
        {"<code>a*b_c &lt;d&gt;</code>", "a*b_c <d>"},
        {"<code>x`y</code>", "x`y"},
        {"<code>`tick</code>", "`tick"},
        {"<code><b>not bold</b></code>", "not bold"},
    };
    for (const auto& [html, literal] : spans) {
        document = TMarkdown::Parse(ConvertHtmlSubset(QString::fromUtf8(html)), TMarkdownDialect::Gfm);
        const IMarkdownNodePtr span = FindFirst(document, TMarkdownNodeKind::CodeSpan);
        ASSERT_TRUE(span) << html;
        EXPECT_EQ(NodeLiteral(span), QString::fromUtf8(literal)) << html;
    }

    // A link destination with an entity and parentheses reads back as written.
    document =
        TMarkdown::Parse(ConvertHtmlSubset(QStringLiteral("<a href=\"a(1)&amp;b\">x</a>")), TMarkdownDialect::Gfm);
    auto link = dynamic_pointer_cast<IMarkdownLink>(FindFirst(document, TMarkdownNodeKind::Link));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetDestination(), "a(1)&b");
}

TEST(HtmlSubsetConversion, PreformattedTextStaysOneCodeBlock) {
    const QString html = QStringLiteral("<pre>a\n```\n\nb</pre><p>after</p>");
    const auto document = TMarkdown::Parse(ConvertHtmlSubset(html), TMarkdownDialect::Gfm);
    EXPECT_EQ(DumpTree(document), "Doc[Code|P[T:after]]");
    // The blank line inside the code is kept.
    EXPECT_EQ(NodeLiteral(document->GetChild(0)), "a\n```\n\nb\n");
    // Blank lines around the text go; the first line's indentation stays.
    EXPECT_EQ(ConvertHtmlSubset(QStringLiteral("<pre>\n  \n    indented\nx\n\n</pre>")),
              Lines({"```", "    indented", "x", "```"}));
}

TEST(HtmlSubsetConversion, DeepNestingCostsNoStack) {
    const int depth = 100000;
    QString html;
    for (int i = 0; i < depth; ++i)
        html += QStringLiteral("<div><b>");
    html += QStringLiteral("x");
    for (int i = 0; i < depth; ++i)
        html += QStringLiteral("</span></b></div>");
    QString markdown;
    OnSmallStack([&] { markdown = ConvertHtmlSubset(html); });
    // Nested bold opens and closes at every level around the one word.
    EXPECT_TRUE(markdown.contains(u'x'));
    EXPECT_EQ(markdown.count(u'*'), 4 * depth);

    QString quotes = QString(QStringLiteral("<blockquote>")).repeated(depth) + QStringLiteral("q");
    OnSmallStack([&] { markdown = ConvertHtmlSubset(quotes); });
    EXPECT_TRUE(markdown.endsWith(QStringLiteral("> q")));
}

} // namespace
