// Selection, copied text and find of the view model.
#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/viewer/model/viewer_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace Lumora {

namespace {

using TPosition = TMarkdownTextPosition;

// Sorts characters for word selection: UnitRangeAt spreads over neighbouring characters of the
// same class for Word and WhiteSpace, but takes a character of class Other on its own.
enum class TCharacterClass : uint8_t { Word, WhiteSpace, Other };

// The word test comes first, so a character that both predicates accept counts as part of a word.
TCharacterClass ClassOf(QChar ch) {
    if (IsWordCharacter(ch))
        return TCharacterClass::Word;
    if (IsUnicodeWhitespace(ch))
        return TCharacterClass::WhiteSpace;
    return TCharacterClass::Other;
}

bool SameTop(float a, float b) {
    return std::fabs(a - b) <= 0.5f;
}

// Drops the success flag and lets a null run stand for an item that is not a selectable run.
// Callers either test for null or pass an index they already know to be selectable.
IDisplayTextRunPtr RunAt(const IMarkdownDisplayList& list, int index) {
    IDisplayTextRunPtr run;
    TMarkdownTextAnchors::TrySelectableRun(list, index, run);
    return run;
}

// The nearest selectable run before (step -1) or after (step 1) index; -1 for none.
int NeighbourRun(const IMarkdownDisplayList& list, int index, int step) {
    const int count = list.ItemCount();
    // Both bounds are tested on each step, so the one loop serves either direction: going back it
    // ends below 0, going forward at count. The item at index itself is not looked at.
    for (int i = index + step; i >= 0 && i < count; i += step) {
        IDisplayTextRunPtr run;
        if (TMarkdownTextAnchors::TrySelectableRun(list, i, run))
            return i;
    }
    return -1;
}

// Whether a word goes on from earlier into later: emphasis boundaries inside a word, nothing else.
bool WordJoined(const IDisplayTextRun& earlier, const IDisplayTextRun& later) {
    // The join kept in a run tells how it follows the run before it, so the later run is asked.
    // Adjacent is enough by itself; None counts only when both runs sit on the same visual line.
    // Spaces, tabs and breaks end the word.
    const TDisplayTextJoin join = later.Join();
    if (join != TDisplayTextJoin::Adjacent &&
        !(join == TDisplayTextJoin::None && SameTop(earlier.Bounds().Top, later.Bounds().Top)))
        return false;
    if (earlier.Role() != TDisplayTextRunRole::Text || later.Role() != TDisplayTextRunRole::Text)
        return false;
    const QString a = earlier.Text();
    const QString b = later.Text();
    // The emptiness checks must come first, because back() and front() need a non-empty string.
    // With "wo" followed by an emphasised "rd", 'o' and 'r' are both word characters and the word
    // goes on.
    return !a.isEmpty() && !b.isEmpty() && IsWordCharacter(a.back()) && IsWordCharacter(b.front());
}

// The join passed in must be that of the later of the two runs, whichever way the caller walks.
// HardBreak is not among the joins that stop, so a line selection goes on across it; a marker on
// either side ends it.
bool LineContinues(const IDisplayTextRun& current, const IDisplayTextRun& other, TDisplayTextJoin join) {
    return join != TDisplayTextJoin::LineBreak && join != TDisplayTextJoin::BlankLine &&
           current.Role() != TDisplayTextRunRole::Marker && other.Role() != TDisplayTextRunRole::Marker;
}

// Blocks are in item order, so the block of an item is found by bisection: copying a whole long document
// asks once per run. A hidden block has no items and shares its first index with the next block.
int BlockOfItem(const IMarkdownDisplayList& list, int index) {
    // Blocks below low start at or before index and blocks from high on start after it, so low - 1
    // is the last candidate. With first items 0, 3, 3, 7 and block 1 empty, index 4 ends the
    // search at low = 3, and block 2 with items 3 to 6 is the answer.
    int low = 0;
    int high = list.BlockCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (list.Block(middle).FirstItemIndex <= index)
            low = middle + 1;
        else
            high = middle;
    }
    for (int i = low - 1; i >= 0; --i) {
        const TLayoutBlockInfo block = list.Block(i);
        if (index < block.FirstItemIndex + block.ItemCount)
            return i;
        // Empty blocks are stepped over, but a block with items that ends before index settles it:
        // those before it end earlier still, so the item belongs to no block.
        if (block.ItemCount > 0)
            break;
    }
    return -1;
}

// The nodes of root's subtree that enclose target, innermost first; empty when target is not below root.
std::vector<IMarkdownNodePtr> AncestorsOf(const IMarkdownNodePtr& root, const IMarkdownNode* target) {
    // A depth-first walk with its own stack: each entry is a node on the way down from root and
    // the index of the child to visit next. When target turns up, the stack is the chain of its
    // ancestors.
    std::vector<std::pair<IMarkdownNodePtr, int>> path{{root, 0}};
    while (!path.empty()) {
        const IMarkdownNodePtr node = path.back().first;
        if (node.get() == target) {
            std::vector<IMarkdownNodePtr> result;
            // The decrement in the condition skips the last entry, which is target itself. A path
            // of table, row, cell, text gives cell, row, table; when target is root the result is
            // empty.
            for (size_t i = path.size() - 1; i-- > 0;)
                result.push_back(path[i].first);
            return result;
        }
        // The child index moves on before the child is pushed, so that the walk takes the next
        // sibling when it comes back to this node.
        const int next = path.back().second++;
        if (next < node->GetChildCount())
            path.emplace_back(node->GetChild(next), 0);
        else
            path.pop_back();
    }
    return {};
}

// What copied text puts between two successive selected parts, decided by the join of the later
// one. HasSelectedText uses it too, so that its answer agrees with what SelectedText writes.
QString JoinSeparator(const IMarkdownDisplayList& list, const IDisplayTextRun& previous, int previousIndex,
                      const IDisplayTextRun& run, int index) {
    // Two spaces per level, written only after a line break or blank line: at level 2 a LineBreak
    // gives a line feed and four spaces.
    const QString indent(run.IndentLevel() * 2, u' ');
    const TDisplayTextJoin join = run.Join();
    switch (join) {
    case TDisplayTextJoin::None:
        // A run without a join is judged by where it lies: in another top-level block it starts a
        // new line, on the same visual line it follows directly, and on a further line of the same
        // block the wrap becomes one space.
        if (BlockOfItem(list, index) != BlockOfItem(list, previousIndex))
            return QStringLiteral("\n");
        return SameTop(previous.Bounds().Top, run.Bounds().Top) ? QString() : QStringLiteral(" ");
    case TDisplayTextJoin::Adjacent:
        return QString();
    case TDisplayTextJoin::Space:
        return QStringLiteral(" ");
    case TDisplayTextJoin::Tab:
        return QStringLiteral("\t");
    case TDisplayTextJoin::HardBreak:
    case TDisplayTextJoin::LineBreak:
        return QStringLiteral("\n") + indent;
    case TDisplayTextJoin::BlankLine:
        return QStringLiteral("\n\n") + indent;
    }
    // Each case above returns, so this is reached only by a value outside the listed joins.
    throw EMarkdownError(FormatText(QStringLiteral("Unhandled text join: %d"), {static_cast<int64_t>(join)}));
}

} // namespace

