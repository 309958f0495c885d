/*
 * Builds the context menu entries in display order, with their captions, enabled states and
 * shortcuts.
 */
#include "lumora/viewer/input/context_menu_items.h"

namespace Lumora {

std::vector<TViewerContextItem> BuildContextItems(bool hasSelection, bool hasSelectableText, bool allowMarkdownCopy) {
    std::vector<TViewerContextItem> items;
    items.reserve(3);
    // Without a selection the copy entries are disabled, not left out; only allowMarkdownCopy
    // changes the number of entries.
    items.push_back(TViewerContextItem::Create(TViewerContextCommand::Copy, QStringLiteral("Copy"), hasSelection, false,
                                               QKeySequence(Qt::CTRL | Qt::Key_C)));
    if (allowMarkdownCopy)
        items.push_back(TViewerContextItem::Create(TViewerContextCommand::CopyAsMarkdown,
                                                   QStringLiteral("Copy as Markdown"), hasSelection, false,
                                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)));
    // Enabled by selectable text rather than by a selection, since it is what creates one.
    items.push_back(TViewerContextItem::Create(TViewerContextCommand::SelectAll, QStringLiteral("Select All"),
                                               hasSelectableText, true, QKeySequence(Qt::CTRL | Qt::Key_A)));
    return items;
}

} // namespace Lumora
