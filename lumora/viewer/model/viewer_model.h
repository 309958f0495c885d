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

#include <QHash>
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
                                   public IMarkdownImageSizeProvider {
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

    // Null before the first layout; every layout makes a new list.
    const IMarkdownDisplayListPtr& DisplayList() const { return FDisplayList; }
    const IMarkdownDocumentPtr& Document() const { return FDocument; }
    int LayoutCount() const { return FLayoutCount; }
    // Parse plus layout of the last layout.
    int64_t LastLayoutMilliseconds() const { return FLastLayoutMilliseconds; }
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

    // Collapsible sections, keyed by the layout's disclosure keys.
    bool TryGetDisclosureAt(const TLayoutPointF& point, int& key) const;
    void ToggleDisclosure(int key);

    // Plain code blocks (not those drawn by a block override), in item order, literal without its final LF.
    std::vector<TMarkdownCodeBlockRegion> CodeBlockRegions() const;
    bool TryGetCodeBlockAt(const TLayoutPointF& point, TMarkdownCodeBlockRegion& region) const;

    // Top of the first text of the heading with that anchor ("#"s stripped, percent escapes decoded).
    bool TryGetAnchorOffset(const QString& anchor, float& offset) const;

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
    bool SelectAll();
    void ClearSelection() { FSelectionActive = false; }
    bool HasSelectableText() const;
    bool HasSelection() const;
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

    // Find over the text of every selectable run; matches never span two runs.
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
    struct TSelectionAnchors {
        std::vector<TMarkdownTextAnchor> Anchors;
        bool Taken = false;
    };

    void Relayout();
    void RegisterImageSlots();
    const TMarkdownTheme* LayoutTheme() const;

    const TMarkdownSourceLineMap& SourceLines();
    TSelectionAnchors TakeSelectionAnchors() const;
    struct TScrollAnchor {
        bool Anchored = false;
        TMarkdownTextAnchor Anchor;
        float Distance = 0; // scroll offset minus the anchored run's top
    };
    TScrollAnchor TakeScrollAnchor() const;
    void RestoreScrollAnchor(const TScrollAnchor& anchor, float distanceScale);
    void RestoreSelection(const TSelectionAnchors& anchors);
    void RecomputeHighlights();
    bool IsValidPosition(const TMarkdownTextPosition& position) const;
    bool TryGetCharacterAt(const TLayoutPointF& point, TMarkdownTextPosition& position) const;
    float PrefixWidth(const IDisplayTextRun& run, int length) const;
    std::vector<TLayoutRectF> SelectionRectsBetween(const TMarkdownTextPosition& from,
                                                    const TMarkdownTextPosition& to) const;
    bool TryMapSelectionEnd(int itemIndex, const IDisplayTextRun& run, int character, bool atEnd, int& offset) const;
    TTextRange MatchRange(const TMarkdownFoundRange& match) const;
    TLayoutRectF MatchRect(const TMarkdownFoundRange& match) const;
    std::vector<TMarkdownFoundRange> DistinctMatches(const QString& needle, const TMarkdownFindOptions& options) const;
    void SelectRange(const TTextRange& range);
    // What SelectAll would select.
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
    IMarkdownDocumentPtr FDocument;
    int FLayoutCount = 0;
    int64_t FLastLayoutMilliseconds = 0;
    bool FShouldAutoFollow = false;
    TImageKeyFunction FImageKeyFunction;
    QHash<QString, TImageSlot> FImageSlots;
    QStringList FImageSlotOrder;
    TMarkdownExtensionErrorEvent FOnExtensionError;
    int FZoom = 100;
    std::unique_ptr<TMarkdownTheme> FZoomedTheme;
    std::vector<int> FToggledDisclosures;

    bool FSelectionActive = false;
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