// Checks the item index against the list on show and nothing more: the item need not be a
// selectable run and the character index may lie past its text. ForEachSelectedPart skips such
// items and clamps such characters.
bool TMarkdownViewerModel::IsValidPosition(const TPosition& position) const {
    return FDisplayList && position.ItemIndex >= 0 && position.ItemIndex < FDisplayList->ItemCount();
}

// The distance from the left edge of a run to the boundary after its first length characters. Hit
// testing, selection rectangles and match rectangles all measure through it, which keeps what is
// drawn in step with what a click picks.
float TMarkdownViewerModel::PrefixWidth(const IDisplayTextRun& run, int length) const {
    if (length <= 0)
        return 0;
    // A formula's source is one indivisible unit.
    if (run.Role() == TDisplayTextRunRole::Source)
        return run.Bounds().Width();
    return FMeasurer->MeasureText(run.Text().left(length), run.Font()).Width;
}

// Finds the run nearest to the point, then the character boundary in it nearest to the point's X.
// The position is reset first, so a false result leaves a default one; that happens only when the
// list has no selectable run.
bool TMarkdownViewerModel::TryGetTextPositionAt(const TLayoutPointF& point, TPosition& position) const {
    position = TPosition{};
    if (!FDisplayList)
        return false;
    const float largest = std::numeric_limits<float>::max();
    float bestDy = largest;
    float bestDx = largest;
    int bestIndex = -1;
    IDisplayTextRunPtr best;
    const int count = FDisplayList->ItemCount();
    for (int i = 0; i < count; ++i) {
        IDisplayTextRunPtr run = RunAt(*FDisplayList, i);
        if (!run)
            continue;
        const TLayoutRectF bounds = run->Bounds();
        // The distance to a run is 0 on an axis where the point lies within its bounds.
        const float dy =
            point.Y < bounds.Top ? bounds.Top - point.Y : (point.Y > bounds.Bottom ? point.Y - bounds.Bottom : 0);
        const float dx =
            point.X < bounds.Left ? bounds.Left - point.X : (point.X > bounds.Right ? point.X - bounds.Right : 0);
        // Vertical distance decides and horizontal distance only breaks ties within half a unit.
        // For a click 200 to the right of a short line, that line (dy 0, dx 200) beats a run on
        // the next line straight below the point (dy 10, dx 0). On a full tie the earlier item
        // stays.
        if (dy < bestDy - 0.5f || (std::fabs(dy - bestDy) <= 0.5f && dx < bestDx)) {
            bestDy = dy;
            bestDx = dx;
            bestIndex = i;
            best = std::move(run);
        }
    }
    if (!best)
        return false;
    const QString text = best->Text();
    const float x = point.X - best->Bounds().Left;
    int character = 0;
    if (best->Role() == TDisplayTextRunRole::Source) {
        // A formula has only two positions, before and after it; a click in its right half gives
        // the one after.
        character = x > best->Bounds().Width() / 2 ? int(text.size()) : 0;
    } else {
        // Starts from boundary 0 and tries each later one; the strict comparison keeps the earlier
        // boundary on a tie. With characters 10 wide, x = 16 has distances 16, 6, 4 and gives 2,
        // while x = 15 is equally far from 1 and 2 and gives 1.
        float nearest = std::fabs(x);
        for (int i = 1; i <= text.size(); ++i) {
            const float distance = std::fabs(x - PrefixWidth(*best, i));
            if (distance < nearest) {
                nearest = distance;
                character = i;
            }
        }
    }
    position = TPosition::Create(bestIndex, character);
    return true;
}

// Gives the character under the point instead of the nearest boundary, as word and line selection
// need. With characters 10 wide and x = 16, TryGetTextPositionAt answers 2, but the point is on
// character 1, which spans 10 to 20.
bool TMarkdownViewerModel::TryGetCharacterAt(const TLayoutPointF& point, TPosition& position) const {
    if (!TryGetTextPositionAt(point, position))
        return false;
    const IDisplayTextRunPtr run = RunAt(*FDisplayList, position.ItemIndex);
    const int length = int(run->Text().size());
    // An empty run can be the nearest one, yet it has no character to select a unit around.
    if (length == 0)
        return false;
    const float x = point.X - run->Bounds().Left;
    int character = 0;
    // Looks from the right for the last character whose left edge is not past x. A point left of
    // the run falls through to character 0, and one right of it takes the last character.
    for (int i = length - 1; i >= 1; --i) {
        if (PrefixWidth(*run, i) <= x) {
            character = i;
            break;
        }
    }
    position.CharacterIndex = character;
    return true;
}

