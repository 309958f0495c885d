/*
 * Splits a laid-out document into page ranges without cutting through what should stay together.
 * Tables are recovered from the horizontal lines drawn for them, then rows, text lines, images,
 * small blocks and headings with their followers become protected bands. The planner goes down the
 * document page by page, moves each cut up to the top of a band it would cross, and reserves room
 * where a table's header row is repeated. Later steps rely on every collected table having at
 * least two sorted row lines. Positions are compared with one shared tolerance, so that rounding
 * does not separate edges that coincide.
 */
#include "app/common/export/page_planner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vesk {

using namespace Lumora;

namespace {

constexpr float Tolerance = 0.01f;

// Bands without real height are dropped, as no cut can cross them.
void AddProtectedBand(std::vector<TVeskProtectedBand>& bands, float top, float bottom) {
    if (bottom > top + Tolerance)
        bands.push_back({top, bottom});
}

// Offsets count from 1, so a start of 0 or an empty range means that the node has no usable place
// in the source.
bool HasValidSegment(const IMarkdownNodePtr& node) {
    if (!node)
        return false;
    const TMarkdownSegment segment = node->GetSegment();
    return segment.StartOffset > 0 && segment.StartOffset < segment.EndOffset;
}

// Tables never overlap, neither in the text nor on the page, so the tables that can hold an item are the
// last ones starting before it, found by search instead of by testing every table for every item.
class TTableLookup {
public:
    // Keeps plain pointers into tables, which must outlive the lookup. Each table needs at least
    // one row, since the order on the page is that of the first row line. Tables without a valid
    // segment can be found by position only.
    explicit TTableLookup(const TVeskTableInfos& tables) {
        for (const auto& table : tables) {
            FByTop.push_back(table.get());
            if (HasValidSegment(table->Node))
                FByStart.push_back(table.get());
        }
        std::sort(FByTop.begin(), FByTop.end(),
                  [](const TVeskTableInfo* a, const TVeskTableInfo* b) { return a->Rows.front() < b->Rows.front(); });
        std::sort(FByStart.begin(), FByStart.end(), [](const TVeskTableInfo* a, const TVeskTableInfo* b) {
            return a->Node->GetSegment().StartOffset < b->Node->GetSegment().StartOffset;
        });
    }

    // Looks by source offset first and by position second, as an item may lack a source segment or
    // lie outside the table's. With tables starting at offsets 10 and 50, an item at 60 is tested
    // against the one at 50, then the one at 10.
    bool Contains(const IDisplayItem& item) const {
        const IMarkdownNodePtr node = item.GetNode();
        if (HasValidSegment(node)) {
            const int start = node->GetSegment().StartOffset;
            const auto next =
                std::upper_bound(FByStart.begin(), FByStart.end(), start, [](int value, const TVeskTableInfo* table) {
                    return value < table->Node->GetSegment().StartOffset;
                });
            if (AnyBefore(FByStart, next, item))
                return true;
        }
        // The tolerance lets a table count as starting before an item whose top is level with its
        // first line.
        const float top = item.GetBounds().Top + Tolerance;
        const auto next =
            std::upper_bound(FByTop.begin(), FByTop.end(), top,
                             [](float value, const TVeskTableInfo* table) { return value < table->Rows.front(); });
        return AnyBefore(FByTop, next, item);
    }

private:
    using TTables = std::vector<const TVeskTableInfo*>;

    // The two tables before the search position, for tables that touch within the tolerance.
    static bool AnyBefore(const TTables& tables, TTables::const_iterator next, const IDisplayItem& item) {
        for (int i = 0; i < 2 && next != tables.begin(); ++i) {
            --next;
            if (BelongsToTable(item, **next))
                return true;
        }
        return false;
    }

    TTables FByTop;
    TTables FByStart;
};

} // namespace

// Left and Right start beyond each other's end, so the first line added sets both.
TVeskTableInfo::TVeskTableInfo(IMarkdownNodePtr node)
    : Node(std::move(node)), Left(std::numeric_limits<float>::max()), Right(-std::numeric_limits<float>::max()) {}

