#include "tests/support/qt_printers.h"

#include "lumora/core/text/html_tags.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

using K = TTagKind;
using E = TInlineHtmlEffect;

TEST(HtmlTagTable, EachTagMeansOneThingInBlocksAndInline) {
    const struct {
        const char* Name;
        THtmlTagMeaning Meaning;
    } cases[] = {
        {"script", {K::Dropped, E::Hidden, 0}},
        {"STYLE", {K::Dropped, E::Hidden, 0}},
        {"head", {K::Dropped, E::Hidden, 0}},
        {"iframe", {K::Dropped, E::Hidden, 0}},
        {"object", {K::Dropped, E::Hidden, 0}},
        {"p", {K::Paragraph, E::Hidden, 0}},
        {"div", {K::Paragraph, E::Hidden, 0}},
        {"center", {K::Paragraph, E::Hidden, 0}},
        {"section", {K::Paragraph, E::Hidden, 0}},
        {"article", {K::Paragraph, E::Hidden, 0}},
        {"br", {K::LineBreak, E::LineBreak, 0}},
        {"hr", {K::ThematicBreak, E::Hidden, 0}},
        {"h1", {K::Heading, E::Hidden, 1}},
        {"H6", {K::Heading, E::Hidden, 6}},
        {"h7", {K::Transparent, E::Hidden, 0}},
        {"h0", {K::Transparent, E::Hidden, 0}},
        {"strong", {K::Strong, E::Bold, 0}},
        {"b", {K::Strong, E::Bold, 0}},
        {"em", {K::Emphasis, E::Italic, 0}},
        {"i", {K::Emphasis, E::Italic, 0}},
        // Inline only: in a block these tags keep their text and add no markup.
        {"var", {K::Transparent, E::Italic, 0}},
        {"ins", {K::Transparent, E::Underline, 0}},
        {"sub", {K::Transparent, E::Subscript, 0}},
        {"sup", {K::Transparent, E::Superscript, 0}},
        {"small", {K::Transparent, E::Small, 0}},
        {"mark", {K::Transparent, E::Mark, 0}},
        {"code", {K::CodeSpan, E::Code, 0}},
        {"kbd", {K::CodeSpan, E::Code, 0}},
        {"samp", {K::CodeSpan, E::Code, 0}},
        {"tt", {K::CodeSpan, E::Code, 0}},
        {"del", {K::Strikethrough, E::Strikethrough, 0}},
        {"s", {K::Strikethrough, E::Strikethrough, 0}},
        {"strike", {K::Strikethrough, E::Strikethrough, 0}},
        {"a", {K::Anchor, E::Link, 0}},
        {"img", {K::Image, E::Hidden, 0}},
        {"ul", {K::UnorderedList, E::Hidden, 0}},
        {"ol", {K::OrderedList, E::Hidden, 0}},
        {"li", {K::ListItem, E::Hidden, 0}},
        {"blockquote", {K::BlockQuote, E::Hidden, 0}},
        {"details", {K::Details, E::Hidden, 0}},
        {"summary", {K::Summary, E::Hidden, 0}},
        {"pre", {K::Preformatted, E::Hidden, 0}},
        {"span", {K::Transparent, E::Hidden, 0}},
        {"u", {K::Transparent, E::Hidden, 0}},
        {"", {K::Transparent, E::Hidden, 0}},
        // Only ASCII letters fold: the long s is no "s".
        {"\xC5\xBF", {K::Transparent, E::Hidden, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlTagMeaning(QString::fromUtf8(c.Name)), c.Meaning) << c.Name;
}

// The tag as one line: name, flags, attributes in order ("name=value", "name" without a value), and what
// follows it in the text.
QString Describe(const QString& html, THtmlTagSyntax syntax = {}) {
    qsizetype position = 0;
    THtmlTag tag;
    const THtmlMarkup markup = ReadHtmlMarkup(html, position, tag, syntax);
    QString out;
    switch (markup) {
    case THtmlMarkup::None:
        return position == 0 ? QStringLiteral("none") : QStringLiteral("none, moved");
    case THtmlMarkup::Comment:
        return QStringLiteral("comment|") + html.mid(position);
    case THtmlMarkup::Declaration:
        return QStringLiteral("declaration|") + html.mid(position);
    case THtmlMarkup::Tag:
        break;
    }
    out = (tag.IsClosing ? QStringLiteral("/") : QString()) + tag.Name + (tag.IsSelfClosing ? "/" : "");
    for (const THtmlAttribute& attribute : tag.Attributes)
        out += u' ' + attribute.Name + (attribute.HasValue ? u'=' + attribute.Value : QString());
    return out + u'|' + html.mid(position);
}

TEST(HtmlTagReader, NamesAttributesAndWhereTheTagEnds) {
    const std::pair<const char*, const char*> cases[] = {
        {"<b>x", "b|x"},
        {"</P >x", "/p|x"},
        {"<IMG Src='a b.png' ALT=\"x > y\" hidden data-x=1 />rest", "img/ src=a b.png alt=x > y hidden data-x=1|rest"},
        {"<my-tag2>", "my-tag2|"},
        {"<br/>", "br/|"},
        // White space around "=", every quoting, and a quote of the other kind inside a value.
        {"<a\nhref\f=\t'x'>", "a href=x|"},
        {"<a href=\"it's\" t='say \"hi\"'>", "a href=it's t=say \"hi\"|"},
        // Repeated names are kept in order; each reader decides which one counts.
        {"<a href=one href=two>", "a href=one href=two|"},
        // Attribute names run up to white space, "/", ">" or "=", so look-alikes stay apart.
        {"<a :href=x data-href=y \"q\"=z>", "a :href=x data-href=y \"q\"=z|"},
        {"<a title=href=bad>", "a title=href=bad|"},
        {"<a =x>", "a =x|"},
        {"<a/href=x>", "a/ href=x|"},
        // An unterminated quote runs to the end, so nothing after it is an attribute.
        {"<a title=\"x href=bad>more", "a title=x href=bad>more|"},
        // A tag without its ">" runs to the end.
        {"<a href=x", "a href=x|"},
        {"<!-- c -->after", "comment|after"},
        {"<!-- open", "comment|"},
        // A comment ends at the first "-->" after its "<!--", which lends it none of its dashes.
        {"<!-- a > b -- > c->d -->e", "comment|e"},
        {"<!---->x", "comment|x"},
        {"<!--->x", "comment|"},
        {"<!-->x", "comment|"},
        {"<!DOCTYPE html>after", "declaration|after"},
        // No tag: the position stays for the caller to write the "<" as text.
        {"< b>", "none"},
        {"<1>", "none"},
        {"<-x>", "none"},
        {"</>", "none"},
        {"<?php ?>", "none"},
        {"<", "none"},
        {"x<b>", "none"},
    };
    for (const auto& [html, expected] : cases)
        EXPECT_EQ(Describe(QString::fromUtf8(html)), QString::fromUtf8(expected)) << html;
}

TEST(HtmlTagReader, InlineSyntaxAllowsBlanksBeforeTheName) {
    const THtmlTagSyntax inlineSyntax{.BlanksBeforeName = true};
    const std::pair<const char*, const char*> cases[] = {
        {"< STRONG >", "strong|"}, {"</ em >", "/em|"}, {"<\v/\tb>", "/b|"}, {"< 1>", "none"}, {"<//b>", "none"},
    };
    for (const auto& [html, expected] : cases)
        EXPECT_EQ(Describe(QString::fromUtf8(html), inlineSyntax), QString::fromUtf8(expected)) << html;
}

TEST(HtmlTagReader, FindsAttributesAndTheNameEnd) {
    const QString html = QStringLiteral("<details\tHREF OPEN=1 href=x>");
    qsizetype position = 0;
    THtmlTag tag;
    ASSERT_EQ(ReadHtmlMarkup(html, position, tag), THtmlMarkup::Tag);
    EXPECT_EQ(tag.NameEnd, 8);
    ASSERT_TRUE(tag.FindAttribute(u"open"));
    EXPECT_EQ(tag.FindAttribute(u"open")->Value, "1");
    // The first of a name, or the first one with a value.
    EXPECT_FALSE(tag.FindAttribute(u"href")->HasValue);
    EXPECT_EQ(tag.FindAttribute(u"href", true)->Value, "x");
    EXPECT_EQ(tag.FindAttribute(u"title"), nullptr);
}

TEST(HtmlTagReader, HostileAttributesCostOnePass) {
    // Thousands of attributes and an unterminated value at the end: one attribute each, read to the end.
    const QString html = QStringLiteral("<a") + QStringLiteral(" x=\"\"").repeated(20000) + QStringLiteral(" y='") +
                         QString(100000, u'=');
    qsizetype position = 0;
    THtmlTag tag;
    ASSERT_EQ(ReadHtmlMarkup(html, position, tag), THtmlMarkup::Tag);
    EXPECT_EQ(tag.Attributes.size(), 20001u);
    EXPECT_EQ(tag.Attributes.back().Value.size(), 100000);
    EXPECT_EQ(position, html.size());
}

} // namespace