// Needs a display list and a position whose item is a selectable run, since neither is checked
// here. Positions from TryGetCharacterAt meet both. The returned range runs forward and its end is
// exclusive.
TMarkdownViewerModel::TTextRange TMarkdownViewerModel::UnitRangeAt(const TPosition& position,
                                                                   TSelectionUnit unit) const {
    const IMarkdownDisplayList& list = *FDisplayList;
    switch (unit) {
    case TSelectionUnit::Word: {
        const IDisplayTextRunPtr run = RunAt(list, position.ItemIndex);
        const QString text = run->Text();
        if (run->Role() == TDisplayTextRunRole::Source || text.isEmpty())
            return {TPosition::Create(position.ItemIndex, 0), TPosition::Create(position.ItemIndex, int(text.size()))};
        // A position may stand after the last character: index 5 in a text of 5 takes character 4.
        // The empty text was dealt with above, so the upper bound is not below 0.
        const int at = std::clamp(position.CharacterIndex, 0, int(text.size()) - 1);
        const TCharacterClass kind = ClassOf(text[at]);
        if (kind == TCharacterClass::Other)
            return {TPosition::Create(position.ItemIndex, at), TPosition::Create(position.ItemIndex, at + 1)};
        // Leftwards, across emphasis boundaries for words.
        int startItem = position.ItemIndex;
        IDisplayTextRunPtr startRun = run;
        int start = at;
        // Moves start left through characters of the same class and goes on into the run before
        // when a word reaches the run's beginning. With runs "un", "believ", "able" joined as one
        // word, a click in "able" ends at character 0 of "un".
        for (;;) {
            const QString current = startRun->Text();
            while (start > 0 && ClassOf(current[start - 1]) == kind)
                --start;
            // Stopping short of the run's beginning means another class was met. White space does
            // not cross into another run.
            if (start > 0 || kind != TCharacterClass::Word)
                break;
            const int previous = NeighbourRun(list, startItem, -1);
            IDisplayTextRunPtr previousRun = previous >= 0 ? RunAt(list, previous) : nullptr;
            if (!previousRun || !WordJoined(*previousRun, *startRun))
                break;
            startItem = previous;
            startRun = std::move(previousRun);
            // Start is exclusive on its left side, so the text length makes the next pass begin
            // with the last character of the run before.
            start = int(startRun->Text().size());
        }
        int endItem = position.ItemIndex;
        IDisplayTextRunPtr endRun = run;
        // The same walk to the right: end is exclusive, so it begins just after the clicked
        // character and is set to 0 on entering a following run.
        int end = at + 1;
        for (;;) {
            const QString current = endRun->Text();
            while (end < current.size() && ClassOf(current[end]) == kind)
                ++end;
            if (end < current.size() || kind != TCharacterClass::Word)
                break;
            const int next = NeighbourRun(list, endItem, 1);
            IDisplayTextRunPtr nextRun = next >= 0 ? RunAt(list, next) : nullptr;
            if (!nextRun || !WordJoined(*endRun, *nextRun))
                break;
            endItem = next;
            endRun = std::move(nextRun);
            end = 0;
        }
        return {TPosition::Create(startItem, start), TPosition::Create(endItem, end)};
    }
    case TSelectionUnit::Line: {
        int first = position.ItemIndex;
        IDisplayTextRunPtr firstRun = RunAt(list, first);
        // LineContinues stops at markers, so a click on a list marker would select the marker
        // alone. Starting from the run after it selects the text of the item instead.
        if (firstRun->Role() == TDisplayTextRunRole::Marker) {
            const int next = NeighbourRun(list, first, 1);
            if (next >= 0) {
                first = next;
                firstRun = RunAt(list, next);
            }
        }
        int last = first;
        IDisplayTextRunPtr lastRun = firstRun;
        // Going left, the join that counts is that of the present first run, since it tells how
        // that run follows the one before.
        for (int previous = NeighbourRun(list, first, -1); previous >= 0; previous = NeighbourRun(list, first, -1)) {
            IDisplayTextRunPtr previousRun = RunAt(list, previous);
            if (!LineContinues(*firstRun, *previousRun, firstRun->Join()))
                break;
            first = previous;
            firstRun = std::move(previousRun);
        }
        // Going right, the join of the next run counts. The line ends at a LineBreak or BlankLine
        // join or at a marker, not at a change of vertical position, so it can cover several
        // visual lines.
        for (int next = NeighbourRun(list, last, 1); next >= 0; next = NeighbourRun(list, last, 1)) {
            IDisplayTextRunPtr nextRun = RunAt(list, next);
            if (!LineContinues(*lastRun, *nextRun, nextRun->Join()))
                break;
            last = next;
            lastRun = std::move(nextRun);
        }
        return {TPosition::Create(first, 0), TPosition::Create(last, int(lastRun->Text().size()))};
    }
    case TSelectionUnit::Character:
        break;
    }
    // Reached for Character, which has no range around a position, and for any value outside the
    // enumeration.
    throw EMarkdownError(FormatText(QStringLiteral("Unhandled selection unit: %d"), {static_cast<int64_t>(unit)}));
}

// Begins a selection by character: anchor and extent both go to the position nearest to the point,
// which is an empty selection until SetSelectionExtent moves the extent. Without selectable text
// nothing is active, and later calls for the extent do nothing.
void TMarkdownViewerModel::SetSelectionAnchor(const TLayoutPointF& point) {
    ForgetHeldSelection();
    FSelectionUnit = TSelectionUnit::Character;
    TPosition position;
    FSelectionActive = TryGetTextPositionAt(point, position);
    if (FSelectionActive) {
        FAnchor = position;
        FExtent = position;
    }
}

void TMarkdownViewerModel::SetSelectionExtent(const TLayoutPointF& point) {
    if (!FSelectionActive)
        return;
    // Dragging turns Select All into an ordinary selection, so that runs laid out later are no
    // longer added to it.
    FSelectedAll = false;
    TPosition position;
    if (FSelectionUnit == TSelectionUnit::Character) {
        if (TryGetTextPositionAt(point, position))
            FExtent = position;
        return;
    }
    if (!TryGetCharacterAt(point, position))
        return;
    // The selection covers the unit first chosen and the one under the point, with the extent on
    // the side of the drag. If the first word is 6 to 11, dragging left to a word at 0 to 5 gives
    // anchor 11 and extent 0; dragging right to one at 12 to 15 gives anchor 6 and extent 15.
    const TTextRange range = UnitRangeAt(position, FSelectionUnit);
    // The first word or line stays selected whichever way the drag goes.
    if (range.StartPosition < FUnitRange.StartPosition) {
        FAnchor = FUnitRange.EndPosition;
        FExtent = range.StartPosition;
    } else {
        FAnchor = FUnitRange.StartPosition;
        FExtent = range.EndPosition;
    }
}

bool TMarkdownViewerModel::SelectWordAt(const TLayoutPointF& point) {
    ForgetHeldSelection();
    TPosition position;
    // The active flag takes the result directly, so a click where no character is found also ends
    // the selection there was.
    FSelectionActive = TryGetCharacterAt(point, position);
    if (!FSelectionActive)
        return false;
    FSelectionUnit = TSelectionUnit::Word;
    SelectRange(UnitRangeAt(position, FSelectionUnit));
    // SelectRange has just put the word's range into anchor and extent. This copy stays put while
    // a drag moves those two, and SetSelectionExtent grows the selection from it.
    FUnitRange = {FAnchor, FExtent};
    return true;
}

bool TMarkdownViewerModel::SelectLineAt(const TLayoutPointF& point) {
    ForgetHeldSelection();
    TPosition position;
    FSelectionActive = TryGetCharacterAt(point, position);
    if (!FSelectionActive)
        return false;
    // The unit stays in force after the click, so a drag that follows extends by whole lines.
    // FUnitRange below then holds the first line.
    FSelectionUnit = TSelectionUnit::Line;
    SelectRange(UnitRangeAt(position, FSelectionUnit));
    FUnitRange = {FAnchor, FExtent};
    return true;
}

