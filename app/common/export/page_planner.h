#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/display/display_list.h"

#include <memory>
#include <vector>

namespace Vesk {

// A band of the laid-out document (layout pixels) that forms one page's body, and the table header band
// repeated above it (all header fields 0 when none).
struct TVeskPageRange {
    float Top = 0;
    float Bottom = 0;
    float HeaderTop = 0;
    float HeaderBottom = 0;
    float HeaderLeft = 0;
    float HeaderRight = 0;

    float HeaderHeight() const { return HeaderBottom - HeaderTop; }
    bool HasHeader() const { return HeaderBottom > HeaderTop + 0.01f; }
    bool operator==(const TVeskPageRange&) const = default;
};

// A vertical band that a page break must not cut.
struct TVeskProtectedBand {
    float Top = 0;
    float Bottom = 0;
    bool operator==(const TVeskProtectedBand&) const = default;
};

// The row boundaries of one table, from the horizontal grid lines the table layout draws.
class TVeskTableInfo {
public:
    explicit TVeskTableInfo(Lumora::IMarkdownNodePtr node);
    virtual ~TVeskTableInfo() = default;

    // Sorts the boundaries and drops those less than 0.01 below their predecessor.
    void Finish();

    Lumora::IMarkdownNodePtr Node;
    std::vector<float> Rows;
    float Left;
    float Right;
};

using TVeskTableInfos = std::vector<std::unique_ptr<TVeskTableInfo>>;

// Tables in order of first sight; those with fewer than two row boundaries are left out.
TVeskTableInfos CollectTables(const Lumora::IMarkdownDisplayList& displayList);
// Whether an item lies in the table, by its node's source range or by its bounds.
bool BelongsToTable(const Lumora::IDisplayItem& item, const TVeskTableInfo& table);
// Table rows (and the header with the first body row), lines of text, images, checkboxes, blocks of at
// most half a page, and each heading with the start of what follows. pageHeight and lineHeight are in
// layout pixels; document gives the kinds of the top-level blocks and may be null.
std::vector<TVeskProtectedBand> CollectProtectedBands(const Lumora::IMarkdownDisplayList& displayList,
                                                      const Lumora::IMarkdownDocumentPtr& document,
                                                      const TVeskTableInfos& tables, float pageHeight,
                                                      float lineHeight);
// The header band of the table that a page starting at pageTop continues, when it is to be repeated:
// shorter than half a page and leaving room for the row the page starts in. False when there is none.
bool RepeatedHeaderAt(const TVeskTableInfos& tables, float pageTop, float pageHeight, TVeskPageRange& header);
// The largest y of all items, at least 1.
float DocumentBottom(const Lumora::IMarkdownDisplayList& displayList);
// Cuts the document into page bodies of at most pageHeight (less a repeated header), moving each break up
// above the protected bands that fit on a page; bands taller than a page are cut.
std::vector<TVeskPageRange> PlanPageRanges(const Lumora::IMarkdownDisplayList& displayList,
                                           const Lumora::IMarkdownDocumentPtr& document, float pageHeight,
                                           float lineHeight);

} // namespace Vesk