// Leaves the row lines in ascending order with near duplicates merged, as one border may be drawn
// in several pieces: 10, 10.005 and 30 become 10 and 30. Going backwards keeps the indices still
// to be visited valid after an erase.
void TVeskTableInfo::Finish() {
    std::sort(Rows.begin(), Rows.end());
    for (size_t i = Rows.size(); i-- > 1;)
        if (Rows[i] - Rows[i - 1] < Tolerance)
            Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(i));
}

// Groups horizontal lines by their table node; their heights become the row edges, and their ends
// the table's left and right.
TVeskTableInfos CollectTables(const IMarkdownDisplayList& displayList) {
    TVeskTableInfos tables;
    for (int i = 0; i < displayList.ItemCount(); ++i) {
        const IDisplayItemPtr item = displayList.Item(i);
        if (item->GetKind() != TDisplayItemKind::Line)
            continue;
        const IMarkdownNodePtr node = item->GetNode();
        if (!node || node->GetKind() != TMarkdownNodeKind::Table)
            continue;
        const auto line = std::dynamic_pointer_cast<IDisplayLine>(item);
        if (!line)
            continue;
        const TLayoutPointF start = line->GetStartPoint();
        const TLayoutPointF end = line->GetEndPoint();
        // Vertical and slanted lines, and those with hardly any length, mark no row edge.
        if (std::fabs(end.Y - start.Y) > Tolerance || std::fabs(end.X - start.X) < Tolerance)
            continue;
        auto found = std::find_if(tables.begin(), tables.end(), [&node](const std::unique_ptr<TVeskTableInfo>& table) {
            return table->Node == node;
        });
        if (found == tables.end()) {
            tables.push_back(std::make_unique<TVeskTableInfo>(node));
            found = tables.end() - 1;
        }
        TVeskTableInfo& table = **found;
        table.Rows.push_back(start.Y);
        table.Left = std::min({table.Left, start.X, end.X});
        table.Right = std::max({table.Right, start.X, end.X});
    }
    for (const auto& table : tables)
        table->Finish();
    // A single line encloses no row, and RepeatedHeaderAt reads the second row line without a
    // check.
    std::erase_if(tables, [](const std::unique_ptr<TVeskTableInfo>& table) { return table->Rows.size() < 2; });
    return tables;
}

// Being inside the table's source range is enough. Otherwise the item's bounds must lie within the
// outer row lines and the left and right edges, give or take the tolerance.
bool BelongsToTable(const IDisplayItem& item, const TVeskTableInfo& table) {
    const IMarkdownNodePtr node = item.GetNode();
    if (HasValidSegment(node) && table.Node) {
        const TMarkdownSegment segment = node->GetSegment();
        const TMarkdownSegment tableSegment = table.Node->GetSegment();
        if (segment.StartOffset >= tableSegment.StartOffset && segment.EndOffset <= tableSegment.EndOffset)
            return true;
    }
    if (table.Rows.empty())
        return false;
    const TLayoutRectF bounds = item.GetBounds();
    return bounds.Top >= table.Rows.front() - Tolerance && bounds.Bottom <= table.Rows.back() + Tolerance &&
           bounds.Left >= table.Left - Tolerance && bounds.Right <= table.Right + Tolerance;
}