// Makes the range the selection, with the anchor at its start and the extent at its end. The
// selection unit is left alone, so callers set it themselves.
void TMarkdownViewerModel::SelectRange(const TTextRange& range) {
    ForgetHeldSelection();
    FAnchor = range.StartPosition;
    FExtent = range.EndPosition;
    FSelectionActive = true;
}

bool TMarkdownViewerModel::TryGetLaidOutRange(TTextRange& range) const {
    range = TTextRange{};
    if (!FDisplayList)
        return false;
    // From both ends: the list grows at its end while it is laid out.
    const auto hasText = [&](int item) {
        const IDisplayTextRunPtr run = RunAt(*FDisplayList, item);
        return run && !run->Text().isEmpty();
    };
    const int count = FDisplayList->ItemCount();
    int first = 0;
    while (first < count && !hasText(first))
        ++first;
    // Also the way out for a list without items or with nothing but empty runs.
    if (first == count)
        return false;
    int last = count - 1;
    // Needs no lower bound: the item at first has text, so the search stops there at the latest.
    while (!hasText(last))
        --last;
    range = {TPosition::Create(first, 0), TPosition::Create(last, int(RunAt(*FDisplayList, last)->Text().size()))};
    return true;
}

bool TMarkdownViewerModel::TryGetAllRange(TTextRange& range) const {
    // Runs laid out later would come after the last one now.
    range = TTextRange{};
    // The range of the whole document is known only when the layout is complete; until then the
    // answer is false even where text is laid out.
    return IsLayoutComplete() && TryGetLaidOutRange(range);
}

bool TMarkdownViewerModel::SelectAll() {
    TTextRange range;
    // Fails only when the layout is complete and has no text. While more is to come it succeeds
    // even with nothing laid out yet, and the selection stays inactive until there is text.
    if (!TryGetLaidOutRange(range) && IsLayoutComplete())
        return false;
    ForgetHeldSelection();
    // Must follow ForgetHeldSelection, which clears this flag.
    FSelectedAll = true;
    SelectAllLaidOut();
    return true;
}

// Sets anchor and extent directly, not through SelectRange, which would forget Select All. Calling
// it again after the list has grown moves the extent to the new last run.
void TMarkdownViewerModel::SelectAllLaidOut() {
    TTextRange range;
    FSelectionActive = TryGetLaidOutRange(range);
    if (FSelectionActive) {
        FAnchor = range.StartPosition;
        FExtent = range.EndPosition;
    }
}

// FAnchor and FExtent keep their old values, so code must look at FSelectionActive before it uses
// them.
void TMarkdownViewerModel::ClearSelection() {
    ForgetHeldSelection();
    FSelectionActive = false;
}

void TMarkdownViewerModel::ForgetHeldSelection() {
    FSelectedAll = false;
    FHeldSelection = TSelectionAnchors();
}

void TMarkdownViewerModel::HoldSelection() {
    // Select All selects anew in each list; a selection held already keeps its anchors.
    if (FSelectedAll || FHeldSelection.Taken || !FSelectionActive)
        return;
    // The selection goes inactive whether or not the anchors could be taken. If they were,
    // ShowHeldSelection brings it back in a later list; if not, it is dropped here, because its
    // item indices mean nothing in another list.
    FHeldSelection = TakeSelectionAnchors();
    FSelectionActive = false;
}

void TMarkdownViewerModel::ShowHeldSelection() {
    if (!FHeldSelection.Taken)
        return;
    // An anchor can be placed only when its block is among those the list shows, which need not
    // start at block 0.
    const auto onShow = [&](const TTextAnchor& anchor) {
        return anchor.Block >= FSchedule.FirstShownBlock() && anchor.Block < FDisplayList->BlockCount();
    };
    // While a block is still missing the selection stays held for a later call. Once the layout is
    // complete no more blocks will come, so the anchors are tried anyway and RestoreSelection
    // drops the selection if one does not fit.
    if (!std::all_of(FHeldSelection.Anchors.begin(), FHeldSelection.Anchors.end(), onShow) && !IsLayoutComplete())
        return;
    // The held anchors are emptied before they are placed, so one held selection is restored at
    // most once.
    const TSelectionAnchors held = std::exchange(FHeldSelection, TSelectionAnchors());
    RestoreSelection(held);
}

// True when nothing is selected too, so it does not tell whether there is a selection.
bool TMarkdownViewerModel::IsSelectionLaidOut() const {
    return !FHeldSelection.Taken && (!FSelectedAll || IsLayoutComplete());
}

bool TMarkdownViewerModel::HasSelectableText() const {
    if (!FDisplayList)
        return false;
    const int count = FDisplayList->ItemCount();
    for (int i = 0; i < count; ++i)
        if (const IDisplayTextRunPtr run = RunAt(*FDisplayList, i); run && !run->Text().isEmpty())
            return true;
    return false;
}

// Indexing 0 and 1 is sound because Taken is set only after at least the anchor and the extent
// were stored. Equal anchors are a selection without any extent and do not count.
bool TMarkdownViewerModel::HasSelection() const {
    return HasShownSelection() || (FHeldSelection.Taken && FHeldSelection.Anchors[0] != FHeldSelection.Anchors[1]);
}

// An active selection whose anchor equals its extent, as after a plain click, does not count. Both
// positions are checked against the list on show, so code behind this test may use FDisplayList.
bool TMarkdownViewerModel::HasShownSelection() const {
    return FSelectionActive && IsValidPosition(FAnchor) && IsValidPosition(FExtent) && FAnchor != FExtent;
}

namespace {

// The selected characters of one run, from Start up to but not including End, in the run's own
// text. Start equals End for an empty run kept for its join.
struct TSelectedPart {
    int ItemIndex = 0;
    IDisplayTextRunPtr Run;
    int Start = 0;
    int End = 0;
};

// Calls visit with the non-empty selected part of every selectable run between the two positions, in item
// order, while it returns true. With keepEmptyRuns, runs without text inside the selection (empty table cells)
// are parts too: their joins keep the rows and columns of a copied table.
template <typename Visit>
void ForEachSelectedPart(const IMarkdownDisplayList& list, const TPosition& from, const TPosition& to,
                         bool keepEmptyRuns, Visit&& visit) {
    for (int i = from.ItemIndex; i <= to.ItemIndex; ++i) {
        IDisplayTextRunPtr run = RunAt(list, i);
        if (!run)
            continue;
        // The limits apply only in the first and last item; runs between are taken whole. From
        // item 2, character 3 to item 4, character 2, with lengths 5, 7 and 6, the parts are 3 to
        // 5, 0 to 7 and 0 to 2. Clamping also lets a caller pass a huge character index for the
        // end of the run.
        const int length = int(run->Text().size());
        const int start = i == from.ItemIndex ? std::clamp(from.CharacterIndex, 0, length) : 0;
        const int end = i == to.ItemIndex ? std::clamp(to.CharacterIndex, 0, length) : length;
        const bool emptyInside = keepEmptyRuns && length == 0 && i > from.ItemIndex && i < to.ItemIndex &&
                                 run->Role() == TDisplayTextRunRole::Text;
        if ((end > start || emptyInside) && !visit(TSelectedPart{i, std::move(run), start, end}))
            return;
    }
}

// Collects the parts for callers that need the first and last of them or several at once;
// HasSelectedText uses ForEachSelectedPart directly so that it can stop early.
std::vector<TSelectedPart> SelectedParts(const IMarkdownDisplayList& list, const TPosition& from, const TPosition& to,
                                         bool keepEmptyRuns = false) {
    std::vector<TSelectedPart> parts;
    ForEachSelectedPart(list, from, to, keepEmptyRuns, [&parts](TSelectedPart&& part) {
        parts.push_back(std::move(part));
        return true;
    });
    return parts;
}

} // namespace

