#include "lumora/layout/html/inline_html.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/text/text_unescape.h"

#include <QHash>
#include <QRegularExpression>

namespace Lumora {
namespace {

bool IsAttributeBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// ASCII case only, as HTML folds attribute names; Unicode folding would let "hre\u017F" (long s) through.
bool IsHrefName(const QString& name) {
    static const char16_t href[] = u"href";
    if (name.size() != 4)
        return false;
    for (qsizetype i = 0; i < 4; ++i) {
        char16_t c = name[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + (u'a' - u'A'));
        if (c != href[i])
            return false;
    }
    return true;
}

// Walks the attributes after the tag name one by one, so that "href" is matched as a whole attribute
// name and never inside another name ("data-href") or inside another attribute's value (title="href=x").
bool FindHref(const QString& text, qsizetype pos, QString& href) {
    const qsizetype size = text.size();
    while (pos < size) {
        const QChar c = text[pos];
        if (c == u'>')
            return false;
        if (IsAttributeBlank(c) || c == u'/') {
            ++pos;
            continue;
        }
        const qsizetype nameStart = pos;
        while (pos < size && !IsAttributeBlank(text[pos]) && text[pos] != u'>' && text[pos] != u'/' &&
               text[pos] != u'=')
            ++pos;
        const QString name = text.mid(nameStart, pos - nameStart);
        qsizetype afterName = pos;
        while (afterName < size && IsAttributeBlank(text[afterName]))
            ++afterName;
        if (afterName >= size || text[afterName] != u'=')
            continue; // an attribute without a value
        pos = afterName + 1;
        while (pos < size && IsAttributeBlank(text[pos]))
            ++pos;
        QString value;
        if (pos < size && (text[pos] == u'"' || text[pos] == u'\'')) {
            const QChar quote = text[pos];
            const qsizetype close = text.indexOf(quote, pos + 1);
            if (close < 0)
                return false; // unterminated: nothing after it can be trusted as an attribute
            value = text.mid(pos + 1, close - pos - 1);
            pos = close + 1;
        } else {
            const qsizetype valueStart = pos;
            while (pos < size && !IsAttributeBlank(text[pos]) && text[pos] != u'>')
                ++pos;
            value = text.mid(valueStart, pos - valueStart);
        }
        if (IsHrefName(name)) {
            href = TMarkdownUnescape::DecodeEntities(value);
            return true;
        }
    }
    return false;
}

} // namespace

TInlineHtmlTag TInlineHtmlTag::Parse(const QString& literal) {
    TInlineHtmlTag tag;
    const QString text = TrimBlanksAndControls(literal);
    if (text.startsWith(u"<!--")) {
        tag.IsComment = true;
        return tag;
    }
    static const QRegularExpression head(QStringLiteral("^<\\s*(/?)\\s*([A-Za-z][A-Za-z0-9-]*)"));
    const QRegularExpressionMatch match = head.match(text);
    // A match-limit error also reports no match, which leaves the record empty.
    if (!match.hasMatch())
        return tag;
    tag.IsClosing = !match.capturedView(1).isEmpty();
    tag.Name = match.captured(2).toLower();
    FindHref(text, match.capturedEnd(0), tag.Href);
    return tag;
}

TInlineHtmlEffect TInlineHtmlTag::Effect() const {
    using E = TInlineHtmlEffect;
    static const QHash<QString, TInlineHtmlEffect> effects = {
        {QStringLiteral("b"), E::Bold},
        {QStringLiteral("strong"), E::Bold},
        {QStringLiteral("i"), E::Italic},
        {QStringLiteral("em"), E::Italic},
        {QStringLiteral("var"), E::Italic},
        {QStringLiteral("code"), E::Code},
        {QStringLiteral("kbd"), E::Code},
        {QStringLiteral("samp"), E::Code},
        {QStringLiteral("tt"), E::Code},
        {QStringLiteral("s"), E::Strikethrough},
        {QStringLiteral("del"), E::Strikethrough},
        {QStringLiteral("strike"), E::Strikethrough},
        {QStringLiteral("ins"), E::Underline},
        {QStringLiteral("sub"), E::Subscript},
        {QStringLiteral("sup"), E::Superscript},
        {QStringLiteral("small"), E::Small},
        {QStringLiteral("mark"), E::Mark},
        {QStringLiteral("br"), E::LineBreak},
        {QStringLiteral("a"), E::Link},
    };
    return effects.value(Name.toLower(), E::Hidden);
}

} // namespace Lumora
