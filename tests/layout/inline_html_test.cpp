/*
 * Checks how the literal of one inline HTML tag is read into a record of name, closing and comment
 * flags and link destination, and which effect follows from the name. Tables of literals run
 * through one shared helper that parses each entry and compares every field, so a case also proves
 * what must stay empty. The last test takes the effect both from parsed tags and from a record
 * filled in by hand, since the effect has to work without the parser.
 */
#include "lumora/layout/html/inline_html.h"

#include <gtest/gtest.h>

#include <iterator>

namespace Lumora {
namespace {

using E = TInlineHtmlEffect;

// One literal with all that is expected of it. The strings are UTF-16 so that control characters
// and letters beyond ASCII can be written as escapes and reach the parser unchanged.
struct TTagCase {
    const char16_t* Literal;
    const char16_t* Name;
    bool IsClosing;
    bool IsComment;
    // The decoded value, not the source spelling. It is empty both when the attribute is absent
    // and when it has no value, so the record does not tell these apart.
    const char16_t* Href;
    TInlineHtmlEffect Effect;
};

// Takes the range as two pointers so that tables of different length share it. The strings are
// read up to their terminating zero, so a literal cannot hold U+0000. A mismatch does not end the
// loop: the remaining fields and cases are still checked.
void ExpectCases(const TTagCase* begin, const TTagCase* end) {
    for (const TTagCase* c = begin; c != end; ++c) {
        const QString literal = QString::fromUtf16(c->Literal);
        const TInlineHtmlTag tag = TInlineHtmlTag::Parse(literal);
        // Failures below are reported at lines shared by all the cases, so the literal is attached
        // to tell which one failed.
        SCOPED_TRACE(literal.toStdString());
        EXPECT_EQ(tag.Name, QString::fromUtf16(c->Name));
        EXPECT_EQ(tag.IsClosing, c->IsClosing);
        EXPECT_EQ(tag.IsComment, c->IsComment);
        EXPECT_EQ(tag.Href, QString::fromUtf16(c->Href));
        EXPECT_EQ(tag.Effect(), c->Effect);
    }
}

// Names come out in lower case, and blanks are allowed around the slash and the name: "</ em >"
// gives "em" and closing. A slash at the end sets no flag, so "<br/>" and "<br>" give equal
// records. The effect needs the whole name, which is why "bold" is hidden although "b" is bold.
TEST(InlineHtmlTest, ReadsOpeningClosingAndSelfClosingTags) {
    const TTagCase cases[] = {
        {u"<b>", u"b", false, false, u"", E::Bold},
        {u"<B>", u"b", false, false, u"", E::Bold},
        {u"</b>", u"b", true, false, u"", E::Bold},
        {u"</ em >", u"em", true, false, u"", E::Italic},
        {u"< STRONG >", u"strong", false, false, u"", E::Bold},
        {u"<br/>", u"br", false, false, u"", E::LineBreak},
        {u"<br />", u"br", false, false, u"", E::LineBreak},
        {u"<BR>", u"br", false, false, u"", E::LineBreak},
        // Surrounding blanks and control characters are not part of the tag.
        {u" \t\u0001<sub>\u007F\n", u"sub", false, false, u"", E::Subscript},
        // Names run over letters, digits and hyphens only.
        {u"<h1 class=x>", u"h1", false, false, u"", E::Hidden},
        {u"<my-tag>", u"my-tag", false, false, u"", E::Hidden},
        {u"<span>", u"span", false, false, u"", E::Hidden},
        {u"<font color=red>", u"font", false, false, u"", E::Hidden},
        {u"<bold>", u"bold", false, false, u"", E::Hidden},
    };
    ExpectCases(std::begin(cases), std::end(cases));
}

// A name has to start with a letter right after "<", an optional slash and blanks, so "< 1>" and
// "<//b>" have none, and no name means hidden. Only "<!--" sets the comment flag; a doctype does
// not. A missing ">" is tolerated, as the last case shows, but text in front of "<" is not.
TEST(InlineHtmlTest, CommentsAndMalformedLiteralsGiveNoName) {
    const TTagCase cases[] = {
        {u"<!-- note -->", u"", false, true, u"", E::Hidden},
        {u"  <!---->", u"", false, true, u"", E::Hidden},
        // A comment carries nothing else, not even an href inside it.
        {u"<!-- <a href=x> -->", u"", false, true, u"", E::Hidden},
        {u"<!DOCTYPE html>", u"", false, false, u"", E::Hidden},
        {u"<?php x ?>", u"", false, false, u"", E::Hidden},
        {u"<>", u"", false, false, u"", E::Hidden},
        {u"< 1>", u"", false, false, u"", E::Hidden},
        {u"</>", u"", false, false, u"", E::Hidden},
        {u"<//b>", u"", false, false, u"", E::Hidden},
        {u"b>", u"", false, false, u"", E::Hidden},
        {u"x<b>", u"", false, false, u"", E::Hidden},
        {u"", u"", false, false, u"", E::Hidden},
        {u"<", u"", false, false, u"", E::Hidden},
        {u"<a href=x", u"a", false, false, u"x", E::Link},
    };
    ExpectCases(std::begin(cases), std::end(cases));
}

// References are decoded after the value has been cut out, so the quote from "&quot;" cannot end
// it. In "a&nosuch;b&amp c" the first reference is unknown and the second lacks its semicolon, so
// both stay. Decoding can also form the scheme: "&#x6A;" is "j", so code that judges a destination
// has to look at Href and not at the literal. The image case shows that Href is filled whatever
// the effect is.
TEST(InlineHtmlTest, HrefInAnyQuotingWithReferencesDecoded) {
    const TTagCase cases[] = {
        {u"<a href=\"page.html\">", u"a", false, false, u"page.html", E::Link},
        {u"<a href='page.html#top' title=x>", u"a", false, false, u"page.html#top", E::Link},
        {u"<a href=page.html>", u"a", false, false, u"page.html", E::Link},
        {u"<a HREF=x>", u"a", false, false, u"x", E::Link},
        {u"<A Href = \"x y\" >", u"a", false, false, u"x y", E::Link},
        {u"<a\nhref\n=\n'x'>", u"a", false, false, u"x", E::Link},
        // Each quote kind may contain the other.
        {u"<a href=\"it's\">", u"a", false, false, u"it's", E::Link},
        {u"<a href='say \"hi\"'>", u"a", false, false, u"say \"hi\"", E::Link},
        {u"<a href=\"?a=1&amp;b=2\">", u"a", false, false, u"?a=1&b=2", E::Link},
        {u"<a href=&#x6A;avascript:x>", u"a", false, false, u"javascript:x", E::Link},
        {u"<a href='&quot;&#39;'>", u"a", false, false, u"\"'", E::Link},
        // Unknown or unterminated references and backslashes stay as written.
        {u"<a href=\"a&nosuch;b&amp c\\d\">", u"a", false, false, u"a&nosuch;b&amp c\\d", E::Link},
        {u"<a href=\"\">", u"a", false, false, u"", E::Link},
        {u"<a href>", u"a", false, false, u"", E::Link},
        {u"<a/href=x>", u"a", false, false, u"x", E::Link},
        // The first href wins.
        {u"<a href=one href=two>", u"a", false, false, u"one", E::Link},
        {u"<a target=_blank href=\"x\">", u"a", false, false, u"x", E::Link},
        {u"<img href=pic.png>", u"img", false, false, u"pic.png", E::Hidden},
    };
    ExpectCases(std::begin(cases), std::end(cases));
}

// These cases fail for a reader that merely searches for "href=". Attributes have to be walked in
// order, each value consumed with its name: in "title=href=bad" the unquoted value runs on to the
// end of the tag, and in "title='x href=bad' href=good" the quoted part is skipped before the real
// attribute is met. The link effect stays even without a destination, because it depends on the
// name alone.
TEST(InlineHtmlTest, IgnoresAttributesThatOnlyLookLikeHref) {
    const TTagCase cases[] = {
        {u"<a data-href=x>", u"a", false, false, u"", E::Link},
        {u"<a xhref=x>", u"a", false, false, u"", E::Link},
        {u"<a hrefx=x>", u"a", false, false, u"", E::Link},
        {u"<a :href=x>", u"a", false, false, u"", E::Link},
        {u"<a \"href\"=x>", u"a", false, false, u"", E::Link},
        // Long s folds to "s" in Unicode, not in HTML attribute names.
        {u"<a hre\u017F=x>", u"a", false, false, u"", E::Link},
        {u"<ahref=x>", u"ahref", false, false, u"", E::Hidden},
        // "href=" inside another attribute's value is text, not an attribute.
        {u"<a title=\"href=bad\">", u"a", false, false, u"", E::Link},
        {u"<a title='x href=bad' href=good>", u"a", false, false, u"good", E::Link},
        {u"<a data-href=bad href=good>", u"a", false, false, u"good", E::Link},
        {u"<a title=href=bad>", u"a", false, false, u"", E::Link},
        // An unterminated quote swallows the rest, so nothing after it counts as an attribute.
        {u"<a title=\"x href=bad>", u"a", false, false, u"", E::Link},
        // Nothing after the end of the tag belongs to it.
        {u"<a> href=bad", u"a", false, false, u"", E::Link},
    };
    ExpectCases(std::begin(cases), std::end(cases));
}

// Several names share an effect, and names without one are hidden, among them "u", although "ins"
// underlines. The empty name stands for literals that could not be read.
TEST(InlineHtmlTest, MapsEveryTagToItsEffect) {
    const struct {
        const char* Name;
        TInlineHtmlEffect Effect;
    } cases[] = {
        {"b", E::Bold},          {"strong", E::Bold},       {"i", E::Italic},
        {"em", E::Italic},       {"var", E::Italic},        {"code", E::Code},
        {"kbd", E::Code},        {"samp", E::Code},         {"tt", E::Code},
        {"s", E::Strikethrough}, {"del", E::Strikethrough}, {"strike", E::Strikethrough},
        {"ins", E::Underline},   {"sub", E::Subscript},     {"sup", E::Superscript},
        {"small", E::Small},     {"mark", E::Mark},         {"br", E::LineBreak},
        {"a", E::Link},          {"u", E::Hidden},          {"big", E::Hidden},
        {"abbr", E::Hidden},     {"", E::Hidden},
    };
    // Each name is tried in upper case in two ways. Parse lowers the name itself, so the first
    // check alone would not show whether Effect depends on that.
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.Name);
        EXPECT_EQ(TInlineHtmlTag::Parse(QLatin1Char('<') + name.toUpper() + QLatin1Char('>')).Effect(), c.Effect)
            << c.Name;
        // Effect folds case itself, for records not made by Parse.
        TInlineHtmlTag tag;
        // Only the name is set; the other fields keep their defaults, which shows that the effect
        // needs nothing else.
        tag.Name = name.toUpper();
        EXPECT_EQ(tag.Effect(), c.Effect) << c.Name;
    }
}

} // namespace
} // namespace Lumora