std::vector<TLayoutRectF> TMarkdownViewerModel::SelectionRects() const {
    if (!HasShownSelection())
        return {};
    // A drag to the left leaves the extent before the anchor, so the two are put in reading order
    // first.
    return SelectionRectsBetween(std::min(FAnchor, FExtent), std::max(FAnchor, FExtent));
}

std::vector<TLayoutRectF> TMarkdownViewerModel::SelectionRectsWithin(const TLayoutRectF& viewport) const {
    if (!HasShownSelection())
        return {};
    TPosition from = std::min(FAnchor, FExtent);
    TPosition to = std::max(FAnchor, FExtent);
    // The top-level blocks lie top to bottom: only those the viewport meets hold runs in view. Runs of a visual
    // line all belong to one block, so the rectangles of the lines there come out whole.
    const IMarkdownDisplayList& list = *FDisplayList;
    const int blockCount = list.BlockCount();
    if (blockCount > 0) {
        // Finds the first block whose bottom is not above the viewport. For blocks 100 high
        // stacked from 0 and a viewport from 250 to 420, block 1 ends at 200 and is passed over,
        // so first is 2; the walk below then goes on to block 4, which starts at 400.
        int first = 0;
        int high = blockCount;
        while (first < high) {
            const int middle = first + (high - first) / 2;
            const TLayoutBlockInfo block = list.Block(middle);
            if (block.Top + block.Height < viewport.Top)
                first = middle + 1;
            else
                high = middle;
        }
        int last = first;
        while (last + 1 < blockCount && list.Block(last + 1).Top <= viewport.Bottom)
            ++last;
        // The viewport lies below the last block.
        if (first >= blockCount)
            return {};
        const TLayoutBlockInfo firstBlock = list.Block(first);
        const TLayoutBlockInfo lastBlock = list.Block(last);
        // Cuts the selection down to the items of the blocks in view. The largest int stands for
        // the end of the last item, whatever its length, because the parts are clamped to the
        // run's text.
        from = std::max(from, TPosition{firstBlock.FirstItemIndex, 0});
        to = std::min(to,
                      TPosition{lastBlock.FirstItemIndex + lastBlock.ItemCount - 1, std::numeric_limits<int>::max()});
        // After the cut a selection wholly above or below these blocks has its start at or after
        // its end.
        if (!(from < to))
            return {};
    }
    // A block can reach far beyond the viewport, so the rectangles of its lines outside are still
    // to be removed. One that merely touches the edge is kept.
    std::vector<TLayoutRectF> rects = SelectionRectsBetween(from, to);
    std::erase_if(rects, [&viewport](const TLayoutRectF& rect) {
        return rect.Bottom < viewport.Top || rect.Top > viewport.Bottom;
    });
    return rects;
}

std::vector<TLayoutRectF> TMarkdownViewerModel::SelectionRectsBetween(const TPosition& from,
                                                                      const TPosition& to) const {
    std::vector<TLayoutRectF> rects;
    for (const TSelectedPart& part : SelectedParts(*FDisplayList, from, to)) {
        const TLayoutRectF bounds = part.Run->Bounds();
        const TLayoutRectF rect = TLayoutRectF::Create(bounds.Left + PrefixWidth(*part.Run, part.Start), bounds.Top,
                                                       bounds.Left + PrefixWidth(*part.Run, part.End), bounds.Bottom);
        // Compares with the last rectangle only, as runs of one visual line follow each other in
        // item order. The merged rectangle spans the gap between runs too: 10 to 40 and 46 to 80
        // at the same top become 10 to 80.
        if (!rects.empty() && SameTop(rects.back().Top, rect.Top)) {
            TLayoutRectF& merged = rects.back();
            merged.Left = std::min(merged.Left, rect.Left);
            merged.Right = std::max(merged.Right, rect.Right);
            merged.Bottom = std::max(merged.Bottom, rect.Bottom);
        } else {
            rects.push_back(rect);
        }
    }
    return rects;
}

QString TMarkdownViewerModel::SelectedText() const {
    if (!HasShownSelection())
        return QString();
    const TPosition from = std::min(FAnchor, FExtent);
    const TPosition to = std::max(FAnchor, FExtent);
    QString result;
    const TSelectedPart* previous = nullptr;
    // Empty runs are kept here for their separators: a row of "a", an empty cell and "c" with Tab
    // joins copies as a, two tabs, c. The vector is not changed afterwards, so the pointer to the
    // previous part stays valid.
    const std::vector<TSelectedPart> parts = SelectedParts(*FDisplayList, from, to, true);
    for (const TSelectedPart& part : parts) {
        if (previous)
            result += JoinSeparator(*FDisplayList, *previous->Run, previous->ItemIndex, *part.Run, part.ItemIndex);
        result += QStringView(part.Run->Text()).mid(part.Start, part.End - part.Start);
        previous = &part;
    }
    return result;
}

bool TMarkdownViewerModel::HasSelectedText() const {
    // A selection held is one that had text.
    if (FHeldSelection.Taken)
        return HasSelection();
    if (!HasShownSelection())
        return false;
    // The first part with text, or with a join that writes something, decides; SelectedText of a whole large
    // document takes a long time.
    bool found = false;
    std::optional<TSelectedPart> previous;
    ForEachSelectedPart(
        *FDisplayList, std::min(FAnchor, FExtent), std::max(FAnchor, FExtent), true, [&](TSelectedPart&& part) {
            // Two empty cells with a Tab join show why the join matters: the first part decides
            // nothing, the second would write a tab, so the selected text is not empty.
            found = part.End > part.Start || (previous && !JoinSeparator(*FDisplayList, *previous->Run,
                                                                         previous->ItemIndex, *part.Run, part.ItemIndex)
                                                               .isEmpty());
            // The part handed over lives only for this call, so it is moved into previous for the
            // next one, after the test above has used it.
            previous = std::move(part);
            return !found;
        });
    return found;
}

