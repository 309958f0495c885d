/*
 * Finds the collapsible sections that details tags form across sibling blocks and works out which
 * siblings are hidden. An opening and a closing tag stand in separate HTML blocks, so
 * HiddenChildFlags pairs them while walking the children, asking the disclosure state, if there is
 * one, whether each section is open. Separately, ConvertedHtmlDocument turns an HTML block into a
 * parsed document and keeps it on the node.
 */
#include "lumora/layout/engine/collapsible_sections.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/text/html_tags.h"
#include "lumora/layout/engine/inline_layout.h"
#include "lumora/layout/html/html_subset.h"

namespace Lumora {

namespace {

// The HTML block's literal without its leading blanks and control characters; empty for any other node.
QString TrimmedHtml(const IMarkdownNodePtr& node) {
    if (!node || node->GetKind() != TMarkdownNodeKind::HtmlBlock)
        return {};
    const QString literal = NodeLiteral(node);
    qsizetype start = 0;
    while (start < literal.size() && IsBlankOrControl(literal[start]))
        ++start;
    return literal.mid(start);
}

// The details tag the HTML block starts with: the name directly followed by a tab, LF, CR, blank, "/" or
// ">". Read attribute by attribute, so that a value such as class="open" is no attribute.
bool ReadDetailsTag(const QString& html, bool closing, THtmlTag& tag) {
    qsizetype position = 0;
    // The test of NameEnd against the size comes before the character after the name is read. The
    // tag may be filled in even when the result is false, so callers look at it only after true.
    if (ReadHtmlMarkup(html, position, tag) != THtmlMarkup::Tag || tag.IsClosing != closing ||
        tag.Name != QLatin1String("details") || tag.NameEnd >= html.size())
        return false;
    const QChar next = html[tag.NameEnd];
    return next == u'\t' || next == u'\n' || next == u'\r' || next == u' ' || next == u'/' || next == u'>';
}

} // namespace

// A block that also contains the closing tag is complete in itself and opens no section over its
// siblings.
bool IsDisclosureOpeningBlock(const IMarkdownNodePtr& node) {
    const QString html = TrimmedHtml(node);
    THtmlTag tag;
    return ReadDetailsTag(html, false, tag) && !html.contains(QLatin1String("</details"), Qt::CaseInsensitive);
}

bool IsDisclosureClosingBlock(const IMarkdownNodePtr& node) {
    THtmlTag tag;
    return ReadDetailsTag(TrimmedHtml(node), true, tag);
}

bool IsDisclosureOpenByDefault(const IMarkdownNodePtr& node) {
    THtmlTag tag;
    return ReadDetailsTag(TrimmedHtml(node), false, tag) && tag.FindAttribute(u"open");
}

// The key is a position, so a section gets another key when its block starts at a different offset
// after an edit. The node must not be null.
int DisclosureKey(const IMarkdownNodePtr& node) {
    return node->GetSegment().StartOffset;
}

bool IsDisclosureOpen(const IMarkdownNodePtr& openingBlock, IMarkdownDisclosureState* state) {
    const bool openByDefault = IsDisclosureOpenByDefault(openingBlock);
    return state ? state->IsDisclosureOpen(DisclosureKey(openingBlock), openByDefault) : openByDefault;
}

// Sections is a stack with one open flag per section not yet ended, and closedCount is the number
// of false flags on it. For a closed A around an open B, the children A, p, B, q, end, r, end, s
// give hidden flags 0 1 1 1 1 1 1 0. A section without an end runs to the last child; a null
// parent gives an empty result.
std::vector<bool> HiddenChildFlags(const IMarkdownNodePtr& parent, IMarkdownDisclosureState* state) {
    const int count = parent ? parent->GetChildCount() : 0;
    std::vector<bool> hidden(static_cast<size_t>(count), false);
    std::vector<bool> sections;
    int closedCount = 0;
    for (int i = 0; i < count; ++i) {
        const IMarkdownNodePtr child = parent->GetChild(i);
        // Set before the block's own tag is looked at, so the opening block of a closed section
        // stays visible unless an outer section hides it.
        hidden[static_cast<size_t>(i)] = closedCount > 0;
        if (child->GetKind() != TMarkdownNodeKind::HtmlBlock)
            continue;
        if (IsDisclosureOpeningBlock(child)) {
            const bool open = IsDisclosureOpen(child, state);
            // Pushed also inside a hidden section, or the inner closing tag would end the outer
            // section.
            sections.push_back(open);
            if (!open)
                ++closedCount;
        } else if (!sections.empty() && IsDisclosureClosingBlock(child)) {
            // A closing block that ends a section is hidden even if the section is open. One
            // without a section to end keeps the flag set above.
            hidden[static_cast<size_t>(i)] = true;
            if (!sections.back())
                --closedCount;
            sections.pop_back();
        }
    }
    return hidden;
}

// Converts at most until the result is stored on the node; later calls that find it return the
// same shared document, so changes to it are seen by all holders.
IMarkdownDocumentPtr ConvertedHtmlDocument(const IMarkdownNodePtr& htmlBlock) {
    std::shared_ptr<IInterface> data;
    if (htmlBlock->TryGetExtensionData(HtmlSubsetDataKey(), data))
        return NodeOfData<IMarkdownDocument>(data);
    const QString markdown = ConvertHtmlSubset(NodeLiteral(htmlBlock));
    IMarkdownDocumentPtr document;
    if (!markdown.isEmpty())
        document = TMarkdown::Parse(markdown, TMarkdownDialect::Gfm);
    // Stored also when the conversion gave no markdown and the document is null.
    htmlBlock->SetExtensionData(HtmlSubsetDataKey(), NodeAsData(document));
    return document;
}

} // namespace Lumora
