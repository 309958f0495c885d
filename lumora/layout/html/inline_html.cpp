#include "lumora/layout/html/inline_html.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/text/text_unescape.h"

namespace Lumora {

TInlineHtmlTag TInlineHtmlTag::Parse(const QString& literal) {
    TInlineHtmlTag tag;
    const QString text = TrimBlanksAndControls(literal);
    if (text.startsWith(u"<!--")) {
        tag.IsComment = true;
        return tag;
    }
    // Read attribute by attribute, so that "href" is matched as a whole attribute name and never inside
    // another name ("data-href") or inside another attribute's value (title="href=x").
    qsizetype position = 0;
    THtmlTag read;
    if (ReadHtmlMarkup(text, position, read, {.BlanksBeforeName = true}) != THtmlMarkup::Tag)
        return tag;
    tag.IsClosing = read.IsClosing;
    tag.Name = std::move(read.Name);
    if (const THtmlAttribute* href = read.FindAttribute(u"href", true))
        tag.Href = TMarkdownUnescape::DecodeEntities(href->Value);
    return tag;
}

TInlineHtmlEffect TInlineHtmlTag::Effect() const {
    return HtmlTagMeaning(Name).Effect;
}

} // namespace Lumora