// The source offset of one end of the selection, inside the run's own top-level block. Nodes that a layout
// made up (converted raw HTML and the like) have no range or a range of some other text: inside a raw HTML
// block the end falls back to the block's own start or end, elsewhere it does not map.
bool TMarkdownViewerModel::TryMapSelectionEnd(int itemIndex, const IDisplayTextRun& run, int character, bool atEnd,
                                              int& offset) const {
    offset = 0;
    const int block = BlockOfItem(*FDisplayList, itemIndex);
    // Blocks of the display list are matched to children of the document by index, so the list and
    // the schedule's document must belong together.
    const IMarkdownDocumentPtr& document = FSchedule.Document();
    if (!document || block < 0 || block >= document->GetChildCount())
        return false;
    const IMarkdownNodePtr blockNode = document->GetChild(block);
    const TMarkdownSegment range = blockNode->GetSegment();
    // The offset passed on counts within the literal of the source node, hence the run's start
    // plus the character. A mapped offset outside the block's own segment is turned down, as it
    // would point into other source.
    if (TryMapToSourceOffset(FText, run.SourceNode(), run.StartOffset() + character, offset, atEnd) &&
        offset >= range.StartOffset && offset <= range.EndOffset)
        return true;
    if (blockNode->GetKind() == TMarkdownNodeKind::HtmlBlock)
        return TryMapToSourceOffset(FText, blockNode, 0, offset, atEnd);
    // Text in table cells has no range of its own (nor have the rows and cells): the table around it has.
    for (const IMarkdownNodePtr& around : AncestorsOf(blockNode, run.SourceNode().get()))
        if (TryMapToSourceOffset(FText, around, 0, offset, atEnd))
            return offset >= range.StartOffset && offset <= range.EndOffset;
    return false;
}

bool TMarkdownViewerModel::TryGetSelectionSourceSegment(TMarkdownSegment& segment) const {
    segment = TMarkdownSegment{};
    if (!HasShownSelection())
        return false;
    // Positions at the edge of a run can leave runs with nothing selected; those give no part, so
    // the first and last parts are where selected text really begins and ends.
    const std::vector<TSelectedPart> parts =
        SelectedParts(*FDisplayList, std::min(FAnchor, FExtent), std::max(FAnchor, FExtent));
    if (parts.empty())
        return false;
    const TSelectedPart& first = parts.front();
    const TSelectedPart& last = parts.back();
    int start = 0;
    int end = 0;
    // The first part is mapped by its start and the last by its end, with atEnd telling the
    // mapping which side is meant. Ends that come out equal or reversed enclose no source, and the
    // segment then stays at its default.
    if (!TryMapSelectionEnd(first.ItemIndex, *first.Run, first.Start, false, start) ||
        !TryMapSelectionEnd(last.ItemIndex, *last.Run, last.End, true, end) || start >= end)
        return false;
    segment = TMarkdownSegment::Create(start, end);
    return true;
}

QString TMarkdownViewerModel::SelectedMarkdown() const {
    if (!HasShownSelection())
        return QString();
    // The whole document is its whole source, also what lies outside any run (reference definitions).
    TTextRange all;
    // Copied text uses the platform's line breaks (LF), not those of the extracted Markdown.
    if (FSelectedAll ||
        (TryGetAllRange(all) && all == TTextRange{std::min(FAnchor, FExtent), std::max(FAnchor, FExtent)}))
        return NormalizeLineBreaksToLf(FText);
    TMarkdownSegment segment;
    if (TryGetSelectionSourceSegment(segment))
        return NormalizeLineBreaksToLf(ExtractSelectedMarkdown(FText, FSchedule.Document(), segment));
    // No source range maps (text a layout made up): the text as shown, never unrelated source.
    return SelectedText();
}

// Names a position without using its item index, which changes with the line wrapping. Fails for
// an item that is not a selectable run, has no source node or belongs to no block.
bool TMarkdownViewerModel::TryTakeTextAnchor(const TPosition& position, TTextAnchor& anchor) const {
    IDisplayTextRunPtr run;
    if (!FDisplayList || !TMarkdownTextAnchors::TrySelectableRun(*FDisplayList, position.ItemIndex, run))
        return false;
    const IMarkdownNodePtr node = run->SourceNode();
    const int block = BlockOfItem(*FDisplayList, position.ItemIndex);
    if (!node || block < 0)
        return false;
    // The groups of the block up to the run: a layout of the same block makes the same ones.
    int group = -1;
    IMarkdownNodePtr previous;
    for (int i = FDisplayList->Block(block).FirstItemIndex; i <= position.ItemIndex; ++i) {
        IDisplayTextRunPtr other;
        if (!TMarkdownTextAnchors::TrySelectableRun(*FDisplayList, i, other))
            continue;
        const IMarkdownNodePtr source = other->SourceNode();
        // A group ends wherever the source node changes. For runs of nodes A, A, B, B, C, the
        // fourth run is in group 1; a node that comes back after another one starts a new group.
        if (group < 0 || source != previous)
            ++group;
        previous = source;
    }
    // The last value counts from the start of the node's literal, not of the run: character 3 of a
    // run starting at 40 is stored as 43, and in a narrower layout may be character 8 of a run
    // starting at 35.
    anchor = {block, group, node->GetKind(), node->GetSegment().StartOffset,
              run->StartOffset() + position.CharacterIndex};
    return true;
}

