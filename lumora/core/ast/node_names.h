#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QString>

namespace Lumora {

// Names of the custom inline nodes that the task-list and strikethrough syntax produce. Renderer hooks
// are registered under these names, so every producer and reader takes them from here.
QString TaskCheckedNodeName();
QString TaskUncheckedNodeName();
QString StrikethroughNodeName();

// The task marker's name for a state.
QString TaskMarkerNodeName(bool checked);
// True for a task marker node, with its state.
bool TryGetTaskMarkerState(const IMarkdownNodePtr& node, bool& checked);
// True for a custom inline node of the strikethrough name.
bool IsStrikethroughNode(const IMarkdownNodePtr& node);

// The checkbox state of a task item: its first child is a paragraph that opens with a task marker.
bool TryGetTaskState(const IMarkdownNodePtr& item, bool& checked);

} // namespace Lumora
