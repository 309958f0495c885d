/*
 * Builds the items that a layout paints and the read-only list through which they are reached. An
 * item is filled once by its constructor; a changed version comes from copying it through
 * MakeDisplayItem and altering the copy before it is returned, which is how Shifted and Joined
 * work. Text runs do not store a font but point at a record shared by the whole process. The list
 * keeps its items and block infos in a content object that several lists may share, and uses its
 * own counts to decide how much of that content it shows.
 */
#include "lumora/layout/display/display_list.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/layout/display/display_item_arena.h"

#include <bit>
#include <mutex>
#include <numeric>
#include <unordered_set>

namespace Lumora {

namespace {

// Same in every field a reader can tell apart: the size bit for bit (0.0 and -0.0, each NaN) and a null
// family apart from an empty one, so that a run gives back exactly the font it was made with.
struct TFontIdentical {
    // With a plain == on the size, 0.0 and -0.0 would share a record, and a NaN size would never
    // match itself, so each lookup of such a font would add another record.
    bool operator()(const TMarkdownFontStyle& a, const TMarkdownFontStyle& b) const {
        return std::bit_cast<uint32_t>(a.Size) == std::bit_cast<uint32_t>(b.Size) && a.Bold == b.Bold &&
               a.Italic == b.Italic && a.Underline == b.Underline && a.Strikeout == b.Strikeout &&
               a.FamilyName.isNull() == b.FamilyName.isNull() && a.FamilyName == b.FamilyName;
    }
};

// The hash treats 0.0 and -0.0 alike while TFontIdentical tells them apart. That is allowed: such
// fonts only collide, and the equality test then separates them.
struct TFontHash {
    size_t operator()(const TMarkdownFontStyle& font) const { return qHash(font); }
};

// The shared font records of the process. They are few (a theme's fonts at the zoom levels used) and live
// as long as the process, so a run holds a plain pointer; the set's nodes never move.
const TMarkdownFontStyle* SharedFont(TMarkdownFontStyle&& font) {
    // Runs come in long stretches of one font: the last record of this thread answers most without the lock.
    thread_local const TMarkdownFontStyle* last = nullptr;
    // The remembered pointer needs no lock to be read, because records are never changed or erased
    // once inserted.
    if (last != nullptr && TFontIdentical()(*last, font))
        return last;
    static std::mutex guard;
    static std::unordered_set<TMarkdownFontStyle, TFontHash, TFontIdentical> fonts;
    const std::lock_guard<std::mutex> lock(guard);
    // When an identical font is already present, insert adds nothing and returns the existing
    // element, so identical fonts give the same address on every thread.
    last = &*fonts.insert(std::move(font)).first;
    return last;
}

// Copies the item (of its most derived class) and moves the copy.
template <class T> std::shared_ptr<T> ShiftedCopy(const T& item, float deltaX, float deltaY) {
    // MoveBy is not virtual, so T must be the item's own class: called through the TDisplayItem
    // base, it would move the bounds and leave points, centre or marker behind. The copy comes
    // from the open arena if there is one, otherwise from the heap.
    auto copy = MakeDisplayItem<T>(item);
    copy->MoveBy(deltaX, deltaY);
    return copy;
}

} // namespace

TDisplayTextRun::TDisplayTextRun(const TLayoutRectF& bounds, IMarkdownNodePtr node, QString text,
                                 TMarkdownFontStyle font, uint32_t color, float baseline, int startOffset,
                                 TDisplayTextRunRole role, IMarkdownNodePtr sourceNode)
    : TDisplayItem(TDisplayItemKind::TextRun, bounds, std::move(node)), FColor(color), FText(std::move(text)),
      FFont(SharedFont(std::move(font))), FBaseline(baseline), FStartOffset(startOffset) {
    FRunRole = role;
    // The node parameter has already been moved from, so the comparison has to use FNode. A null
    // or identical source node allocates nothing, and GetSourceNode then falls back to FNode.
    if (sourceNode && sourceNode != FNode)
        FOutOfLine.Held().SourceNode = std::move(sourceNode);
}

IDisplayTextRunPtr TDisplayTextRun::Joined(TDisplayTextJoin join, int indentLevel) const {
    // Copying a run also duplicates its out-of-line fields, so the SetJoin below cannot reach into
    // this run.
    auto copy = MakeDisplayItem<TDisplayTextRun>(*this);
    copy->SetJoin(join, indentLevel);
    return copy;
}

void TDisplayTextRun::SetJoin(TDisplayTextJoin join, int indentLevel) {
    FRunJoin = join;
    // Levels 0 to 254 fit in the byte itself. An earlier out-of-line level may stay behind, but
    // GetIndentLevel ignores it while the byte is not 255.
    if (indentLevel >= 0 && indentLevel < IndentOutOfLine) {
        FRunIndent = static_cast<uint8_t>(indentLevel);
        return;
    }
    // The value 255 marks that the level is held elsewhere: both -1 and 255 end up here, with the
    // real number in the out-of-line fields. Held keeps a source node already stored there.
    FRunIndent = IndentOutOfLine;
    FOutOfLine.Held().IndentLevel = indentLevel;
}

IDisplayItemPtr TDisplayTextRun::Shifted(float deltaX, float deltaY) const {
    // Moving the bounds is enough for a run, since its baseline is measured from their top.
    return ShiftedCopy(*this, deltaX, deltaY);
}

TDisplayRectangle::TDisplayRectangle(const TLayoutRectF& bounds, IMarkdownNodePtr node, uint32_t fillColor,
                                     uint32_t strokeColor, float strokeWidth)
    : TDisplayItem(TDisplayItemKind::Rectangle, bounds, std::move(node)), FFillColor(fillColor),
      FStrokeColor(strokeColor), FStrokeWidth(strokeWidth) {}

IDisplayItemPtr TDisplayRectangle::Shifted(float deltaX, float deltaY) const {
    return ShiftedCopy(*this, deltaX, deltaY);
}

TDisplayLine::TDisplayLine(const TLayoutRectF& bounds, IMarkdownNodePtr node, const TLayoutPointF& startPoint,
                           const TLayoutPointF& endPoint, uint32_t color, float strokeWidth)
    : TDisplayItem(TDisplayItemKind::Line, bounds, std::move(node)), FStartPoint(startPoint), FEndPoint(endPoint),
      FColor(color), FStrokeWidth(strokeWidth) {}

IDisplayItemPtr TDisplayLine::Shifted(float deltaX, float deltaY) const {
    return ShiftedCopy(*this, deltaX, deltaY);
}

void TDisplayLine::MoveBy(float deltaX, float deltaY) {
    // This MoveBy hides the base one, so the bounds have to be moved by an explicit call. The end
    // points are positions of their own: shifted by (0, 5), a start of (10, 20) becomes (10, 25).
    TDisplayItem::MoveBy(deltaX, deltaY);
    FStartPoint = Offset(FStartPoint, deltaX, deltaY);
    FEndPoint = Offset(FEndPoint, deltaX, deltaY);
}

TDisplayImage::TDisplayImage(const TLayoutRectF& bounds, IMarkdownNodePtr node, const QString& source,
                             const QString& altText)
    : TDisplayItem(TDisplayItemKind::Image, bounds, std::move(node)), FSource(source), FAltText(altText) {}

IDisplayItemPtr TDisplayImage::Shifted(float deltaX, float deltaY) const {
    return ShiftedCopy(*this, deltaX, deltaY);
}

TDisplayCheckbox::TDisplayCheckbox(const TLayoutRectF& bounds, IMarkdownNodePtr node, bool checked)
    : TDisplayItem(TDisplayItemKind::Checkbox, bounds, std::move(node)), FChecked(checked) {}

IDisplayItemPtr TDisplayCheckbox::Shifted(float deltaX, float deltaY) const {
    return ShiftedCopy(*this, deltaX, deltaY);
}

TDisplayWedge::TDisplayWedge(const TLayoutRectF& bounds, IMarkdownNodePtr node, const TLayoutPointF& center,
                             float outerRadius, float innerRadius, float startAngle, float sweepAngle,
                             uint32_t fillColor, uint32_t strokeColor, float strokeWidth)
    : TDisplayItem(TDisplayItemKind::Wedge, bounds, std::move(node)), FCenter(center), FOuterRadius(outerRadius),
      FInnerRadius(innerRadius), FStartAngle(startAngle), FSweepAngle(sweepAngle), FFillColor(fillColor),
      FStrokeColor(strokeColor), FStrokeWidth(strokeWidth) {}

IDisplayItemPtr TDisplayWedge::Shifted(float deltaX, float deltaY) const {
    return ShiftedCopy(*this, deltaX, deltaY);
}

void TDisplayWedge::MoveBy(float deltaX, float deltaY) {
    TDisplayItem::MoveBy(deltaX, deltaY);
    // Only the centre is a position; radii and angles do not change when the wedge moves.
    FCenter = Offset(FCenter, deltaX, deltaY);
}

TDisplayPolygon::TDisplayPolygon(const TLayoutRectF& bounds, IMarkdownNodePtr node, std::vector<TLayoutPointF> points,
                                 uint32_t fillColor, uint32_t strokeColor, float strokeWidth)
    : TDisplayItem(TDisplayItemKind::Polygon, bounds, std::move(node)), FPoints(std::move(points)),
      FFillColor(fillColor), FStrokeColor(strokeColor), FStrokeWidth(strokeWidth) {}

TLayoutPointF TDisplayPolygon::GetPoint(int index) const {
    // The check comes before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= GetPointCount())
        throw EMarkdownError(FormatText("Point index %d is out of range for %d points",
                                        {static_cast<int64_t>(index), static_cast<int64_t>(GetPointCount())}));
    return FPoints[static_cast<size_t>(index)];
}

IDisplayItemPtr TDisplayPolygon::Shifted(float deltaX, float deltaY) const {
    return ShiftedCopy(*this, deltaX, deltaY);
}

void TDisplayPolygon::MoveBy(float deltaX, float deltaY) {
    TDisplayItem::MoveBy(deltaX, deltaY);
    for (auto& point : FPoints)
        point = Offset(point, deltaX, deltaY);
}

TDisplayDisclosure::TDisplayDisclosure(const TLayoutRectF& bounds, IMarkdownNodePtr node, int key, bool isOpen,
                                       const TLayoutRectF& marker, uint32_t color)
    : TDisplayItem(TDisplayItemKind::Disclosure, bounds, std::move(node)), FKey(key), FIsOpen(isOpen), FMarker(marker),
      FColor(color) {}

IDisplayItemPtr TDisplayDisclosure::Shifted(float deltaX, float deltaY) const {
    return ShiftedCopy(*this, deltaX, deltaY);
}

void TDisplayDisclosure::MoveBy(float deltaX, float deltaY) {
    TDisplayItem::MoveBy(deltaX, deltaY);
    // All four edges move by the same deltas, so the marker keeps its size.
    FMarker = Offset(FMarker, deltaX, deltaY);
}

namespace {

std::shared_ptr<const TDisplayListContent> ContentOf(std::vector<IDisplayItemPtr> items,
                                                     std::vector<TLayoutBlockInfo> blocks) {
    auto content = std::make_shared<TDisplayListContent>(TDisplayListContent{std::move(items), std::move(blocks)});
    // The list lives as long as its document is shown: the room the layout grew into is given back.
    content->Items.shrink_to_fit();
    content->Blocks.shrink_to_fit();
    return content;
}

} // namespace

// The counts are read from FContent, not from the parameters, which have been moved from by then.
// This relies on FContent being declared before them, as members are initialised in declaration
// order. FAllRecomputed stays false, so the given indexes are returned as they are, even when
// empty.
TMarkdownDisplayList::TMarkdownDisplayList(std::vector<IDisplayItemPtr> items, std::vector<TLayoutBlockInfo> blocks,
                                           float width, float contentWidth, float height,
                                           std::vector<int> recomputedBlockIndexes)
    : FContent(ContentOf(std::move(items), std::move(blocks))), FItemCount(static_cast<int>(FContent->Items.size())),
      FBlockCount(static_cast<int>(FContent->Blocks.size())), FWidth(width), FContentWidth(contentWidth),
      FHeight(height), FRecomputedBlockIndexes(std::move(recomputedBlockIndexes)) {}

TMarkdownDisplayList::TMarkdownDisplayList(std::shared_ptr<const TDisplayListContent> content, int itemCount,
                                           int blockCount, float width, float contentWidth, float height)
    : FContent(std::move(content)), FItemCount(itemCount), FBlockCount(blockCount), FWidth(width),
      FContentWidth(contentWidth), FHeight(height), FAllRecomputed(true) {}

IDisplayItemPtr TMarkdownDisplayList::GetItem(int index) const {
    // The limit is this list's own count, not the size of the shared vector, which may hold items
    // beyond this list's part.
    if (index < 0 || index >= GetItemCount())
        throw EMarkdownError(FormatText("Item index %d is out of range for %d items",
                                        {static_cast<int64_t>(index), static_cast<int64_t>(GetItemCount())}));
    return FContent->Items[static_cast<size_t>(index)];
}

TLayoutBlockInfo TMarkdownDisplayList::GetBlock(int index) const {
    if (index < 0 || index >= GetBlockCount())
        throw EMarkdownError(FormatText("Block index %d is out of range for %d blocks",
                                        {static_cast<int64_t>(index), static_cast<int64_t>(GetBlockCount())}));
    // Skipped blocks have no entry in Blocks, so later indexes are lowered by their number. With 3
    // skipped, index 2 gives an empty block at SkippedTop and index 5 reads Blocks[2].
    if (index < FContent->SkippedBlocks)
        return TLayoutBlockInfo::Create(0, 0, FContent->SkippedTop, 0, 0, 0);
    return FContent->Blocks[static_cast<size_t>(index - FContent->SkippedBlocks)];
}

std::vector<int> TMarkdownDisplayList::GetRecomputedBlockIndexes() const {
    if (!FAllRecomputed)
        return FRecomputedBlockIndexes;
    // The indexes are generated on request instead of stored: a list of 4 blocks, skipped ones
    // counted, gives 0, 1, 2, 3.
    std::vector<int> all(static_cast<size_t>(FBlockCount));
    std::iota(all.begin(), all.end(), 0);
    return all;
}

} // namespace Lumora
