#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/layout/engine/layout_engine.h"

#include <QString>
#include <cstdint>

namespace Lumora {

// One entry of the layout worker's command stack.
struct TLayoutCommand {
    TLayoutCommandKind Kind = TLayoutCommandKind::Block;
    // The block, item, quote or section.
    IMarkdownNodePtr Node;
    // Left edge of the content.
    float X = 0;
    // Text colour of the content.
    uint32_t Color = 0;
    TMarkdownAlertKind AlertKind = TMarkdownAlertKind::Note;
    float GapAmount = 0;
    // Item index in front of which a quote bar goes, counted without the bars of the block, and the order in
    // which the quotes began among bars of one index (an outer quote's bar before an inner one's).
    int InsertIndex = 0;
    int BarOrder = 0;
    // Top of a quote bar or section.
    float StartY = 0;
    QString MarkerText;
    // How far the widest marker of the item's list pushes the item's content right of the marker width.
    float MarkerOverhang = 0;
    bool Tight = false;
    // List nesting depth, 0 outside lists.
    int ListDepth = 0;
    // The block sits directly in an item of a tight list.
    bool InTightItem = false;
    bool FirstOfList = false;
    bool DisclosureOpen = false;
};

} // namespace Lumora