// Bands may overlap and come in no order of position; PlanPageRanges resolves them in the order
// they are added here.
std::vector<TVeskProtectedBand> CollectProtectedBands(const IMarkdownDisplayList& displayList,
                                                      const IMarkdownDocumentPtr& document,
                                                      const TVeskTableInfos& tables, float pageHeight,
                                                      float lineHeight) {
    std::vector<TVeskProtectedBand> bands;
    for (const auto& table : tables) {
        const std::vector<float>& rows = table->Rows;
        for (size_t i = 1; i < rows.size(); ++i)
            AddProtectedBand(bands, rows[i - 1], rows[i]);
        // The header row never ends a page alone.
        if (rows.size() >= 3)
            AddProtectedBand(bands, rows[0], rows[2]);
    }
    const TTableLookup tableLookup(tables);
    for (int i = 0; i < displayList.ItemCount(); ++i) {
        const IDisplayItemPtr item = displayList.Item(i);
        const TDisplayItemKind kind = item->GetKind();
        if (kind != TDisplayItemKind::TextRun && kind != TDisplayItemKind::Image && kind != TDisplayItemKind::Checkbox)
            continue;
        if (kind == TDisplayItemKind::TextRun) {
            // Runs with the Source role add no band of their own, so a cut may cross them unless
            // another band covers it.
            const auto run = std::dynamic_pointer_cast<IDisplayTextRun>(item);
            if (run && run->GetRole() == TDisplayTextRunRole::Source)
                continue;
        }
        // Table contents are left to the row bands added above.
        if (tableLookup.Contains(*item))
            continue;
        AddProtectedBand(bands, item->GetBounds().Top, item->GetBounds().Bottom);
    }
    // Block i is taken to be the layout of the document's child i. Without a document no heading
    // is recognised, but the other bands still apply.
    const int childCount = document ? document->GetChildCount() : 0;
    for (int i = 0; i < displayList.BlockCount(); ++i) {
        const TLayoutBlockInfo block = displayList.Block(i);
        // On a page of 1000, a block of 500 is kept whole while one of 501 may be split between
        // its lines.
        if (block.Height <= pageHeight / 2)
            AddProtectedBand(bands, block.Top, block.Top + block.Height);
        if (i >= childCount || i + 1 >= displayList.BlockCount())
            continue;
        const IMarkdownNodePtr child = document->GetChild(i);
        if (!child || child->GetKind() != TMarkdownNodeKind::Heading)
            continue;
        // A heading goes with the start of what follows it.
        const TLayoutBlockInfo next = displayList.Block(i + 1);
        // With a line height of 20, a following block of 300 keeps its first 40 with the heading,
        // and one of 15 is kept entirely.
        float bottom = next.Top + std::min(next.Height, 2 * lineHeight);
        // When a table follows, the heading stays with the header row and the first body row: row
        // lines at 100, 130 and 160 extend the band to 160.
        for (const auto& table : tables)
            if (table->Rows.size() >= 3 && std::fabs(table->Rows.front() - next.Top) <= Tolerance)
                bottom = std::max(bottom, table->Rows[2]);
        AddProtectedBand(bands, block.Top, bottom);
    }
    return bands;
}

// Fills header only when it returns true; otherwise header is left at its defaults.
bool RepeatedHeaderAt(const TVeskTableInfos& tables, float pageTop, float pageHeight, TVeskPageRange& header) {
    header = {};
    for (const auto& table : tables) {
        const std::vector<float>& rows = table->Rows;
        // The page must start below the header row and above the table's last line. With row lines
        // at 0, 20, 40 and 60, a page starting at 40 can repeat the header, but one starting at 0
        // or 60 cannot.
        if (!(pageTop >= rows[1] - Tolerance && pageTop < rows.back() - Tolerance))
            continue;
        const float headerHeight = rows[1] - rows[0];
        // Finds the end of the row that the page starts in, the first row line below the page's
        // top.
        float rowEnd = rows.back();
        for (size_t i = 1; i < rows.size(); ++i)
            if (rows[i] > pageTop + Tolerance) {
                rowEnd = rows[i];
                break;
            }
        // The header is repeated only if that row still fits beneath it. On a page of 100, a
        // header of 20 and a remaining row of 85 need 105, so the row gets the page without a
        // header.
        if (headerHeight < pageHeight / 2 && headerHeight + (rowEnd - pageTop) <= pageHeight + Tolerance) {
            header.HeaderTop = rows[0];
            header.HeaderBottom = rows[1];
            header.HeaderLeft = table->Left;
            header.HeaderRight = table->Right;
            return true;
        }
        // Tables do not overlap, so no later one can hold this position.
        return false;
    }
    return false;
}

