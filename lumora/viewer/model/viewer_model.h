#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/layout_geometry.h"
#include "lumora/layout/display/painter.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/interaction/source_mapping.h"
#include "lumora/layout/interaction/text_anchors.h"
#include "lumora/layout/interaction/text_search.h"
#include "lumora/layout/overrides/block_overrides.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/model/layout_schedule.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Lumora {

enum class TMarkdownImageSlotState : uint8_t { Unknown, Requested, Loaded, Failed };

struct TMarkdownCodeBlockRegion {
    TLayoutRectF Rect;
    QString Text;

    static TMarkdownCodeBlockRegion Create(const TLayoutRectF& rect, const QString& text) { return {rect, text}; }
    bool operator==(const TMarkdownCodeBlockRegion&) const = default;
};

// A match of find: StartCharacter is 1-based in the run's text.
struct TMarkdownFoundRange {
    int ItemIndex = 0;
    int StartCharacter = 0;
    int CharacterCount = 0;

    bool operator==(const TMarkdownFoundRange&) const = default;
};

// sender is the object that reports: the model itself, or whatever an owner forwarding the event passes.
using TMarkdownExtensionErrorEvent =
    std::function<void(void* sender, const QString& extension, const std::exception& error)>;

// The window-less state of one shown document: text with a streamed tail, document tree, display list at a
// viewport width, scroll offset, zoom, image slots and toggled collapsible sections. It never paints; the
// viewer control and the export services drive it. The layout engine gets the model as its image-size,
// disclosure and extension-error callbacks.
class TMarkdownViewerModel final : public IMarkdownDisclosureState,
                                   public IMarkdownExtensionErrorSink,
                                   public IMarkdownImageSizeProvider,
                                   private IMarkdownLayoutScheduleHost {
public:
    enum class TSelectionUnit : uint8_t { Character, Word, Line };
    struct TTextRange {
        TMarkdownTextPosition StartPosition;
        TMarkdownTextPosition EndPosition;

        bool operator==(const TTextRange&) const = default;
    };

    struct TImageSlot {
        TMarkdownImageSlotState State = TMarkdownImageSlotState::Unknown;
        // Natural size in pixels, set when Loaded.
        TLayoutSizeF Size;
    };

    // The theme is not owned and must outlive the model (or be replaced with ApplyTheme). No layout happens
    // until a positive viewport width is set.
    TMarkdownViewerModel(const TMarkdownTheme* theme, ITextMeasurerPtr measurer);
    ~TMarkdownViewerModel() override;
    TMarkdownViewerModel(const TMarkdownViewerModel&) = delete;
    TMarkdownViewerModel& operator=(const TMarkdownViewerModel&) = delete;

    // Text: the laid-out text. Setting it drops pending streamed text and toggled sections and lays out;
    // image slots, zoom and scroll offset stay.
    const QString& Text() const { return FText; }
    void SetText(const QString& value);
    const QString& PendingText() const { return FPendingMarkdown; }
    // Text followed by the pending streamed text.
    QString FullText() const { return FText + FPendingMarkdown; }

    // Null before the first layout; every layout makes a new list, and so does each step of a layout in slices.
    const IMarkdownDisplayListPtr& DisplayList() const { return FDisplayList; }
    const IMarkdownDocumentPtr& Document() const { return FSchedule.Document(); }
    int LayoutCount() const { return FLayoutCount; }
    // The last layout, as far as it was done at once, without the parse: a layout parses only a new text.
    int64_t LastLayoutMilliseconds() const { return FLastLayoutMilliseconds; }

    // Layout in slices: a layout lays out at once only what the viewport shows, and ContinueLayout the rest.
    // What needs more of the document lays out as far as it needs first: scrolling further, a selection kept
    // across a layout that lies near the view; find and the source-line map the whole of it. A jump far past
    // what is laid out (the end, an anchor) shows its target in a provisional layout at its estimated place;
    // Select All selects what is laid out, and the rest as it is laid out. Off by default: a window-less model
    // lays every document out whole.
    bool LayoutInSlices() const { return FSchedule.InSlices(); }
    void SetLayoutInSlices(bool value) { FSchedule.SetInSlices(value); }
    // How long a layout in slices goes on at once after what the viewport shows; 20 ms by default.
    int64_t ImmediateLayoutMilliseconds() const { return FSchedule.ImmediateMilliseconds(); }
    void SetImmediateLayoutMilliseconds(int64_t value) { FSchedule.SetImmediateMilliseconds(value); }
    // With layout in slices, a new text at least this long is parsed on a worker thread; until the parse is
    // handed back the view shows the beginning of the text parsed on its own. 0 (the default): never.
    qsizetype BackgroundParseLength() const { return FSchedule.BackgroundParseLength(); }
    void SetBackgroundParseLength(qsizetype value) { FSchedule.SetBackgroundParseLength(value); }
    // The display list holds the whole document.
    bool IsLayoutComplete() const { return FSchedule.IsComplete(); }
    // The display list is a provisional layout of the reading place kept across a zoom step or a new width, or
    // of the target of a jump, laid out from a little above it, where the document is too long to lay out down
    // to it at once: its places and its height are estimates. It stays until the layout from the start has got
    // as far, or until the view goes back into what that layout has; the text on show stays where it is on the
    // screen. Scrolling near it goes on from the text on show; further, the offset is a place in the
    // estimated height.
    bool IsLayoutProvisional() const { return FSchedule.IsProvisional(); }
    // Nothing to lay out until the parse of the worker thread is handed back.
    bool IsWaitingForParse() const { return FSchedule.IsWaitingForParse(); }
    // Lays out further for about budgetMilliseconds, at least one top-level block; true while more remains. The
    // layout from the start goes on behind a provisional one.
    bool ContinueLayout(int64_t budgetMilliseconds) { return FSchedule.Continue(budgetMilliseconds); }
    void CompleteLayout() { FSchedule.Complete(); }
    // Lays out at least down to bottom, or the whole document.
    void LayOutTo(float bottom) { FSchedule.LayOutTo(bottom); }
    // Scrolls to the end of the document, laid out provisionally where the layout from the start does not get
    // there at once.
    void ScrollToEnd();
    bool IsDirty() const { return FDirty; }
    // Whether the view was at the bottom when the last accepted flush started.
    bool ShouldAutoFollow() const { return FShouldAutoFollow; }

    uint32_t FlushIntervalMilliseconds() const { return FFlushIntervalMilliseconds; }
    void SetFlushIntervalMilliseconds(uint32_t value) { FFlushIntervalMilliseconds = value; }

    // Clamped on every write to 0 .. max(0, height - viewport height); a layout does not re-clamp it.
    float ScrollOffset() const { return FScrollOffset; }
    void SetScrollOffset(float value);

    // Percent, clamped to 25..500. A change lays out again and keeps the text under the top edge in place.
    int Zoom() const { return FZoom; }
    void SetZoom(int value);

    const TMarkdownExtensionErrorEvent& OnExtensionError() const { return FOnExtensionError; }
    void SetOnExtensionError(TMarkdownExtensionErrorEvent value) { FOnExtensionError = std::move(value); }

    const TMarkdownTheme* Theme() const { return FTheme; }
    float ViewportWidth() const { return FViewportWidth; }
    float ViewportHeight() const { return FViewportHeight; }

    // Lays out only when the width changed (beyond float tolerance), is positive and there is something to
    // show; a height change alone never lays out.
    void SetViewport(float width, float height);
    void ApplyTheme(const TMarkdownTheme* theme);
    // Lays out again when a display list exists.
    void RefreshLayout();
    bool IsScrolledToBottom() const;

    // Streaming: appends are held back and flushed together, the whole text re-parsed, once the first
    // pending append is at least FlushIntervalMilliseconds old. Times are caller-supplied milliseconds.
    void AppendMarkdown(const QString& markdown, int64_t nowMilliseconds);
    bool TryFlush(int64_t nowMilliseconds);

    // Layout callbacks.
    bool TryGetImageSize(const QString& source, TLayoutSizeF& size) override;
    bool IsDisclosureOpen(int key, bool openByDefault) override;
    void ExtensionFailed(const QString& extension, const std::exception& error) override;

    // Images: slots are created Requested by layout, in order of first appearance, and never removed, so they
    // double as the size cache across texts. Loaded is final. Slots are keyed by the image key function's
    // answer for a source (the source itself without one); the calls below take and give keys.
    using TImageKeyFunction = std::function<QString(const QString& source)>;
    void SetImageKeyFunction(TImageKeyFunction value) { FImageKeyFunction = std::move(value); }
    QString ImageKey(const QString& source) const { return FImageKeyFunction ? FImageKeyFunction(source) : source; }
    std::vector<QString> PendingImageSources() const;
    // Ignored for unknown sources and for slots already Loaded (the first arrival wins); else lays out.
    void NotifyImageArrived(const QString& source, const TLayoutSizeF& size);
    // Ignored for unknown or Loaded sources; no layout (only the placeholder's look changes).
    void NotifyImageFailed(const QString& source);
    // A failed slot is Requested again, for a source whose cause of failure is gone.
    void RequestImageAgain(const QString& source);
    TMarkdownImageSlotState ImageSlotState(const QString& source) const;
    // Whether the display list shows an image of that key.
    bool IsImageShown(const QString& key) const { return FShownImages.contains(key); }

    // Collapsible sections, keyed by the layout's disclosure keys.
    bool TryGetDisclosureAt(const TLayoutPointF& point, int& key) const;
    void ToggleDisclosure(int key);

    // Plain code blocks (not those drawn by a block override), in item order, literal without its final LF.
    std::vector<TMarkdownCodeBlockRegion> CodeBlockRegions() const;
    bool TryGetCodeBlockAt(const TLayoutPointF& point, TMarkdownCodeBlockRegion& region) const;

    // Top of the first text of the heading with that anchor ("#"s stripped, percent escapes decoded).
    bool TryGetAnchorOffset(const QString& anchor, float& offset);

    // Scroll synchronisation with the source; the line map is built at most once per layout, when asked.
    float SourceLineToScrollOffset(int sourceLine);
    int ScrollOffsetToSourceLine(float offset);

    // Selection: positions between characters of selectable runs, chosen in units of characters, words or
    // lines. Points are in layout coordinates; gestures far from text still pick the nearest run.
    bool TryGetTextPositionAt(const TLayoutPointF& point, TMarkdownTextPosition& position) const;
    void SetSelectionAnchor(const TLayoutPointF& point);
    void SetSelectionExtent(const TLayoutPointF& point);
    bool SelectWordAt(const TLayoutPointF& point);
    bool SelectLineAt(const TLayoutPointF& point);
    // Selects all that is laid out, and what is laid out later with it; false for a document without text.
    bool SelectAll();
    void ClearSelection();
    bool HasSelectableText() const;
    // Also a selection kept across a layout that the display list does not show yet.
    bool HasSelection() const;
    // Whether the selection is all on show in the display list, so that its text can be read there: false
    // for Select All while the layout is not complete, or for a selection that is not laid out yet (both come
    // with CompleteLayout).
    bool IsSelectionLaidOut() const;
    bool SelectionActive() const { return FSelectionActive; }
    TMarkdownTextPosition SelectionAnchor() const { return FAnchor; }
    TMarkdownTextPosition SelectionExtent() const { return FExtent; }
    TSelectionUnit SelectionUnit() const { return FSelectionUnit; }
    // The word or line range around a position; raises EMarkdownError for the Character unit.
    TTextRange UnitRangeAt(const TMarkdownTextPosition& position, TSelectionUnit unit) const;
    // One rectangle per visual line.
    std::vector<TLayoutRectF> SelectionRects() const;
    // Those of SelectionRects that meet the viewport (touching counts), found and measured only there.
    std::vector<TLayoutRectF> SelectionRectsWithin(const TLayoutRectF& viewport) const;
    // The selected text joined with the separators the runs' joins call for (CR LF between lines).
    QString SelectedText() const;
    // Whether SelectedText is not empty, found without making it.
    bool HasSelectedText() const;
    // The source behind the selection with CR LF line breaks; the plain text when no source range maps.
    QString SelectedMarkdown() const;
    bool TryGetSelectionSourceSegment(TMarkdownSegment& segment) const;

    // Find over the text of every selectable run laid out; matches never span two runs. TrySelectNextMatch,
    // TrySelectPreviousMatch and HighlightMatches lay the whole document out first.
    std::vector<TMarkdownFoundRange> FindText(const QString& needle, const TMarkdownFindOptions& options = {}) const;
    // Several matches inside one formula count once.
    int MatchCount(const QString& needle, const TMarkdownFindOptions& options = {}) const;
    // 0-based among the distinct matches of the one that is exactly the selection; -1 for none.
    int MatchIndex(const QString& needle, const TMarkdownFindOptions& options) const;
    // Both wrap around and select the match found.
    bool TrySelectNextMatch(const QString& needle, const TMarkdownFindOptions& options, TMarkdownFoundRange& match);
    bool TrySelectNextMatch(const QString& needle, TMarkdownFoundRange& match) {
        return TrySelectNextMatch(needle, {}, match);
    }
    bool TrySelectPreviousMatch(const QString& needle, const TMarkdownFindOptions& options, TMarkdownFoundRange& match);
    bool TrySelectPreviousMatch(const QString& needle, TMarkdownFoundRange& match) {
        return TrySelectPreviousMatch(needle, {}, match);
    }
    // Kept across layouts; an empty needle clears them.
    void HighlightMatches(const QString& needle, const TMarkdownFindOptions& options = {});
    void ClearHighlights() { HighlightMatches(QString()); }
    int HighlightCount() const { return int(FHighlightRects.size()); }
    std::vector<TLayoutRectF> HighlightRectsWithin(const TLayoutRectF& viewport) const;
    // The offset that centres the match; true when the match is not wholly in view.
    bool TryGetScrollTarget(const TMarkdownFoundRange& match, float& offset) const;

private:
    // A place in the text that outlives a layout: the top-level block, which of its node groups (runs of one
    // source node in a row), that node's kind and start, and the offset in its literal.
    struct TTextAnchor {
        int Block = -1;
        int Group = 0;
        TMarkdownNodeKind NodeKind = TMarkdownNodeKind::Document;
        int NodeStart = 0;
        int LiteralOffset = 0;

        bool operator==(const TTextAnchor&) const = default;
    };
    struct TSelectionAnchors {
        std::vector<TTextAnchor> Anchors;
        bool Taken = false;
    };
    // The first run reaching below the scroll offset that an anchor can name, and the offset's distance from
    // its top; with the top of a block about a screen above it and the list's height, for a provisional layout.
    struct TScrollAnchor {
        bool Anchored = false;
        TTextAnchor Anchor;
        float Distance = 0;
        int WindowBlock = 0;
        float WindowTop = 0;
        float Height = 0;
    };

    // Keeps the reading place when keep is given, its distance scaled.
    void Relayout(const TScrollAnchor* keep = nullptr, float distanceScale = 1.0f);
    // Runs the layout processors over the document where they have not run yet.
    void ProcessDocument();
    // The layout schedule's host: the model's own layout inputs, its processors, the selection and the view
    // kept while the list on show gives way to another, and the list shown with its image slots, highlights
    // and selection.
    TMarkdownLayoutInputs LayoutInputs() override;
    void DocumentAdopted() override;
    void LayoutReplacing(TMarkdownLayoutChange change) override;
    void LayoutReplaced(TMarkdownLayoutChange change) override;
    void ShowLayout(IMarkdownDisplayListPtr list, bool fresh) override;
    // The offset, laid out down to the view there in the list on show and clamped.
    void ShowOffset(float value);
    // The offset in the list on show, for an offset asked for while a provisional layout is on show: from the
    // text on show as far as that is near, else a place in the estimated height.
    float MoveProvisionalView(float value);
    void RegisterImageSlots(int firstItem);
    const TMarkdownTheme* LayoutTheme() const;
    // The selection across a change of the display list: held as anchors before, shown again once the list
    // on show has their blocks (dropped when it never will); Select All takes in what is new.
    void HoldSelection();
    void ShowHeldSelection();
    // Lays out through a held selection that lies near the end of what is laid out.
    void LayOutNearSelection();
    void SelectAllLaidOut();
    // A new selection replaces a held one and Select All.
    void ForgetHeldSelection();

    const TMarkdownSourceLineMap& SourceLines();
    bool TryTakeTextAnchor(const TMarkdownTextPosition& position, TTextAnchor& anchor) const;
    bool TryPlaceTextAnchor(const TTextAnchor& anchor, TMarkdownTextPosition& position) const;
    TSelectionAnchors TakeSelectionAnchors() const;
    TScrollAnchor TakeScrollAnchor() const;
    void RestoreScrollAnchor(const TScrollAnchor& anchor, float distanceScale);
    // Places the anchors; no selection when one cannot be placed.
    void RestoreSelection(const TSelectionAnchors& anchors);
    void RecomputeHighlights();
    // The highlights of the items from firstItem on, appended.
    void AppendHighlights(int firstItem);
    std::vector<TMarkdownFoundRange> FindTextFrom(const QString& needle, const TMarkdownFindOptions& options,
                                                  int firstItem) const;
    bool IsValidPosition(const TMarkdownTextPosition& position) const;
    bool TryGetCharacterAt(const TLayoutPointF& point, TMarkdownTextPosition& position) const;
    float PrefixWidth(const IDisplayTextRun& run, int length) const;
    std::vector<TLayoutRectF> SelectionRectsBetween(const TMarkdownTextPosition& from,
                                                    const TMarkdownTextPosition& to) const;
    bool TryMapSelectionEnd(int itemIndex, const IDisplayTextRun& run, int character, bool atEnd, int& offset) const;
    TTextRange MatchRange(const TMarkdownFoundRange& match) const;
    TLayoutRectF MatchRect(const TMarkdownFoundRange& match) const;
    std::vector<TMarkdownFoundRange> DistinctMatches(const QString& needle, const TMarkdownFindOptions& options,
                                                     int firstItem = 0) const;
    void SelectRange(const TTextRange& range);
    bool HasShownSelection() const;
    // From the first to the last character of the runs laid out, and the same once the layout is complete.
    bool TryGetLaidOutRange(TTextRange& range) const;
    bool TryGetAllRange(TTextRange& range) const;

    const TMarkdownTheme* FTheme;
    ITextMeasurerPtr FMeasurer;
    QString FText;
    QString FPendingMarkdown;
    bool FDirty = false;
    int64_t FDirtySince = 0;
    uint32_t FFlushIntervalMilliseconds = 100;
    float FViewportWidth = 0;
    float FViewportHeight = 0;
    float FScrollOffset = 0;
    IMarkdownDisplayListPtr FDisplayList;
    // The text changed since the schedule's document was parsed.
    bool FDocumentStale = true;
    // The document the layout processors ran over (with the registry's generation then).
    uint64_t FProcessedSerial = 0;
    uint64_t FProcessedGeneration = 0;
    bool FProcessing = false;
    bool FProcessorFailed = false;
    // The text on show when the provisional layout gives way, to be kept in place.
    TScrollAnchor FReplacedView;
    // Items of the display list whose images have slots and whose matches are highlighted.
    int FPublishedItems = 0;
    int FLayoutCount = 0;
    int64_t FLastLayoutMilliseconds = 0;
    bool FShouldAutoFollow = false;
    TImageKeyFunction FImageKeyFunction;
    QHash<QString, TImageSlot> FImageSlots;
    QStringList FImageSlotOrder;
    QSet<QString> FShownImages;
    TMarkdownExtensionErrorEvent FOnExtensionError;
    int FZoom = 100;
    std::unique_ptr<TMarkdownTheme> FZoomedTheme;
    // After the zoomed theme, which its layouts point at: it goes first.
    TMarkdownLayoutSchedule FSchedule{*this};
    std::vector<int> FToggledDisclosures;

    bool FSelectionActive = false;
    // Select All: the selection takes in the runs laid out later.
    bool FSelectedAll = false;
    // The anchors of a selection that the display list does not show (yet).
    TSelectionAnchors FHeldSelection;
    TMarkdownTextPosition FAnchor;
    TMarkdownTextPosition FExtent;
    TSelectionUnit FSelectionUnit = TSelectionUnit::Character;
    TTextRange FUnitRange;
    QString FHighlightNeedle;
    TMarkdownFindOptions FHighlightOptions;
    std::vector<TLayoutRectF> FHighlightRects;
    TMarkdownSourceLineMap FSourceLines;
    int FSourceLinesLayoutCount = -1;
};

} // namespace Lumora
