/*
 * Reads HTML tags, comments and declarations out of a text and looks up what a tag name means.
 * ReadHtmlMarkup scans forward from a "<" and fills a THtmlTag with the lower-cased name and
 * attributes, which is the form FindAttribute compares against. HtmlTagMeaning answers from a
 * table built on first use. The scanner does not consult that table, so unknown names are read
 * like known ones and their treatment is left to the caller.
 */
#include "lumora/core/text/html_tags.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/char_search.h"
#include "lumora/core/text/text_unescape.h"

#include <QHash>

namespace Lumora {

namespace {

bool IsTagNameChar(QChar c) {
    return IsAsciiAlphanumeric(c) || c == u'-';
}

// A quote is not among these characters, so a stray one becomes part of an attribute name.
bool EndsAttributeName(QChar c) {
    return IsHtmlSpace(c) || c == u'>' || c == u'/' || c == u'=';
}

const QHash<QString, THtmlTagMeaning>& TagTable() {
    using K = TTagKind;
    using E = TInlineHtmlEffect;
    struct TRow {
        const char* Name;
        TTagKind Kind;
        TInlineHtmlEffect Effect;
    };
    // Each row gives the meaning in a block and the effect inside a paragraph separately, and the
    // two can differ: "ins" is Transparent as a block tag but underlines inline text.
    static const TRow rows[] = {
        {"script", K::Dropped, E::Hidden},
        {"style", K::Dropped, E::Hidden},
        {"head", K::Dropped, E::Hidden},
        {"iframe", K::Dropped, E::Hidden},
        {"object", K::Dropped, E::Hidden},
        {"p", K::Paragraph, E::Hidden},
        {"div", K::Paragraph, E::Hidden},
        {"center", K::Paragraph, E::Hidden},
        {"section", K::Paragraph, E::Hidden},
        {"article", K::Paragraph, E::Hidden},
        {"br", K::LineBreak, E::LineBreak},
        {"hr", K::ThematicBreak, E::Hidden},
        {"strong", K::Strong, E::Bold},
        {"b", K::Strong, E::Bold},
        {"em", K::Emphasis, E::Italic},
        {"i", K::Emphasis, E::Italic},
        {"var", K::Transparent, E::Italic},
        {"code", K::CodeSpan, E::Code},
        {"kbd", K::CodeSpan, E::Code},
        {"samp", K::CodeSpan, E::Code},
        {"tt", K::CodeSpan, E::Code},
        {"del", K::Strikethrough, E::Strikethrough},
        {"s", K::Strikethrough, E::Strikethrough},
        {"strike", K::Strikethrough, E::Strikethrough},
        {"ins", K::Transparent, E::Underline},
        {"sub", K::Transparent, E::Subscript},
        {"sup", K::Transparent, E::Superscript},
        {"small", K::Transparent, E::Small},
        {"mark", K::Transparent, E::Mark},
        {"a", K::Anchor, E::Link},
        {"img", K::Image, E::Hidden},
        {"ul", K::UnorderedList, E::Hidden},
        {"ol", K::OrderedList, E::Hidden},
        {"li", K::ListItem, E::Hidden},
        {"blockquote", K::BlockQuote, E::Hidden},
        {"details", K::Details, E::Hidden},
        {"summary", K::Summary, E::Hidden},
        {"pre", K::Preformatted, E::Hidden},
    };
    static const QHash<QString, THtmlTagMeaning> table = [] {
        QHash<QString, THtmlTagMeaning> built;
        for (const TRow& row : rows)
            built.insert(QString::fromLatin1(row.Name), {row.Kind, row.Effect, 0});
        // Adds "h1" to "h6", the only entries with a level other than 0.
        for (int level = 1; level <= 6; ++level)
            built.insert(u'h' + QString::number(level), {K::Heading, E::Hidden, level});
        return built;
    }();
    return table;
}

// Stops at the end of the text at the latest, so callers must check position against the size
// before reading there.
void SkipWhile(const QString& text, qsizetype& position, bool (*predicate)(QChar)) {
    while (position < text.size() && predicate(text[position]))
        ++position;
}

} // namespace

THtmlTagMeaning HtmlTagMeaning(QStringView name) {
    const QHash<QString, THtmlTagMeaning>& table = TagTable();
    const auto found = table.constFind(AsciiLowerCase(name));
    return found == table.cend() ? THtmlTagMeaning() : *found;
}

bool IsHtmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The pointer leads into Attributes and becomes invalid when that vector is changed or destroyed.
// With a bare "href" followed by "href=x", the default finds the first and valued finds the
// second.
const THtmlAttribute* THtmlTag::FindAttribute(QStringView name, bool valued) const {
    for (const THtmlAttribute& attribute : Attributes)
        if (attribute.Name == name && (attribute.HasValue || !valued))
            return &attribute;
    return nullptr;
}

THtmlMarkup ReadHtmlMarkup(const QString& html, qsizetype& position, THtmlTag& tag, THtmlTagSyntax syntax) {
    const qsizetype length = html.size();
    // Works on a copy of the position, so every return of None leaves the caller's position as it
    // was.
    qsizetype p = position;
    if (p + 1 >= length || html[p] != u'<')
        return THtmlMarkup::None;
    // Must be tested before the declaration below, since a comment also starts with "<!" and would
    // otherwise end at its first ">".
    if (QStringView(html).mid(p, 4) == u"<!--") {
        // The first "-->" from p + 4 on ends at the first ">" from p + 6 on with "--" before it.
        qsizetype close = FindChar(html, p + 6, u'>');
        // Starting at p + 6 keeps the two characters looked back at behind the opening "<!--". So
        // "<!---->" is a complete comment, while in "<!-->" the dashes of the opening do not count
        // and the comment runs on.
        while (close < length && !(html[close - 1] == u'-' && html[close - 2] == u'-'))
            close = FindChar(html, close + 1, u'>');
        position = close < length ? close + 1 : length;
        return THtmlMarkup::Comment;
    }
    if (html[p + 1] == u'!') {
        const qsizetype end = html.indexOf(u'>', p + 2);
        position = end < 0 ? length : end + 1;
        return THtmlMarkup::Declaration;
    }
    ++p;
    auto skipBlanks = [&] {
        if (syntax.BlanksBeforeName)
            SkipWhile(html, p, &TMarkdownUnescape::IsMarkdownWhitespace);
    };
    // Cleared before the name is checked, so tag loses its old content even when None follows;
    // comments and declarations leave it untouched.
    tag = THtmlTag();
    skipBlanks();
    if (p < length && html[p] == u'/') {
        tag.IsClosing = true;
        ++p;
        skipBlanks();
    }
    // The first character must be a letter, which leaves "<3", "</>" and "<-" as text.
    if (p >= length || !IsAsciiLetter(html[p]))
        return THtmlMarkup::None;
    const qsizetype nameStart = p;
    SkipWhile(html, p, &IsTagNameChar);
    tag.Name = AsciiLowerCase(QStringView(html).mid(nameStart, p - nameStart));
    tag.NameEnd = p;
    // Each round consumes at least one character. If the text ends before a ">", the loop ends too
    // and what was read still counts as a tag.
    while (p < length) {
        const QChar c = html[p];
        if (c == u'>') {
            ++p;
            break;
        }
        if (IsHtmlSpace(c)) {
            ++p;
            continue;
        }
        // Reached for a slash outside a value, wherever it stands among the attributes, not just
        // directly before the ">".
        if (c == u'/') {
            tag.IsSelfClosing = true;
            ++p;
            continue;
        }
        // A name may start with "=" (it is then empty), so that even that character moves the scan on.
        const qsizetype attributeStart = p;
        while (p < length && !EndsAttributeName(html[p]))
            ++p;
        THtmlAttribute attribute;
        attribute.Name = AsciiLowerCase(QStringView(html).mid(attributeStart, p - attributeStart));
        // Looks past white space for a "=" without committing: in "<a b c>" none follows b, so p
        // stays behind the name and b is stored without a value.
        qsizetype q = p;
        SkipWhile(html, q, &IsHtmlSpace);
        if (q < length && html[q] == u'=') {
            ++q;
            SkipWhile(html, q, &IsHtmlSpace);
            attribute.HasValue = true;
            if (q < length && (html[q] == u'"' || html[q] == u'\'')) {
                // Searches for the same kind of quote that opened the value, so a ">" or the other
                // quote inside it is ordinary text.
                const qsizetype close = html.indexOf(html[q], q + 1);
                const qsizetype valueEnd = close < 0 ? length : close;
                attribute.Value = html.mid(q + 1, valueEnd - q - 1);
                q = close < 0 ? length : close + 1;
            } else {
                const qsizetype valueStart = q;
                // A slash does not end an unquoted value: "<a href=x/>" gives the value "x/" and
                // is not marked self-closing.
                while (q < length && !IsHtmlSpace(html[q]) && html[q] != u'>')
                    ++q;
                attribute.Value = html.mid(valueStart, q - valueStart);
            }
            p = q;
        }
        tag.Attributes.push_back(std::move(attribute));
    }
    // Set only once the tag has been read: behind the ">", or at the end of the text if there was
    // none.
    position = p;
    return THtmlMarkup::Tag;
}

} // namespace Lumora