float DocumentBottom(const IMarkdownDisplayList& displayList) {
    // Starting at 1 gives an empty document one page instead of none.
    float bottom = 1;
    for (int i = 0; i < displayList.ItemCount(); ++i) {
        const IDisplayItemPtr item = displayList.Item(i);
        if (item->GetKind() == TDisplayItemKind::Line) {
            if (const auto line = std::dynamic_pointer_cast<IDisplayLine>(item)) {
                bottom = std::max({bottom, line->GetStartPoint().Y, line->GetEndPoint().Y});
                continue;
            }
        }
        bottom = std::max(bottom, item->GetBounds().Bottom);
    }
    return bottom;
}

// The ranges follow one another without gaps from 0 to the document's bottom, within the
// tolerance. pageHeight must be well above the tolerance, since each page advances by the room
// available on it.
std::vector<TVeskPageRange> PlanPageRanges(const IMarkdownDisplayList& displayList,
                                           const IMarkdownDocumentPtr& document, float pageHeight, float lineHeight) {
    const TVeskTableInfos tables = CollectTables(displayList);
    const std::vector<TVeskProtectedBand> bands =
        CollectProtectedBands(displayList, document, tables, pageHeight, lineHeight);
    const float documentBottom = DocumentBottom(displayList);
    // Only bands whose top lies on the page can move its break; finding them through the tops keeps long
    // documents linear, and testing them in collection order keeps the result the same.
    std::vector<size_t> byTop(bands.size());
    for (size_t i = 0; i < bands.size(); ++i)
        byTop[i] = i;
    // Sorts indices and not the bands, so that their collection order can be restored for the
    // candidates of each page.
    std::stable_sort(byTop.begin(), byTop.end(), [&bands](size_t a, size_t b) { return bands[a].Top < bands[b].Top; });
    std::vector<size_t> candidates;
    std::vector<TVeskPageRange> pages;
    float pageTop = 0;
    while (pageTop < documentBottom - Tolerance) {
        TVeskPageRange page;
        RepeatedHeaderAt(tables, pageTop, pageHeight, page);
        // A repeated header takes less than half the page, so more than half is left for new
        // content.
        const float available = pageHeight - page.HeaderHeight();
        float cut = std::min(documentBottom, pageTop + available);
        // When the rest of the document fits, there is no break to move.
        if (cut < documentBottom - Tolerance) {
            candidates.clear();
            // Bands that start at or above the page's top are passed over, as moving the cut to
            // them would leave the page empty.
            auto it = std::upper_bound(byTop.begin(), byTop.end(), pageTop + Tolerance,
                                       [&bands](float value, size_t index) { return value < bands[index].Top; });
            for (; it != byTop.end() && bands[*it].Top < cut - Tolerance; ++it)
                candidates.push_back(*it);
            std::sort(candidates.begin(), candidates.end());
            // Moving the cut for one band can make it cross another already tested, so passes
            // repeat until none moves it. With the cut at 100 and bands 85 to 95 and 90 to 110,
            // the first pass moves it to 90, the second to 85, and the third changes nothing. The
            // cut only ever moves up, so this ends.
            for (;;) {
                const float passStart = cut;
                for (const size_t index : candidates) {
                    const TVeskProtectedBand& band = bands[index];
                    // A band taller than the room available cannot be kept whole here and does not
                    // hold back the cut.
                    if (band.Top > pageTop + Tolerance && band.Top < cut - Tolerance && band.Bottom > cut + Tolerance &&
                        band.Bottom - band.Top <= available + Tolerance)
                        cut = band.Top;
                }
                if (passStart - cut < Tolerance)
                    break;
            }
        }
        if (cut <= pageTop + Tolerance)
            cut = std::min(documentBottom, pageTop + available);
        page.Top = pageTop;
        page.Bottom = cut;
        pages.push_back(page);
        pageTop = cut;
    }
    return pages;
}

} // namespace Vesk
