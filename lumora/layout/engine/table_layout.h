#pragma once

#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/painter.h"
#include "lumora/layout/engine/inline_layout.h"
#include "lumora/layout/engine/layout_command.h"
#include "lumora/layout/theme/theme.h"

#include <vector>

namespace Lumora {

// Lays out one table: natural column widths within the theme's limits, shrunk in proportion when the table
// is too wide, cells wrapped and aligned in their columns, header backgrounds beneath the header rows and
// the grid on top. One instance per table; it appends to the layout's item list.
class TTableLayout {
public:
    TTableLayout(const TMarkdownTheme& theme, ITextMeasurer& measurer, std::vector<IDisplayItemPtr>& items,
                 TInlineAtomCollector& collector);

    // Lays the command's table out with its left edge at the command's X and its top at startY; the bottom
    // of the last row (startY when there is nothing to lay out).
    float Layout(const TLayoutCommand& command, float startY, float availableWidth);

    // Column widths for the natural content widths: padded, limited to the maximum and minimum, then shrunk
    // towards the minimum in proportion to the width above it when they exceed the available width.
    static std::vector<float> ColumnWidths(const std::vector<float>& natural, float availableWidth, float padding,
                                           float minimum, float maximum);

private:
    void AlignCell(size_t first, float cellRight, TMarkdownTableColumnAlignment alignment);
    void AddGridLine(const TLayoutPointF& start, const TLayoutPointF& end, const IMarkdownNodePtr& table);

    const TMarkdownTheme& FTheme;
    ITextMeasurer& FMeasurer;
    std::vector<IDisplayItemPtr>& FItems;
    TInlineAtomCollector& FCollector;
    float FCurrentY = 0;
};

} // namespace Lumora
