#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/engine/layout_engine.h"

#include <QString>
#include <vector>

namespace Lumora {

// The extension data key under which an HTML block keeps the document converted from its HTML.
inline QString HtmlSubsetDataKey() {
    return QStringLiteral("lumora.html.subset");
}

// An HTML block that opens a details element and does not close it again.
bool IsDisclosureOpeningBlock(const IMarkdownNodePtr& node);
// An HTML block that starts with the end tag of a details element.
bool IsDisclosureClosingBlock(const IMarkdownNodePtr& node);
// The opening tag carries an attribute named "open", whatever its value.
bool IsDisclosureOpenByDefault(const IMarkdownNodePtr& node);
// The section's key: the source offset at which its opening block starts.
int DisclosureKey(const IMarkdownNodePtr& node);
// The section's state during a layout; the default when there is no state.
bool IsDisclosureOpen(const IMarkdownNodePtr& openingBlock, IMarkdownDisclosureState* state);

// Which children of a container are hidden by closed sections; closing blocks of sections are always hidden.
std::vector<bool> HiddenChildFlags(const IMarkdownNodePtr& parent, IMarkdownDisclosureState* state);

// The document parsed from an HTML block's converted Markdown, made once and kept on the node; null when the
// conversion gave no text.
IMarkdownDocumentPtr ConvertedHtmlDocument(const IMarkdownNodePtr& htmlBlock);

} // namespace Lumora