// The reverse of TryTakeTextAnchor for the list now on show: it finds the block, then the node's
// group, then the run that holds the literal offset. False when the block is not there or no group
// in it matches.
bool TMarkdownViewerModel::TryPlaceTextAnchor(const TTextAnchor& anchor, TPosition& position) const {
    if (!FDisplayList || anchor.Block < 0 || anchor.Block >= FDisplayList->BlockCount())
        return false;
    const TLayoutBlockInfo block = FDisplayList->Block(anchor.Block);
    const int end = block.FirstItemIndex + block.ItemCount;
    // The first item of each group, formed by the same rule as in TryTakeTextAnchor, so that the
    // ordinals can be compared.
    std::vector<int> starts;
    IMarkdownNodePtr previous;
    for (int i = block.FirstItemIndex; i < end; ++i) {
        IDisplayTextRunPtr run;
        if (!TMarkdownTextAnchors::TrySelectableRun(*FDisplayList, i, run))
            continue;
        IMarkdownNodePtr source = run->SourceNode();
        if (starts.empty() || source != previous)
            starts.push_back(i);
        previous = std::move(source);
    }
    const int groups = static_cast<int>(starts.size());
    if (groups == 0)
        return false;
    // Another layout can have a few groups more or fewer before the node (a soft line break shows as a run only
    // inside a line), so the group is looked for outward from its old ordinal, nearest first.
    const auto matches = [&](int group) {
        const IMarkdownNodePtr node = RunAt(*FDisplayList, starts[static_cast<size_t>(group)])->SourceNode();
        return node && node->GetKind() == anchor.NodeKind && node->GetSegment().StartOffset == anchor.NodeStart;
    };
    // The block may have fewer groups now, so the search starts at the last one at most.
    const int origin = std::min(anchor.Group, groups - 1);
    int found = -1;
    // With origin 5 of 8 groups the order is 5, 6, 4, 7, 3 and so on, until both sides are used
    // up. Step 0 tests the origin once, which is why the lower side needs a step above 0.
    for (int step = 0; found < 0 && (origin - step >= 0 || origin + step < groups); ++step) {
        if (origin + step < groups && matches(origin + step))
            found = origin + step;
        else if (step > 0 && origin - step >= 0 && matches(origin - step))
            found = origin - step;
    }
    if (found < 0)
        return false;
    int current = starts[static_cast<size_t>(found)];
    IDisplayTextRunPtr run = RunAt(*FDisplayList, current);
    const IMarkdownNodePtr node = run->SourceNode();
    // Moves on while the run ends before the offset. For runs over 0 to 20, 20 to 40 and 40 to 60,
    // offset 43 ends in the third run at character 3, while offset 40 stays at the end of the
    // second.
    for (int i = current + 1; i < end && run->StartOffset() + run->Text().size() < anchor.LiteralOffset; ++i) {
        IDisplayTextRunPtr next;
        if (!TMarkdownTextAnchors::TrySelectableRun(*FDisplayList, i, next))
            continue;
        if (next->SourceNode() != node)
            break;
        run = std::move(next);
        current = i;
    }
    // Clamping handles an offset in a gap between two runs: with runs 0 to 18 and from 20 on,
    // offset 19 gives -1 in the second run and becomes its character 0.
    position = TPosition::Create(
        current, std::clamp(anchor.LiteralOffset - run->StartOffset(), 0, static_cast<int>(run->Text().size())));
    return true;
}

TMarkdownViewerModel::TSelectionAnchors TMarkdownViewerModel::TakeSelectionAnchors() const {
    TSelectionAnchors result;
    if (!FSelectionActive || !IsValidPosition(FAnchor) || !IsValidPosition(FExtent))
        return result;
    // RestoreSelection reads the anchors by this order: anchor, extent, then the start and end of
    // the first unit. The latter two are added only for word and line selections, so there are two
    // or four.
    std::vector<TPosition> positions{FAnchor, FExtent};
    if (FSelectionUnit != TSelectionUnit::Character) {
        positions.push_back(FUnitRange.StartPosition);
        positions.push_back(FUnitRange.EndPosition);
    }
    for (const TPosition& position : positions) {
        TTextAnchor anchor;
        // One position that cannot be named gives up the whole selection: Taken stays false,
        // whatever was stored before it.
        if (!TryTakeTextAnchor(position, anchor))
            return result;
        result.Anchors.push_back(anchor);
    }
    result.Taken = true;
    return result;
}

void TMarkdownViewerModel::RestoreSelection(const TSelectionAnchors& anchors) {
    // Inactive from the start, so that each early return below leaves no selection instead of a
    // half-placed one.
    FSelectionActive = false;
    std::vector<TPosition> positions;
    for (const TTextAnchor& anchor : anchors.Anchors) {
        TPosition position;
        if (!TryPlaceTextAnchor(anchor, position))
            return;
        positions.push_back(position);
    }
    if (positions.size() < 2)
        return;
    FAnchor = positions[0];
    FExtent = positions[1];
    // Four positions mean a word or line selection; putting its first unit back lets a drag go on
    // in the new layout.
    if (positions.size() == 4)
        FUnitRange = {positions[2], positions[3]};
    FSelectionActive = true;
}

std::vector<TMarkdownFoundRange> TMarkdownViewerModel::FindText(const QString& needle,
                                                                const TMarkdownFindOptions& options) const {
    return FindTextFrom(needle, options, 0);
}

std::vector<TMarkdownFoundRange>
TMarkdownViewerModel::FindTextFrom(const QString& needle, const TMarkdownFindOptions& options, int firstItem) const {
    std::vector<TMarkdownFoundRange> matches;
    // An empty needle has no matches; AppendHighlights relies on this when highlights are cleared.
    if (needle.isEmpty() || !FDisplayList)
        return matches;
    const int length = int(needle.size());
    const int count = FDisplayList->ItemCount();
    for (int i = firstItem; i < count; ++i) {
        const IDisplayTextRunPtr run = RunAt(*FDisplayList, i);
        if (!run)
            continue;
        const QString text = run->Text();
        // Positions are 1-based here, so 0 or less means no further match. The search goes on
        // behind the match, so matches do not overlap: "aa" in "aaaa" is found at 1 and 3.
        for (int at = FindMatchFrom(needle, text, 1, options); at > 0;
             at = FindMatchFrom(needle, text, at + length, options))
            matches.push_back({i, at, length});
    }
    return matches;
}

// Turns a 1-based match into 0-based selection positions: start 3 with 4 characters becomes 2 to
// 6. A match inside a formula becomes the whole formula, as its source cannot be divided.
TMarkdownViewerModel::TTextRange TMarkdownViewerModel::MatchRange(const TMarkdownFoundRange& match) const {
    const IDisplayTextRunPtr run = RunAt(*FDisplayList, match.ItemIndex);
    if (run && run->Role() == TDisplayTextRunRole::Source)
        return {TPosition::Create(match.ItemIndex, 0), TPosition::Create(match.ItemIndex, int(run->Text().size()))};
    return {TPosition::Create(match.ItemIndex, match.StartCharacter - 1),
            TPosition::Create(match.ItemIndex, match.StartCharacter - 1 + match.CharacterCount)};
}

// The item must be a selectable run, which is not checked here. Matches from FindText satisfy
// this; TryGetScrollTarget tests the match it is given beforehand.
TLayoutRectF TMarkdownViewerModel::MatchRect(const TMarkdownFoundRange& match) const {
    const TTextRange range = MatchRange(match);
    const IDisplayTextRunPtr run = RunAt(*FDisplayList, match.ItemIndex);
    const TLayoutRectF bounds = run->Bounds();
    return TLayoutRectF::Create(bounds.Left + PrefixWidth(*run, range.StartPosition.CharacterIndex), bounds.Top,
                                bounds.Left + PrefixWidth(*run, range.EndPosition.CharacterIndex), bounds.Bottom);
}

