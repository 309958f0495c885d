/*
 * Checks the HTML renderer by comparing its output with complete expected strings, line breaks
 * included. Small builder functions nest into a syntax tree, Html renders that tree with a set of
 * options and perhaps a hook map, and tables of cases hold the expected text. Building trees by
 * hand keeps the parser out of the result and allows trees made only to raise errors; a single
 * test starts from Markdown source instead. Further tests call the escaping functions and the
 * output buffer directly, pass output to a sink in pieces, or render very deep trees on a small
 * stack.
 */
#include "lumora/core/ast/ast.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/core/extensions/extensions_gfm.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/output/html_renderer.h"
#include "lumora/core/text/text_file_format.h"

#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"
#include <QCoreApplication>
#include <QThread>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

using namespace Lumora;

namespace {

using Lumora::Testing::OnSmallStack;

using K = TMarkdownNodeKind;
using A = TMarkdownTableColumnAlignment;
using Children = std::initializer_list<IMarkdownNodePtr>;

// Adds the children in list order and returns the same node under its concrete type. That lets a
// builder create and fill a node in one expression, and lets Doc return a document pointer without
// a cast.
template <typename Node> TNodePtr<Node> With(TNodePtr<Node> node, Children children) {
    for (const auto& child : children)
        node->AddChild(child);
    return node;
}

// Makes a node that carries nothing but its kind and children. Kinds that need more data, such as
// a heading with its level, have their own builder; passing K::Heading here gives a node without a
// level, which the error test relies on.
IMarkdownNodePtr Node(K kind, Children children = {}) {
    return With(MakeNode<TMarkdownAstNode>(kind), children);
}

// Makes a leaf with literal text. Text, code spans, HTML blocks and inline HTML share this node
// type, so the kind alone decides whether the literal is escaped or written raw.
IMarkdownNodePtr Lit(K kind, const QString& literal) {
    return MakeNode<TMarkdownTextNode>(kind, literal);
}

IMarkdownNodePtr Txt(const QString& literal) {
    return Lit(K::Text, literal);
}

IMarkdownNodePtr Para(Children children) {
    return Node(K::Paragraph, children);
}

IMarkdownNodePtr Soft() {
    return Node(K::SoftLineBreak);
}

IMarkdownNodePtr Hard() {
    return Node(K::HardLineBreak);
}

IMarkdownNodePtr Heading(int level, Children children) {
    return With(MakeNode<TMarkdownHeadingNode>(level), children);
}

// The info string counts only when fenced is true: "sql" gives a language class on a fenced block
// and none on an indented one.
IMarkdownNodePtr Code(const QString& literal, const QString& info, bool fenced) {
    return MakeNode<TMarkdownCodeBlockNode>(literal, info, fenced);
}

// The start number shows only on an ordered list that does not begin at 1: 3 and 0 produce a start
// attribute, 1 does not. Bullet lists pass 1 as a filler.
IMarkdownNodePtr List(bool ordered, int start, bool tight, Children items) {
    return With(MakeNode<TMarkdownListNode>(ordered, start, tight), items);
}

IMarkdownNodePtr Item(Children children) {
    return Node(K::ListItem, children);
}

// Serves links, autolinks and images. For an image the children are not written as markup but
// flattened into the alt text.
IMarkdownNodePtr Link(K kind, const QString& destination, const QString& title, Children children) {
    return With(MakeNode<TMarkdownLinkNode>(kind, destination, title), children);
}

// The display flag picks the delimiters only inside a paragraph, heading or cell. Math at block
// level gets the same div for either value.
IMarkdownNodePtr Math(const QString& literal, bool display) {
    return MakeNode<TMarkdownMathNode>(literal, display);
}

// The name is the key looked up in the hook map. If no hook matches it, the node itself leaves no
// trace and its children are written in its place.
IMarkdownNodePtr Custom(const QString& name, Children children) {
    return With(MakeNode<TMarkdownCustomInlineNode>(name), children);
}

// The header flag, not the row's position, decides between th cells in a thead and td cells in a
// tbody.
IMarkdownNodePtr Row(bool header, Children cells) {
    return With(MakeNode<TMarkdownTableRowNode>(header), cells);
}

// Holds exactly one text child; a case that needs other content, such as math, builds the cell
// node through With.
IMarkdownNodePtr Cell(A alignment, const QString& text) {
    return With(MakeNode<TMarkdownTableCellNode>(alignment), {Txt(text)});
}

IMarkdownDocumentPtr Doc(Children children) {
    return With(MakeNode<TMarkdownDocumentNode>(), children);
}

// An alert is an ordinary block quote with a TMarkdownAlert attached under the alert key. Its kind
// stays BlockQuote, so the attached data is all that tells the renderer to write a titled box.
IMarkdownNodePtr Alert(TMarkdownAlertKind kind, Children children) {
    auto quote = With(MakeNode<TMarkdownAstNode>(K::BlockQuote), children);
    quote->SetExtensionData(MarkdownAlertDataKey(), std::make_shared<TMarkdownAlert>(kind));
    return quote;
}

// The default options let raw HTML and any link destination through, so a case that passes no
// options sees unfiltered output. The hook map is a plain pointer that may be null; the caller
// keeps the map alive during the call.
QString Html(const IMarkdownDocumentPtr& document,
             const TMarkdownRendererOptions& options = TMarkdownRendererOptions::SpecDefaults(),
             const TMarkdownRendererHookMap* hooks = nullptr) {
    return TMarkdownHtmlRenderer::RenderDocument(document, options, hooks);
}

// Build is a function rather than a finished tree, so each document is created only when its case
// runs and no case can alter the tree of another.
struct THtmlCase {
    const char* Name;
    std::function<IMarkdownDocumentPtr()> Build;
    const char* Expected;
};

// Uses EXPECT_EQ so that a failing case does not hide those after it; the case name in the message
// tells which row of the table failed.
void ExpectCases(const std::vector<THtmlCase>& cases,
                 const TMarkdownRendererOptions& options = TMarkdownRendererOptions::SpecDefaults()) {
    for (const auto& c : cases)
        EXPECT_EQ(Html(c.Build(), options), QString::fromUtf8(c.Expected)) << c.Name;
}

// The block cases also fix the line breaks: a block starts on its own line, and an HTML block
// whose literal lacks a final line break gets one, so the paragraph after the comment block begins
// on a new line. A soft break is a bare line break, a hard break a br tag plus a line break.
// Inline HTML passes through untouched, single quotes included.
TEST(HtmlRendererTest, WritesEachNodeKind) {
    ExpectCases({
        {"empty document", [] { return Doc({}); }, ""},
        {"heading then paragraph",
         [] {
             return Doc({Heading(1, {Txt("Hi")}), Para({Txt("a "), Node(K::Emphasis, {Txt("b")})})});
         },
         "<h1>Hi</h1>\n<p>a <em>b</em></p>\n"},
        {"heading level", [] { return Doc({Heading(6, {Txt("x")})}); }, "<h6>x</h6>\n"},
        {"thematic break",
         [] {
             return Doc({Para({Txt("a")}), Node(K::ThematicBreak), Para({Txt("b")})});
         },
         "<p>a</p>\n<hr />\n<p>b</p>\n"},
        {"inline kinds",
         [] {
             return Doc({Para({Node(K::Strong, {Txt("s")}), Txt(" "), Lit(K::CodeSpan, "<a>"), Txt("x"), Soft(),
                               Txt("y"), Hard(), Txt("z")})});
         },
         "<p><strong>s</strong> <code>&lt;a&gt;</code>x\ny<br />\nz</p>\n"},
        {"text escape keeps apostrophes", [] { return Doc({Para({Txt("a & b < c > \"d\" 'e'")})}); },
         "<p>a &amp; b &lt; c &gt; &quot;d&quot; 'e'</p>\n"},
        {"block quote", [] { return Doc({Node(K::BlockQuote, {Para({Txt("q")})})}); },
         "<blockquote>\n<p>q</p>\n</blockquote>\n"},
        {"empty block quote", [] { return Doc({Node(K::BlockQuote)}); }, "<blockquote>\n</blockquote>\n"},
        {"link and autolink",
         [] {
             return Doc({Para({Link(K::Link, "/u", "", {Txt("x")}), Txt(" "),
                               Link(K::Autolink, "http://h", "", {Txt("http://h")})})});
         },
         "<p><a href=\"/u\">x</a> <a href=\"http://h\">http://h</a></p>\n"},
        {"html block with and without final line break",
         [] {
             return Doc({Lit(K::HtmlBlock, "<div>\nx\n</div>\n"), Lit(K::HtmlBlock, "<!-- c -->"), Para({Txt("a")})});
         },
         "<div>\nx\n</div>\n<!-- c -->\n<p>a</p>\n"},
        {"inline html",
         [] {
             return Doc({Para({Txt("a "), Lit(K::InlineHtml, "<b x='1'>")})});
         },
         "<p>a <b x='1'></p>\n"},
        {"custom inline without hooks writes its children",
         [] {
             return Doc({Para({Custom("del", {Txt("gone")}), Custom("gfm-task-checked", {})})});
         },
         "<p>gone</p>\n"},
    });
}

// A text that fills a piece and ends in the first half of a pair, its second half in the next text node:
// the pair must reach the sink in one piece. A tight list item's text leaves no line break behind, so the
// nested list opening the next piece must still start on a line of its own.
TEST(HtmlRendererTest, ASinkGetsTheSameHtmlInPiecesThatKeepPairsWhole) {
    // The letters alone reach the size limit of a piece, and the extra unit is the first half of
    // U+1F600. The second half, 0xDE00, opens the next text node, so cutting at the limit or at
    // the end of the node would split the pair.
    const QString longText = QString(TMarkdownHtmlRenderer::SinkPieceUnits, u'a') + QChar(0xD83D);
    // Called once for the whole string and once for the sink, so both renders start from a fresh
    // tree of the same shape.
    const auto build = [&] {
        const IMarkdownNodePtr nested = List(false, 1, true, {Node(K::ListItem, {Para({Txt("c")})})});
        return Doc({List(false, 1, true,
                         {Node(K::ListItem, {Para({Txt(longText), Txt(QString(QChar(0xDE00)) + u'b')}), nested})}),
                    Para({Txt("d")})});
    };
    const QString whole = Html(build());
    QString joined;
    QByteArray encoded;
    std::vector<qsizetype> sizes;
    // Each piece is a view, so it is copied into both results during the call. Encoding every
    // piece to UTF-8 by itself is the real check for split pairs: two halves joined as UTF-16
    // would still equal the whole, but encoded apart they would become replacement characters.
    TMarkdownHtmlRenderer::RenderDocumentTo(build(), TMarkdownRendererOptions::SpecDefaults(), nullptr,
                                            [&](QStringView piece) {
                                                joined += piece;
                                                AppendUtf8(encoded, piece);
                                                sizes.push_back(piece.size());
                                            });
    EXPECT_EQ(joined, whole);
    EXPECT_EQ(encoded, whole.toUtf8());
    // With a single piece the comparisons above would hold without testing any boundary.
    EXPECT_GE(sizes.size(), 2u);
    // Checks the whole string itself, since the comparisons above would also pass if both ways of
    // rendering lost the line break before the nested list.
    EXPECT_TRUE(whole.contains(QStringLiteral("\U0001F600b\n<ul>")));
}

// Leading blanks and tabs are skipped and the word ends at the next one, so tab, space, "c++",
// tab, "more" gives language-c++. The word is escaped because it lands in an attribute, and an
// info string of blanks alone gives no class at all. The code text gets no line break of its own:
// "x" is followed directly by the closing tag.
TEST(HtmlRendererTest, CodeBlocksTakeTheFirstWordOfAFencedInfoString) {
    ExpectCases({
        {"first word", [] { return Doc({Code("select 1;\n", "sql  extra", true)}); },
         "<pre><code class=\"language-sql\">select 1;\n</code></pre>\n"},
        {"leading tab and blanks", [] { return Doc({Code("x", "\t c++\tmore", true)}); },
         "<pre><code class=\"language-c++\">x</code></pre>\n"},
        {"language escaped", [] { return Doc({Code("", "a\"<b>", true)}); },
         "<pre><code class=\"language-a&quot;&lt;b&gt;\"></code></pre>\n"},
        {"blank info string", [] { return Doc({Code("x\n", " \t ", true)}); }, "<pre><code>x\n</code></pre>\n"},
        {"indented block ignores info", [] { return Doc({Code("a<b & c\n", "sql", false)}); },
         "<pre><code>a&lt;b &amp; c\n</code></pre>\n"},
    });
}

// In a tight item a paragraph writes its content without p tags. The nearest container decides: a
// quote or a loose list inside the item wraps its own paragraphs, and once it closes the outer
// tightness must be back, so "b" appears bare. After the outermost list ends, paragraphs are
// wrapped again. A block following bare text first needs a line break, whereas an empty item stays
// on one line.
TEST(HtmlRendererTest, ListsFollowTheirTightnessAndStartNumber) {
    ExpectCases({
        {"tight bullet",
         [] {
             return Doc({List(false, 1, true, {Item({Para({Txt("a")})}), Item({Para({Txt("b")})})})});
         },
         "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
        {"loose bullet",
         [] {
             return Doc({List(false, 1, false, {Item({Para({Txt("a")})}), Item({Para({Txt("b")})})})});
         },
         "<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
        {"ordered from 3", [] { return Doc({List(true, 3, true, {Item({Para({Txt("a")})})})}); },
         "<ol start=\"3\">\n<li>a</li>\n</ol>\n"},
        {"ordered from 1", [] { return Doc({List(true, 1, true, {Item({Para({Txt("a")})})})}); },
         "<ol>\n<li>a</li>\n</ol>\n"},
        {"ordered from 0", [] { return Doc({List(true, 0, true, {Item({})})}); },
         "<ol start=\"0\">\n<li></li>\n</ol>\n"},
        {"block quote inside a tight item",
         [] {
             return Doc({List(false, 1, true,
                              {Item({Para({Txt("a")}), Node(K::BlockQuote, {Para({Txt("q")})}), Para({Txt("b")})})})});
         },
         "<ul>\n<li>a\n<blockquote>\n<p>q</p>\n</blockquote>\nb</li>\n</ul>\n"},
        {"loose list inside a tight item",
         [] {
             return Doc({List(
                 false, 1, true,
                 {Item({Para({Txt("a")}), List(true, 1, false, {Item({Para({Txt("i")})})}), Para({Txt("b")})})})});
         },
         "<ul>\n<li>a\n<ol>\n<li>\n<p>i</p>\n</li>\n</ol>\nb</li>\n</ul>\n"},
        {"paragraph after a tight list is wrapped again",
         [] {
             return Doc({List(false, 1, true, {Item({Para({Txt("a")})})}), Para({Txt("p")})});
         },
         "<ul>\n<li>a</li>\n</ul>\n<p>p</p>\n"},
    });
}

// The tbody opens at the first row whose header flag is false and closes with the table; a table
// with header rows only has none. The last case renders two tables in a row, since a body flag
// left over from the first would put a stray closing tbody into the second.
TEST(HtmlRendererTest, TablesOpenOneBodyBeforeTheFirstBodyRow) {
    ExpectCases({
        {"header only", [] { return Doc({Node(K::Table, {Row(true, {Cell(A::None, "a")})})}); },
         "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n"},
        {"header and body rows with alignment",
         [] {
             return Doc({Node(K::Table, {Row(true, {Cell(A::Left, "a"), Cell(A::None, "b")}),
                                         Row(false, {Cell(A::Center, "1"), Cell(A::Right, "2")}),
                                         Row(false, {Cell(A::Center, "3"), Cell(A::Right, "4")})})});
         },
         "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n"
         "<tr>\n<td align=\"center\">1</td>\n<td align=\"right\">2</td>\n</tr>\n"
         "<tr>\n<td align=\"center\">3</td>\n<td align=\"right\">4</td>\n</tr>\n</tbody>\n</table>\n"},
        {"a second table starts without a body",
         [] {
             return Doc({Node(K::Table, {Row(false, {Cell(A::None, "1")})}),
                         Node(K::Table, {Row(true, {Cell(A::None, "h")})})});
         },
         "<table>\n<tbody>\n<tr>\n<td>1</td>\n</tr>\n</tbody>\n</table>\n"
         "<table>\n<thead>\n<tr>\n<th>h</th>\n</tr>\n</thead>\n</table>\n"},
    });
}

// The cases fix the order: escaping comes first, then replacing raw HTML with a comment when it is
// not allowed, and the tag filter only acts on HTML that is really written. Block and inline HTML
// are both checked, as an escaped block also gains p tags.
TEST(HtmlRendererTest, RawHtmlOptionsApplyInOrderOfPrecedence) {
    TMarkdownRendererOptions safe = TMarkdownRendererOptions::SafeDefaults();
    TMarkdownRendererOptions escape = TMarkdownRendererOptions::SpecDefaults();
    // The spec defaults already allow raw HTML, so these options turn on all three treatments at
    // once. The closing bracket shows which one ran: escaping turns it into an entity, while the
    // filter leaves it alone.
    escape.EscapeRawHtml = true;
    escape.ApplyTagFilter = true;
    TMarkdownRendererOptions filterWithoutRaw = safe;
    filterWithoutRaw.ApplyTagFilter = true;
    TMarkdownRendererOptions filter = TMarkdownRendererOptions::SpecDefaults();
    filter.ApplyTagFilter = true;

    struct TCase {
        const char* Name;
        TMarkdownRendererOptions Options;
        const char* Expected;
    } cases[] = {
        {"allowed", TMarkdownRendererOptions::SpecDefaults(), "<div><script>\n<p>a <script></p>\n"},
        {"omitted", safe, "<!-- raw HTML omitted -->\n<p>a <!-- raw HTML omitted --></p>\n"},
        {"escape wins over allow and filter", escape, "<p>&lt;div&gt;&lt;script&gt;</p>\n<p>a &lt;script&gt;</p>\n"},
        {"filter needs raw HTML", filterWithoutRaw, "<!-- raw HTML omitted -->\n<p>a <!-- raw HTML omitted --></p>\n"},
        {"filtered", filter, "<div>&lt;script>\n<p>a &lt;script></p>\n"},
    };
    for (const auto& c : cases) {
        const auto document =
            Doc({Lit(K::HtmlBlock, "<div><script>"), Para({Txt("a "), Lit(K::InlineHtml, "<script>")})});
        EXPECT_EQ(Html(document, c.Options), QString::fromUtf8(c.Expected)) << c.Name;
    }
}

// The filter replaces only the opening bracket of a listed tag and leaves the rest, closing
// bracket included. A match needs the bracket, an optional slash and the name in any letter case,
// directly one after the other, then white space, a slash, a closing bracket or the end of the
// literal. So "scripts" is a longer name that passes, and a space before the name prevents a
// match.
TEST(HtmlRendererTest, TagFilterEscapesOnlyTheListedTags) {
    TMarkdownRendererOptions options = TMarkdownRendererOptions::SpecDefaults();
    options.ApplyTagFilter = true;
    // U+017F, the long s, becomes an ordinary S under Unicode case mapping. A comparison that
    // ignores case beyond ASCII would therefore take those two entries for script and style.
    const struct {
        const char* Literal;
        const char* Expected;
    } cases[] = {
        {"<script>x</script>", "&lt;script>x&lt;/script>"},
        {"<scripts><scriptx>", "<scripts><scriptx>"},
        {"<ScRiPt/><STYLE\t><title\n><xmp\f><iframe\r><noembed><noframes><textarea><plaintext>",
         "&lt;ScRiPt/>&lt;STYLE\t>&lt;title\n>&lt;xmp\f>&lt;iframe\r>&lt;noembed>&lt;noframes>&lt;textarea>&lt;"
         "plaintext>"},
        {"</ textarea><b>< script>", "</ textarea><b>< script>"},
        // Only ASCII white space ends a name, and only ASCII letters spell one.
        {"<script\u00a0><script\v>", "<script\u00a0><script\v>"},
        {"<\u017fcript><\u017ftyle>", "<\u017fcript><\u017ftyle>"},
        // The end of the literal ends a name too: what follows it may be white space.
        {"<div>&amp;<script", "<div>&amp;&lt;script"},
        {"</Style", "&lt;/Style"},
        {"<scrip", "<scrip"},
    };
    for (const auto& c : cases) {
        const auto document = Doc({Para({Lit(K::InlineHtml, QString::fromUtf8(c.Literal))})});
        EXPECT_EQ(Html(document, options), "<p>" + QString::fromUtf8(c.Expected) + "</p>\n") << c.Literal;
    }
    // Text that is not valid UTF-16 is filtered all the same.
    const QString lone(QChar(char16_t(0xD800)));
    // The unpaired surrogate stands between two listed tags: both must be found and the odd unit
    // must come back unchanged. The strings are compared as UTF-16 because a conversion to UTF-8
    // would replace that unit.
    EXPECT_EQ(Html(Doc({Para({Lit(K::InlineHtml, "<script>" + lone + "</style>")})}), options),
              "<p>&lt;script>" + lone + "&lt;/style></p>\n");
}

// An HTML block's literal has no final line break, so a filtered tag can end it; the blocks after it
// continue the element for an HTML parser.
TEST(HtmlRendererTest, TagFilterSeesATagAtTheEndOfAnHtmlBlock) {
    // Starts from source text because the parser makes the literals here. The blank line ends the
    // first HTML block right after the word "script", so the end of the literal has to count as
    // the end of the name; the closing tag before the quote is the same case.
    const QString html = TMarkdown::ToUnsafeHtml(QStringLiteral("<x>\n<script\n\n<x>\nalert(1)\n</script\n\n> done\n"),
                                                 TMarkdownDialect::Gfm);
    EXPECT_EQ(html.toStdString(),
              "<x>\n&lt;script\n<x>\nalert(1)\n&lt;/script\n<blockquote>\n<p>done</p>\n</blockquote>\n");
}

// The safe options blank out a javascript or data:text/html destination but keep a PNG data
// address. With a scheme list, a destination whose scheme is not on it becomes "#" in a link and
// empty in an image. The scheme is compared without regard to case, and a destination without one,
// such as "/relative", passes.
TEST(HtmlRendererTest, DestinationsAreFilteredByTheUrlOptions) {
    const TMarkdownRendererOptions unsafe = TMarkdownRendererOptions::SpecDefaults();
    const TMarkdownRendererOptions safe = TMarkdownRendererOptions::SafeDefaults();
    TMarkdownRendererOptions mailOnly = unsafe; // the restriction wins over AllowUnsafeLinks
    mailOnly.RestrictUrlSchemes = true;
    mailOnly.AllowedUrlSchemes = {"mailto"};

    const struct {
        const char* Destination;
        TMarkdownRendererOptions Options;
        const char* LinkHref;
        const char* ImageSrc;
    } cases[] = {
        {"/a?x=1&y=\"2\"", safe, "/a?x=1&amp;y=&quot;2&quot;", "/a?x=1&amp;y=&quot;2&quot;"},
        {"javascript:alert(1)", safe, "", ""},
        {"javascript:alert(1)", unsafe, "javascript:alert(1)", "javascript:alert(1)"},
        {"data:image/png;base64,AA", safe, "data:image/png;base64,AA", "data:image/png;base64,AA"},
        {"data:text/html,x", safe, "", ""},
        {"javascript:alert(1)", mailOnly, "#", ""},
        {"https://h/", mailOnly, "#", ""},
        {"MAILTO:a@b", mailOnly, "MAILTO:a@b", "MAILTO:a@b"},
        {"/relative", mailOnly, "/relative", "/relative"},
    };
    for (const auto& c : cases) {
        // One destination goes through all three kinds at once. Link and autolink share an
        // expected value, while the image has its own because a blocked address is written
        // differently there.
        const auto document =
            Doc({Para({Link(K::Link, c.Destination, "", {Txt("x")}), Link(K::Autolink, c.Destination, "", {Txt("y")}),
                       Link(K::Image, c.Destination, "", {Txt("i")})})});
        const QString href = QString::fromUtf8(c.LinkHref);
        const QString expected = "<p><a href=\"" + href + "\">x</a><a href=\"" + href + "\">y</a><img src=\"" +
                                 QString::fromUtf8(c.ImageSrc) + "\" alt=\"i\" /></p>\n";
        EXPECT_EQ(Html(document, c.Options), expected) << c.Destination;
    }
}

// The apostrophe is the only character that differs between the two modes: text keeps it, and the
// attribute mode, chosen by the second argument, writes its numeric entity.
TEST(HtmlRendererTest, EscapeHtmlReplacesTheFiveSpecialCharacters) {
    const struct {
        const char* Text;
        const char* Escaped;
        const char* Attribute;
    } cases[] = {
        {"", "", ""},
        {"plain text", "plain text", "plain text"},
        {"a & b < c > d", "a &amp; b &lt; c &gt; d", "a &amp; b &lt; c &gt; d"},
        {"\"it's\"", "&quot;it's&quot;", "&quot;it&#39;s&quot;"},
        // An existing reference is escaped again: the text is shown as written.
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"\xC3\xA4=\xE2\x82\xAC", "\xC3\xA4=\xE2\x82\xAC", "\xC3\xA4=\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(TMarkdownHtmlRenderer::EscapeHtml(text), QString::fromUtf8(c.Escaped)) << c.Text;
        EXPECT_EQ(TMarkdownHtmlRenderer::EscapeHtml(text, true), QString::fromUtf8(c.Attribute)) << c.Text;
        // Starts with a letter already in the string, so the check fails if AppendEscaped replaced
        // the content instead of adding to it.
        QString appended = QStringLiteral("x");
        TMarkdownHtmlRenderer::AppendEscaped(appended, text);
        EXPECT_EQ(appended, u'x' + QString::fromUtf8(c.Escaped)) << c.Text;
    }
}

// One character at every position of plain text of every length up to 40, in text and in an attribute: the
// text is tested eight units at a time, so the character meets each block boundary and the overlapping last
// block. The characters next to the special ones, and units whose low byte is one, stay as they are.
TEST(HtmlRendererTest, AppendEscapedFindsASpecialCharacterAnywhere) {
    // The plain characters are chosen to trip a careless block test. The signs = and ? are
    // neighbours of the angle brackets in ASCII, and % comes just before the ampersand. U+013C has
    // the low byte of the less-than sign, and the two bytes of U+3E26 are the codes of the
    // greater-than sign and the ampersand, so comparing bytes instead of whole units would find a
    // match.
    const struct {
        const char16_t* Character;
        const char16_t* InText;
        const char16_t* InAttribute;
    } cases[] = {
        {u"&", u"&amp;", u"&amp;"},
        {u"<", u"&lt;", u"&lt;"},
        {u">", u"&gt;", u"&gt;"},
        {u"\"", u"&quot;", u"&quot;"},
        {u"'", u"'", u"&#39;"},
        {u"=", u"=", u"="},
        {u"?", u"?", u"?"},
        {u"$", u"$", u"$"},
        {u"%", u"%", u"%"},
        {u"\u013C", u"\u013C", u"\u013C"},
        {u"\u3E26", u"\u3E26", u"\u3E26"},
        {u"\uFF1C", u"\uFF1C", u"\uFF1C"},
    };
    // None of these needs an entity.
    const QString plain = QStringLiteral("ab =?!#$%()*+,-./09:;@[]^_`{|}~Z\u00E9");
    for (const auto& c : cases) {
        // Gives 820 texts for each character. At length 10, for example, blocks of eight cover
        // units 0 to 7 and then 2 to 9: a character at 9 is seen only by the last block, while one
        // at 5 lies in both and must still be escaped exactly once.
        for (int length = 1; length <= 40; ++length) {
            for (int at = 0; at < length; ++at) {
                QString before, after;
                // Both filler loops index by the position in the full text, so only the unit at
                // the tested position differs between texts of one length.
                for (int i = 0; i < at; ++i)
                    before += plain[i % plain.size()];
                for (int i = at + 1; i < length; ++i)
                    after += plain[i % plain.size()];
                const QString text = before + QString::fromUtf16(c.Character) + after;
                const std::string where = QString::fromUtf16(c.Character).toStdString() + " at " + std::to_string(at) +
                                          " of " + std::to_string(length);
                // ASSERT_EQ ends the test at the first mismatch; otherwise a single fault could
                // report thousands of positions.
                ASSERT_EQ(TMarkdownHtmlRenderer::EscapeHtml(text), before + QString::fromUtf16(c.InText) + after)
                    << where;
                ASSERT_EQ(TMarkdownHtmlRenderer::EscapeHtml(text, true),
                          before + QString::fromUtf16(c.InAttribute) + after)
                    << where;
            }
        }
    }
}

// Appends of every kind and size land in order across the buffer's growth, and a buffer taken from starts
// again empty.
TEST(HtmlRendererTest, OutputBufferKeepsEveryAppendAcrossGrowth) {
    THtmlOutputBuffer buffer;
    // The second round fills the same buffer after Take, which shows that nothing of the first
    // round is left and that it can grow again.
    for (int round = 0; round < 2; ++round) {
        QString expected;
        // Sizes run from 0 to 693, so the empty append is covered too, and a round ends with 35250
        // units: 34650 letters and six further units in each of 100 steps. The letter changes with
        // the size, 7 giving "h", so a piece that is lost or out of place shows up.
        for (int size = 0; size < 700; size += 7) {
            const QString piece(size, QChar(u'a' + size % 26));
            buffer.Append(piece);
            buffer.Append(u"<p>");
            buffer.Append(u'\n');
            // Asks for three units but commits two, so the unused third must not appear in the
            // view. The space is filled and committed with no other append in between.
            char16_t* room = buffer.Room(3);
            room[0] = u'x';
            room[1] = u'y';
            buffer.Commit(2);
            expected += piece + QStringLiteral("<p>\nxy");
            ASSERT_EQ(buffer.View().toString(), expected) << "after " << size;
        }
        // The first piece is empty, so the five removed units are the p tag, the line break and
        // the x. What Take returns therefore begins at the sixth unit, the y.
        buffer.RemoveFirst(5);
        EXPECT_EQ(buffer.Take(), expected.mid(5));
        EXPECT_TRUE(buffer.IsEmpty());
    }
}

// Also fixes the attribute order: title follows href and comes before rel, and on an image it
// follows alt. An apostrophe in a title stays as it is, since the value stands in double quotes.
TEST(HtmlRendererTest, TitlesAreEscapedAndNoOpenerGoesOnLinksOnly) {
    TMarkdownRendererOptions options = TMarkdownRendererOptions::SpecDefaults();
    options.NoOpenerLinks = true;
    const auto document = Doc(
        {Para({Link(K::Link, "/u", "say \"hi\" & 'bye'", {Txt("x")}), Link(K::Image, "/i.png", "<t>", {Txt("i")})})});
    EXPECT_EQ(Html(document, options),
              "<p><a href=\"/u\" title=\"say &quot;hi&quot; &amp; 'bye'\" rel=\"noopener noreferrer\">x</a>"
              "<img src=\"/i.png\" alt=\"i\" title=\"&lt;t&gt;\" /></p>\n");
}

// Where the math stands decides the element: a span inside a paragraph, heading or cell, a div on
// lines of its own elsewhere. The inline state must end with its container, so several cases put
// math right after a closed heading, table or paragraph. Math placed directly in a tight item has
// no paragraph around it and is a block too.
TEST(HtmlRendererTest, MathIsInlineOnlyInsideParagraphsHeadingsAndCells) {
    ExpectCases({
        {"inline in a paragraph",
         [] {
             return Doc({Para({Txt("a "), Math("x<y", false)})});
         },
         "<p>a <span class=\"math\">\\(x&lt;y\\)</span></p>\n"},
        {"display inside a paragraph", [] { return Doc({Para({Math("x", true)})}); },
         "<p><span class=\"math\">\\[x\\]</span></p>\n"},
        {"block at the top",
         [] {
             return Doc({Para({Txt("a")}), Math("x<y", true), Para({Txt("b")})});
         },
         "<p>a</p>\n<div class=\"math\">\\[\nx&lt;y\n\\]</div>\n<p>b</p>\n"},
        {"heading and cell, then a block after them",
         [] {
             return Doc(
                 {Heading(2, {Math("h", false)}),
                  Node(K::Table, {Row(true, {With(MakeNode<TMarkdownTableCellNode>(A::None), {Math("c", false)})})}),
                  Math("b", false)});
         },
         "<h2><span class=\"math\">\\(h\\)</span></h2>\n<table>\n<thead>\n<tr>\n"
         "<th><span class=\"math\">\\(c\\)</span></th>\n</tr>\n</thead>\n</table>\n"
         "<div class=\"math\">\\[\nb\n\\]</div>\n"},
        {"block after a paragraph closed",
         [] {
             return Doc({Node(K::BlockQuote, {Para({Txt("a")}), Math("m", false)})});
         },
         "<blockquote>\n<p>a</p>\n<div class=\"math\">\\[\nm\n\\]</div>\n</blockquote>\n"},
        {"block in a tight item", [] { return Doc({List(false, 1, true, {Item({Math("m", false)})})}); },
         "<ul>\n<li>\n<div class=\"math\">\\[\nm\n\\]</div>\n</li>\n</ul>\n"},
    });
}

// Emphasis and links add only their text, and both kinds of line break become a space. The pieces
// join to: a, space, b, c in quotes, space, d in angle brackets, space, e, x, then the br tag. The
// whole is escaped, so the br tag turns into text even though the options allow raw HTML.
TEST(HtmlRendererTest, AltTextIsTheEscapedPlainTextOfTheDescendants) {
    const auto image = Link(K::Image, "/i.png", "",
                            {Txt("a "), Node(K::Emphasis, {Txt("b"), Node(K::Strong, {Txt("\"c\"")})}), Soft(),
                             Lit(K::CodeSpan, "<d>"), Hard(), Link(K::Link, "/l", "", {Txt("e")}), Math("x", false),
                             Lit(K::InlineHtml, "<br>")});
    EXPECT_EQ(Html(Doc({Para({image})})),
              "<p><img src=\"/i.png\" alt=\"a b&quot;c&quot; &lt;d&gt; ex&lt;br&gt;\" /></p>\n");
}

// Writes through every writer operation and records the node it was handed.
class TProbeHook : public IMarkdownRendererHook {
public:
    // Both fields keep a reference to the node passed in, so the test can check after rendering
    // that enter and leave received the very node from the tree and not a copy.
    IMarkdownNodePtr EnteredNode;
    IMarkdownNodePtr LeftNode;

    QString GetNodeName() const override { return "probe"; }
    // The tag is left open after the first write so that the attribute can follow. WriteAttribute
    // adds the leading space, the quotes and the escaping itself, while EscapeAttribute only
    // returns text, so the quotes and the closing bracket must be written here.
    void RenderEnter(IMarkdownHtmlWriter& writer, const IMarkdownNodePtr& node) override {
        EnteredNode = node;
        writer.WriteRaw("<span");
        writer.WriteAttribute("data-v", "a\"b'c&<");
        writer.WriteRaw(" title=\"" + writer.EscapeAttribute("'") + "\">");
    }
    // Runs after the children, so its text follows the "p" inside the span. WriteEscaped uses the
    // text rules, which keep the apostrophe that the attributes above turn into an entity.
    void RenderLeave(IMarkdownHtmlWriter& writer, const IMarkdownNodePtr& node) override {
        LeftNode = node;
        writer.WriteEscaped("<'>");
        writer.WriteRaw("</span>");
    }
};

class TThrowingHook : public IMarkdownRendererHook {
public:
    QString GetNodeName() const override { return "boom"; }
    void RenderEnter(IMarkdownHtmlWriter&, const IMarkdownNodePtr&) override { throw std::runtime_error("hook"); }
    void RenderLeave(IMarkdownHtmlWriter&, const IMarkdownNodePtr&) override {}
};

// A hook is found by the exact name: "DEL" does not match "del", so its child is written bare. The
// checkbox node has no children, which means that everything it shows comes from its hook.
TEST(HtmlRendererHooksTest, HooksWrapTheChildrenOfTheirNamedNodes) {
    auto probe = std::make_shared<TProbeHook>();
    const TMarkdownRendererHookMap hooks = {
        {"probe", probe},
        {"del", std::make_shared<TStrikethroughRendererHook>()},
        {"gfm-task-checked", std::make_shared<TTaskCheckboxRendererHook>(
                                 "gfm-task-checked", "<input checked=\"\" disabled=\"\" type=\"checkbox\">")},
    };
    // Kept in a variable so that its address can be compared with the nodes the hook recorded.
    const auto probed = Custom("probe", {Txt("p")});
    const auto document = Doc({Para({probed, Custom("del", {Txt("gone")}), Custom("DEL", {Txt("kept")})}),
                               List(false, 1, true, {Item({Para({Custom("gfm-task-checked", {}), Txt(" done")})})})});

    EXPECT_EQ(Html(document, TMarkdownRendererOptions::SpecDefaults(), &hooks),
              "<p><span data-v=\"a&quot;b&#39;c&amp;&lt;\" title=\"&#39;\">p&lt;'&gt;</span><del>gone</del>kept</p>\n"
              "<ul>\n<li><input checked=\"\" disabled=\"\" type=\"checkbox\"> done</li>\n</ul>\n");
    EXPECT_EQ(probe->EnteredNode, probed);
    EXPECT_EQ(probe->LeftNode, probed);

    // An empty map and no map at all must give the same result: custom nodes vanish and their
    // children stay.
    const TMarkdownRendererHookMap empty;
    EXPECT_EQ(Html(document, TMarkdownRendererOptions::SpecDefaults(), &empty),
              "<p>pgonekept</p>\n<ul>\n<li> done</li>\n</ul>\n");
    EXPECT_EQ(TMarkdownHtmlRenderer::RenderDocument(document), "<p>pgonekept</p>\n<ul>\n<li> done</li>\n</ul>\n");
}

// The renderer must let the error through to its caller; if it caught it and returned partial
// HTML, EXPECT_THROW would fail.
TEST(HtmlRendererHooksTest, AHookExceptionLeavesTheRenderer) {
    const TMarkdownRendererHookMap hooks = {{"boom", std::make_shared<TThrowingHook>()}};
    EXPECT_THROW(Html(Doc({Para({Custom("boom", {})})}), TMarkdownRendererOptions::SpecDefaults(), &hooks),
                 std::runtime_error);
}

// A node implemented outside the library, with any kind value.
class TForeignNode : public IMarkdownNode {
public:
    // Takes an int so that a test can pass a value such as 99 and see how the renderer treats a
    // kind it does not know.
    explicit TForeignNode(int kind) : FKind(static_cast<TMarkdownNodeKind>(kind)) {}
    TMarkdownNodeKind GetKind() const override { return FKind; }
    TMarkdownSegment GetSegment() const override { return {}; }
    int GetChildCount() const override { return 0; }
    // With a child count of 0 no index is valid, so any call that gets here has skipped the count
    // and raises an error.
    IMarkdownNodePtr GetChild(int) const override { throw std::out_of_range("no children"); }
    void Accept(IMarkdownVisitor&) override {}
    void SetExtensionData(const QString&, const std::shared_ptr<IInterface>&) override {}
    // Clears the output pointer before returning false, so a caller that reuses a variable cannot
    // mistake older data for this node's.
    bool TryGetExtensionData(const QString&, std::shared_ptr<IInterface>& data) const override {
        data.reset();
        return false;
    }
    void AddReference() const noexcept override { ++FReferences; }
    // The count starts at 0, the first pointer raises it to 1 and the last release deletes the
    // object. Such a node must therefore be created with new and never live on the stack. The
    // counter is mutable because both counting methods are const, and it is not atomic, so a node
    // must stay on one thread.
    void ReleaseReference() const noexcept override {
        if (--FReferences == 0)
            delete this;
    }
    uint32_t ReferenceCount() const noexcept override { return FReferences; }

private:
    TMarkdownNodeKind FKind;
    mutable uint32_t FReferences = 0;
};

// The message must carry the number of the offending kind. The heading case has the right kind on
// a plain node, so the kind alone is not enough for the renderer to write it. The alert case fails
// on the attached data, not on the node kind.
TEST(HtmlRendererErrorsTest, UnwritableNodesRaiseWithTheirKind) {
    const struct {
        const char* Name;
        std::function<IMarkdownDocumentPtr()> Build;
        const char* Message;
    } cases[] = {
        {"nested document",
         [] {
             return Doc({Para({Txt("a")}), MakeNode<TMarkdownDocumentNode>()});
         },
         "Unsupported node kind: 0"},
        {"unknown kind", [] { return Doc({Para({IMarkdownNodePtr(new TForeignNode(99))})}); },
         "Unsupported node kind: 99"},
        {"heading without its view", [] { return Doc({Node(K::Heading, {Txt("h")})}); }, "Unsupported node kind: 2"},
        {"alert kind out of range", [] { return Doc({Alert(static_cast<TMarkdownAlertKind>(7), {})}); },
         "Unsupported alert kind: 7"},
    };
    for (const auto& c : cases) {
        EXPECT_ERROR_MESSAGE(EMarkdownError, QString::fromUtf8(c.Message), Html(c.Build())) << c.Name;
    }
}

// The tight list comes first on purpose: the paragraph in the box after it must have its p tags
// again. The class name uses the alert kind in lower case, the title its capitalised form.
TEST(HtmlRendererAlertTest, AlertQuotesBecomeTitledBoxes) {
    const auto document = Doc({List(false, 1, true, {Item({Para({Txt("a")})})}),
                               Alert(TMarkdownAlertKind::Important, {Para({Txt("Be <careful>")})})});
    EXPECT_EQ(Html(document), "<ul>\n<li>a</li>\n</ul>\n"
                              "<div class=\"markdown-alert markdown-alert-important\">\n"
                              "<p class=\"markdown-alert-title\">Important</p>\n<p>Be &lt;careful&gt;</p>\n</div>\n");
}

// Translates every alert title into text that needs escaping.
class TMarkupTranslator : public QTranslator {
public:
    // Answers only for the alert context. A null string tells Qt that there is no translation
    // here, so other texts keep their source form.
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (QByteArray(context) == "Lumora::Alerts")
            return QString("<%1 & \"co\">").arg(QString::fromUtf8(sourceText));
        return {};
    }
    // A translator that has loaded no file counts as empty, and installTranslator returns false
    // for an empty one, which would stop the test at its ASSERT_TRUE.
    bool isEmpty() const override { return false; }
};

// Only the visible title is translated; the class name must remain "note", because style sheets
// depend on it. The translated title holds brackets, an ampersand and quotes, so a missing escape
// would show at once.
TEST(HtmlRendererAlertTest, TranslatedTitlesAreEscaped) {
    // Qt keeps referring to argc and argv for as long as the application object exists, so they
    // are declared before it and outlive it.
    int argc = 1;
    char name[] = "lumora_core_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    TMarkupTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const QString html = Html(Doc({Alert(TMarkdownAlertKind::Note, {})}));
    // Taken out before the comparison, so that no later translation lookup goes through this
    // test's translator.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(html, "<div class=\"markdown-alert markdown-alert-note\">\n"
                    "<p class=\"markdown-alert-title\">&lt;Note &amp; &quot;co&quot;&gt;</p>\n</div>\n");
}

// A walk that called itself for each level would run out of stack at this depth. The same holds
// for freeing the tree, which is why building, rendering and releasing all happen inside the
// small-stack call.
TEST(HtmlRendererDepthTest, DeepTreesRenderOnASmallStack) {
    constexpr int depth = 100000;
    QString html;
    bool finished = false;
    OnSmallStack([&] {
        // Deep block structure for the main walk, deep inlines inside an image for the alt-text walk.
        IMarkdownNodePtr alt = Txt("deep");
        // Builds from the innermost node outwards, so the construction itself needs no recursion.
        for (int i = 0; i < depth; ++i)
            alt = Node(K::Emphasis, {alt});
        IMarkdownNodePtr block = Para({Link(K::Image, "", "", {alt})});
        for (int i = 0; i < depth; ++i)
            block = Node(K::BlockQuote, {block});
        auto document = Doc({block});
        // Drops the extra references first, so that resetting the document below releases the last
        // one and frees the whole tree there. With block still held, the deep release would happen
        // only after finished was set.
        block.reset();
        alt.reset();
        html = Html(document);
        document.reset();
        finished = true;
    });
    // Shows that the function ran to its end, release of the tree included, before the long
    // strings are compared.
    ASSERT_TRUE(finished);
    EXPECT_EQ(html, QString("<blockquote>\n").repeated(depth) + "<p><img src=\"\" alt=\"deep\" /></p>\n" +
                        QString("</blockquote>\n").repeated(depth));
}

} // namespace
