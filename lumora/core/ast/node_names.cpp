/*
 * Recognises task markers and strikethrough by comparing the names of custom inline nodes. Each
 * test goes through CustomInlineName, whose null string for a null node or one of another type
 * equals none of the three names.
 */
#include "lumora/core/ast/node_names.h"

namespace Lumora {

namespace {

QString CustomInlineName(const IMarkdownNodePtr& node) {
    const auto custom = dynamic_pointer_cast<IMarkdownCustomInline>(node);
    return custom ? custom->GetNodeName() : QString();
}

} // namespace

QString TaskCheckedNodeName() {
    return QStringLiteral("gfm-task-checked");
}

QString TaskUncheckedNodeName() {
    return QStringLiteral("gfm-task-unchecked");
}

QString StrikethroughNodeName() {
    return QStringLiteral("del");
}

QString TaskMarkerNodeName(bool checked) {
    return checked ? TaskCheckedNodeName() : TaskUncheckedNodeName();
}

// Writes checked only when it answers true; otherwise the caller's value stays.
bool TryGetTaskMarkerState(const IMarkdownNodePtr& node, bool& checked) {
    const QString name = CustomInlineName(node);
    if (name == TaskCheckedNodeName()) {
        checked = true;
        return true;
    }
    if (name == TaskUncheckedNodeName()) {
        checked = false;
        return true;
    }
    return false;
}

bool IsStrikethroughNode(const IMarkdownNodePtr& node) {
    return CustomInlineName(node) == StrikethroughNodeName();
}

bool TryGetTaskState(const IMarkdownNodePtr& item, bool& checked) {
    if (!item || item->GetChildCount() == 0)
        return false;
    const IMarkdownNodePtr first = item->GetChild(0);
    if (first->GetKind() != TMarkdownNodeKind::Paragraph || first->GetChildCount() == 0)
        return false;
    // Only the paragraph's very first child counts: a marker behind other inline content does not
    // make the item a task.
    return TryGetTaskMarkerState(first->GetChild(0), checked);
}

} // namespace Lumora