std::vector<TMarkdownFoundRange>
TMarkdownViewerModel::DistinctMatches(const QString& needle, const TMarkdownFindOptions& options, int firstItem) const {
    std::vector<TMarkdownFoundRange> distinct;
    TPosition lastStart{-1, -1};
    for (const TMarkdownFoundRange& match : FindTextFrom(needle, options, firstItem)) {
        const TPosition start = MatchRange(match).StartPosition;
        // Matches arrive in item and text order, so those that MatchRange maps to one formula are
        // neighbours and comparing with the last start is enough. Two hits of "x" in the formula
        // "x+x" both cover 0 to 3 and count once.
        if (!distinct.empty() && start == lastStart)
            continue;
        distinct.push_back(match);
        lastStart = start;
    }
    return distinct;
}

int TMarkdownViewerModel::MatchCount(const QString& needle, const TMarkdownFindOptions& options) const {
    return int(DistinctMatches(needle, options).size());
}

int TMarkdownViewerModel::MatchIndex(const QString& needle, const TMarkdownFindOptions& options) const {
    if (!FSelectionActive || !IsValidPosition(FAnchor) || !IsValidPosition(FExtent))
        return -1;
    // Put in reading order, so a match selected by dragging backwards is recognised too.
    const TTextRange selection{std::min(FAnchor, FExtent), std::max(FAnchor, FExtent)};
    const std::vector<TMarkdownFoundRange> distinct = DistinctMatches(needle, options);
    for (size_t i = 0; i < distinct.size(); ++i)
        if (MatchRange(distinct[i]) == selection)
            return int(i);
    return -1;
}

bool TMarkdownViewerModel::TrySelectNextMatch(const QString& needle, const TMarkdownFindOptions& options,
                                              TMarkdownFoundRange& match) {
    match = TMarkdownFoundRange{};
    // Comes before the search and before the selection is read, since completing the layout can
    // change the list and with it the positions.
    CompleteLayout();
    const std::vector<TMarkdownFoundRange> matches = FindText(needle, options);
    if (matches.empty())
        return false;
    // The first match stands unless a later one is found below, which makes the search wrap
    // around.
    TMarkdownFoundRange chosen = matches.front();
    if (FSelectionActive && IsValidPosition(FAnchor) && IsValidPosition(FExtent)) {
        const TPosition start = std::min(FAnchor, FExtent);
        const bool empty = FAnchor == FExtent;
        for (const TMarkdownFoundRange& candidate : matches) {
            const TPosition candidateStart = MatchRange(candidate).StartPosition;
            // A selection with extent moves on to a match that starts after its own start; an
            // empty one also accepts a match right at its position. With matches at 0, 10 and 20,
            // a selection from 10 to 12 leads to 20 and one from 20 to 22 back to 0. Further hits
            // in a selected formula share its start and are passed over.
            if (candidateStart > start || (empty && candidateStart == start)) {
                chosen = candidate;
                break;
            }
        }
    }
    // SelectRange does not set the unit. A word or line unit left from an earlier click would make
    // the next drag start from an outdated FUnitRange.
    FSelectionUnit = TSelectionUnit::Character;
    SelectRange(MatchRange(chosen));
    match = chosen;
    return true;
}

bool TMarkdownViewerModel::TrySelectPreviousMatch(const QString& needle, const TMarkdownFindOptions& options,
                                                  TMarkdownFoundRange& match) {
    match = TMarkdownFoundRange{};
    CompleteLayout();
    const std::vector<TMarkdownFoundRange> matches = FindText(needle, options);
    if (matches.empty())
        return false;
    // The last match is the one to wrap around to when none lies before the selection.
    TMarkdownFoundRange chosen = matches.back();
    if (FSelectionActive && IsValidPosition(FAnchor) && IsValidPosition(FExtent)) {
        const TPosition start = std::min(FAnchor, FExtent);
        for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
            // Strictly before the start, so the match now selected is not found again; neither is
            // one that begins at an empty selection.
            if (MatchRange(*it).StartPosition < start) {
                chosen = *it;
                break;
            }
        }
    }
    FSelectionUnit = TSelectionUnit::Character;
    SelectRange(MatchRange(chosen));
    match = chosen;
    return true;
}

void TMarkdownViewerModel::HighlightMatches(const QString& needle, const TMarkdownFindOptions& options) {
    CompleteLayout();
    // The needle and options are kept so that AppendHighlights can mark items laid out later in
    // the same way.
    FHighlightNeedle = needle;
    FHighlightOptions = options;
    RecomputeHighlights();
}

void TMarkdownViewerModel::RecomputeHighlights() {
    FHighlightRects.clear();
    AppendHighlights(0);
}

// firstItem must be the first item not yet covered: rectangles are only added, so going over an
// item twice would double its highlights.
void TMarkdownViewerModel::AppendHighlights(int firstItem) {
    // Matches never span two runs, so the items laid out later add to those before them.
    for (const TMarkdownFoundRange& match : DistinctMatches(FHighlightNeedle, FHighlightOptions, firstItem))
        FHighlightRects.push_back(MatchRect(match));
}

std::vector<TLayoutRectF> TMarkdownViewerModel::HighlightRectsWithin(const TLayoutRectF& viewport) const {
    std::vector<TLayoutRectF> result;
    // A rectangle that only touches an edge of the viewport is included, as in
    // SelectionRectsWithin.
    for (const TLayoutRectF& rect : FHighlightRects)
        if (rect.Bottom >= viewport.Top && rect.Top <= viewport.Bottom)
            result.push_back(rect);
    return result;
}

bool TMarkdownViewerModel::TryGetScrollTarget(const TMarkdownFoundRange& match, float& offset) const {
    offset = 0;
    // Here false means there is nothing to scroll to, and the offset is 0; false at the end means
    // the match is already in view, with the offset still filled in.
    if (!FDisplayList || !RunAt(*FDisplayList, match.ItemIndex))
        return false;
    const TLayoutRectF rect = MatchRect(match);
    // Leaves equal space above and below: a match 20 high at 1000 in a viewport of 600 gives 1000
    // - 290 = 710. Near the start of the document the result can be negative, as it is not clamped
    // here.
    offset = rect.Top - (FViewportHeight - rect.Height()) / 2;
    return rect.Top < FScrollOffset || rect.Bottom > FScrollOffset + FViewportHeight;
}

} // namespace Lumora
