/*
 * Turns a table node into positioned display items in two passes over its rows. The first pass
 * collects the atoms of the cells and finds the widest content of each column, from which the
 * column widths follow. The second wraps those atoms into the columns row by row, with FCurrentY
 * carrying the bottom of one row to the top of the next. Output goes straight into the shared
 * FItems list, so list sizes taken beforehand mark where the items of a cell or row begin. Grid
 * lines come last, once the row bottoms are known.
 */
#include "lumora/layout/engine/table_layout.h"

#include "lumora/layout/display/display_item_arena.h"

#include <algorithm>

namespace Lumora {

namespace {

// Cell stays null where a row has fewer cells than the table has columns; the second pass skips
// such places but still advances by the column's width.
struct TCellAtoms {
    IMarkdownNodePtr Cell;
    std::vector<TInlineAtom> Atoms;
};

// Runs with the Drawing role do not count, so a cell holding nothing else is still given an empty
// run to carry its separator.
bool IsSelectableRun(const IDisplayItemPtr& item) {
    if (item->GetKind() != TDisplayItemKind::TextRun)
        return false;
    auto run = std::dynamic_pointer_cast<IDisplayTextRun>(item);
    return run && run->GetRole() != TDisplayTextRunRole::Drawing;
}

// A node that is not a table cell counts as None, which Layout leaves at the left edge like any
// alignment other than Center and Right.
TMarkdownTableColumnAlignment AlignmentOf(const IMarkdownNodePtr& cell) {
    if (auto tableCell = dynamic_pointer_cast<IMarkdownTableCell>(cell))
        return tableCell->GetAlignment();
    return TMarkdownTableColumnAlignment::None;
}

} // namespace

TTableLayout::TTableLayout(const TMarkdownTheme& theme, ITextMeasurer& measurer, std::vector<IDisplayItemPtr>& items,
                           TInlineAtomCollector& collector)
    : FTheme(theme), FMeasurer(measurer), FItems(items), FCollector(collector) {}

// With natural widths 100 and 20, padding 5, minimum 40 and no maximum, the columns start at 110
// and 40. If 115 is available, the excess of 35 over a room of 70 gives r = 0.5, so the first
// column gives up 35 of its 70 and the second nothing: 75 and 40.
std::vector<float> TTableLayout::ColumnWidths(const std::vector<float>& natural, float availableWidth, float padding,
                                              float minimum, float maximum) {
    std::vector<float> widths;
    widths.reserve(natural.size());
    float sum = 0;
    for (float width : natural) {
        float w = width + 2 * padding;
        // A maximum of zero or less means no upper limit.
        if (maximum > 0)
            w = std::min(w, maximum);
        // Applied after the maximum, so the minimum wins when the two conflict, and w - minimum
        // below cannot be negative.
        w = std::max(w, minimum);
        widths.push_back(w);
        sum += w;
    }
    if (sum > availableWidth) {
        float room = 0;
        for (float w : widths)
            room += w - minimum;
        // Room is zero when all columns are already at the minimum; the check also keeps the
        // division defined.
        if (room > 0) {
            // The cap at 1 stops the columns at the minimum, so a table can stay wider than the
            // space: three columns with a minimum of 40 take 120 even if only 100 is available.
            const float r = std::min((sum - availableWidth) / room, 1.0f);
            for (float& w : widths)
                w -= r * (w - minimum);
        }
    }
    return widths;
}

float TTableLayout::Layout(const TLayoutCommand& command, float startY, float availableWidth) {
    const IMarkdownNodePtr& table = command.Node;
    FCurrentY = startY;
    const int rowCount = table->GetChildCount();
    int columns = 0;
    for (int r = 0; r < rowCount; ++r)
        columns = std::max(columns, table->GetChild(r)->GetChildCount());
    // Leaves before anything is appended, so an empty table produces neither items nor grid lines.
    if (rowCount == 0 || columns == 0)
        return startY;

    // Every cell's atoms once, with the widths of all but hard breaks as its natural one-line width.
    std::vector<std::vector<TCellAtoms>> cells(static_cast<size_t>(rowCount));
    std::vector<TMarkdownFontStyle> rowFonts;
    std::vector<float> natural(static_cast<size_t>(columns), 0);
    for (int r = 0; r < rowCount; ++r) {
        const IMarkdownNodePtr row = table->GetChild(r);
        TMarkdownFontStyle font = FTheme.BaseFont();
        if (auto tableRow = dynamic_pointer_cast<IMarkdownTableRow>(row))
            font.Bold = font.Bold || tableRow->GetIsHeader();
        // Kept for the second pass, so that wrapping, empty runs and fallback row heights use the
        // same bold or regular font the atoms were measured with.
        rowFonts.push_back(font);
        auto& rowCells = cells[static_cast<size_t>(r)];
        rowCells.resize(static_cast<size_t>(columns));
        for (int j = 0; j < std::min(columns, row->GetChildCount()); ++j) {
            TCellAtoms& cell = rowCells[static_cast<size_t>(j)];
            cell.Cell = row->GetChild(j);
            cell.Atoms = FCollector.Collect(cell.Cell, font, command.Color, availableWidth);
            float width = 0;
            for (const TInlineAtom& atom : cell.Atoms)
                if (atom.Kind != TInlineAtomKind::HardBreakToken)
                    width += atom.Width;
            natural[static_cast<size_t>(j)] = std::max(natural[static_cast<size_t>(j)], width);
        }
    }

    const float padding = FTheme.TableCellPadding();
    const std::vector<float> widths =
        ColumnWidths(natural, availableWidth, padding, FTheme.TableMinColumnWidth(), FTheme.TableMaxColumnWidth());
    float tableWidth = 0;
    for (float w : widths)
        tableWidth += w;

    std::vector<float> rowBottoms;
    for (int r = 0; r < rowCount; ++r) {
        const IMarkdownNodePtr row = table->GetChild(r);
        const TMarkdownFontStyle& font = rowFonts[static_cast<size_t>(r)];
        const float rowTop = FCurrentY;
        // The header background is inserted at this index once the row's height is known.
        const size_t rowStart = FItems.size();
        float x = command.X;
        float rowHeight = 0;
        for (int j = 0; j < columns; ++j) {
            const float w = widths[static_cast<size_t>(j)];
            const TCellAtoms& cell = cells[static_cast<size_t>(r)][static_cast<size_t>(j)];
            if (cell.Cell) {
                const size_t cellStart = FItems.size();
                // The content width is held at zero when a column is narrower than its two
                // paddings.
                TInlineWrapper wrapper(FMeasurer, FItems, x + padding, rowTop, std::max(0.0f, w - 2 * padding), font,
                                       FTheme.CodeSpanBackgroundColor());
                for (const TInlineAtom& atom : cell.Atoms)
                    wrapper.AddAtom(atom);
                rowHeight = std::max(rowHeight, wrapper.Finish());
                const TMarkdownTableColumnAlignment alignment = AlignmentOf(cell.Cell);
                // Runs after Finish because AlignCell works from the final bounds of the cell's
                // items. A cell that produced no items has nothing to shift.
                if (FItems.size() > cellStart && (alignment == TMarkdownTableColumnAlignment::Center ||
                                                  alignment == TMarkdownTableColumnAlignment::Right))
                    AlignCell(cellStart, x + w - padding, alignment);
                // The search starts at cellStart so that a run of an earlier cell is not taken for
                // this one's. The table's very first cell needs no separator, as no cell comes
                // before it.
                auto first = std::find_if(FItems.begin() + static_cast<std::ptrdiff_t>(cellStart), FItems.end(),
                                          IsSelectableRun);
                if (first == FItems.end() && (j > 0 || r > 0)) {
                    // An empty run keeps the cell's separator in copied text, so that columns stay in place
                    // and an empty first cell still starts a new row.
                    const float left = x + padding;
                    FItems.push_back(MakeDisplayItem<TDisplayTextRun>(
                        TLayoutRectF::Create(left, rowTop, left, rowTop + FMeasurer.LineHeight(font)), cell.Cell,
                        QString(), font, command.Color, FMeasurer.Baseline(font), 0));
                    // The push_back invalidated the old iterator, so the new run is looked up
                    // again.
                    first = FItems.end() - 1;
                }
                // In a table of two by two the four cells join as nothing, Tab, LineBreak, Tab,
                // which gives copied text one line per row.
                if (first != FItems.end() && (j > 0 || r > 0))
                    RejoinRun(*first, j > 0 ? TDisplayTextJoin::Tab : TDisplayTextJoin::LineBreak, 0);
            }
            x += w;
        }
        // A row whose cells have no content still takes one line of its font.
        if (rowHeight <= 0)
            rowHeight = FMeasurer.LineHeight(font);
        auto tableRow = dynamic_pointer_cast<IMarkdownTableRow>(row);
        // Placed ahead of the row's cell items so that it lies beneath them. The insertion moves
        // those items up by one index, which is harmless here because the cell marks are no longer
        // used.
        if (tableRow && tableRow->GetIsHeader())
            FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(rowStart),
                          MakeDisplayItem<TDisplayRectangle>(
                              TLayoutRectF::Create(command.X, rowTop, command.X + tableWidth, rowTop + rowHeight), row,
                              FTheme.TableHeaderBackgroundColor(), 0, 0));
        FCurrentY = rowTop + rowHeight;
        rowBottoms.push_back(FCurrentY);
    }

