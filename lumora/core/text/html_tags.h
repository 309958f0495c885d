#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace Lumora {

// How the HTML-subset converter treats a tag; names are compared lower-case.
enum class TTagKind : uint8_t {
    Transparent,
    Dropped,
    Paragraph,
    LineBreak,
    Heading,
    ThematicBreak,
    Strong,
    Emphasis,
    CodeSpan,
    Strikethrough,
    Anchor,
    Image,
    UnorderedList,
    OrderedList,
    ListItem,
    BlockQuote,
    Details,
    Summary,
    Preformatted
};

// What an inline HTML tag does to the text up to its closing tag. Hidden tags change nothing and are
// simply not displayed.
enum class TInlineHtmlEffect : uint8_t {
    Hidden,
    Bold,
    Italic,
    Code,
    Strikethrough,
    Underline,
    Subscript,
    Superscript,
    Small,
    Mark,
    LineBreak,
    Link,
};

// One row of the tag table: what a tag means in an HTML block (converted to Markdown) and inside a
// paragraph (an inline effect).
struct THtmlTagMeaning {
    TTagKind Kind = TTagKind::Transparent;
    TInlineHtmlEffect Effect = TInlineHtmlEffect::Hidden;
    // 1 to 6 for h1 to h6, else 0.
    int HeadingLevel = 0;

    bool operator==(const THtmlTagMeaning&) const = default;
};

// The tag table, by name with ASCII letter case ignored; any other name is Transparent and Hidden.
THtmlTagMeaning HtmlTagMeaning(QStringView name);

// Tab, LF, form feed, CR and space: the white space between a tag's attributes.
bool IsHtmlSpace(QChar c);

struct THtmlAttribute {
    // ASCII lower-case.
    QString Name;
    // As written, quotes removed, character references not decoded; empty when there is no "=".
    QString Value;
    bool HasValue = false;
};

// A start or end tag as ReadHtmlMarkup reads it.
struct THtmlTag {
    // ASCII lower-case.
    QString Name;
    bool IsClosing = false;
    // A "/" stood among the attributes.
    bool IsSelfClosing = false;
    // Where the name ends in the text read.
    qsizetype NameEnd = 0;
    // In the order written; a repeated name is kept each time, so that each reader applies its own rule.
    std::vector<THtmlAttribute> Attributes;

    // The first attribute of that (lower-case) name; with valued, the first one that has a value.
    const THtmlAttribute* FindAttribute(QStringView name, bool valued = false) const;
};

enum class THtmlMarkup : uint8_t { None, Tag, Comment, Declaration };

// Where the readers of tags differ by design.
struct THtmlTagSyntax {
    // Blanks may stand between "<", "/" and the name ("< / b >"), as an inline tag is read; in an HTML
    // block "a < b" is text.
    bool BlanksBeforeName = false;
};

// Reads the markup at html[position], a "<":
// - "<!--" up to behind the next "-->" (or the end): Comment; "<!" up to behind the next ">": Declaration.
// - "<", an optional "/", a name (an ASCII letter, then letters, digits and "-") and the attributes up to
//   behind the closing ">" or to the end: Tag. An attribute is a name (up to white space, "/", ">" or "=")
//   and optionally "=" with a value: quoted with " or ' up to the same quote (an unterminated one runs to
//   the end), or unquoted up to white space or ">". White space and "/" between attributes are skipped.
// - Anything else, and a "<" at the end: None, position unchanged.
// Never fails; every step moves forward, so hostile input costs one pass.
THtmlMarkup ReadHtmlMarkup(const QString& html, qsizetype& position, THtmlTag& tag, THtmlTagSyntax syntax = {});

} // namespace Lumora