    const float right = command.X + tableWidth;
    const float bottom = FCurrentY;
    // One line on top and one under each row, then one at the left and one after each column: two
    // rows of three columns give three horizontal and four vertical lines.
    AddGridLine(TLayoutPointF::Create(command.X, startY), TLayoutPointF::Create(right, startY), table);
    for (float rowBottom : rowBottoms)
        AddGridLine(TLayoutPointF::Create(command.X, rowBottom), TLayoutPointF::Create(right, rowBottom), table);
    AddGridLine(TLayoutPointF::Create(command.X, startY), TLayoutPointF::Create(command.X, bottom), table);
    float x = command.X;
    for (float w : widths) {
        x += w;
        AddGridLine(TLayoutPointF::Create(x, startY), TLayoutPointF::Create(x, bottom), table);
    }
    return FCurrentY;
}

// For a right-aligned cell ending at 200, a line whose items end at 120 and 150 moves by 50 as a
// whole, and by 25 when centred. All shifts are worked out before any item moves, since a moved
// item would distort the line ends measured for the others.
void TTableLayout::AlignCell(size_t first, float cellRight, TMarkdownTableColumnAlignment alignment) {
    // Each wrapped line is aligned on its own: the shift of an item comes from the items level with it.
    const size_t end = FItems.size();
    std::vector<float> shifts(end - first, 0);
    for (size_t i = first; i < end; ++i) {
        const TLayoutRectF bounds = FItems[i]->GetBounds();
        float lineRight = bounds.Right;
        for (size_t k = first; k < end; ++k) {
            const TLayoutRectF other = FItems[k]->GetBounds();
            // The tolerance keeps lines that merely touch apart: items from 0 to 20 and from 20 to
            // 40 are not level with each other.
            if (other.Top < bounds.Bottom - 0.01f && other.Bottom > bounds.Top + 0.01f)
                lineRight = std::max(lineRight, other.Right);
        }
        float d = cellRight - lineRight;
        if (alignment == TMarkdownTableColumnAlignment::Center)
            d /= 2;
        shifts[i - first] = d;
    }
    for (size_t i = first; i < end; ++i) {
        const float d = shifts[i - first];
        // Content as wide as the column or wider gives no positive shift and stays at its left
        // edge.
        if (d > 0.01f)
            ShiftItem(FItems[i], d, 0);
    }
}

// The bounds are at least 1 wide and 1 high, as a horizontal or vertical line would otherwise have
// an empty rectangle: from (10, 50) to (300, 50) they reach down to 51. The start has to be the
// left or top end.
void TTableLayout::AddGridLine(const TLayoutPointF& start, const TLayoutPointF& end, const IMarkdownNodePtr& table) {
    const TLayoutRectF bounds =
        TLayoutRectF::Create(start.X, start.Y, std::max(end.X, start.X + 1), std::max(end.Y, start.Y + 1));
    FItems.push_back(MakeDisplayItem<TDisplayLine>(bounds, table, start, end, FTheme.TableBorderColor(), 1));
}

} // namespace Lumora
