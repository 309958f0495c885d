#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/block_overrides.h"
#include "lumora/layout/display_list.h"
#include "lumora/layout/layout_engine.h"
#include "lumora/layout/layout_geometry.h"
#include "lumora/layout/painter.h"
#include "lumora/layout/theme.h"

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
    TMarkdownImageSlotState ImageSlotState(const QString& source) const;

    // Collapsible sections, keyed by the layout's disclosure keys.
    bool TryGetDisclosureAt(const TLayoutPointF& point, int& key) const;
    void ToggleDisclosure(int key);

    // Plain code blocks (not those drawn by a block override), in item order, literal without its final LF.
    std::vector<TMarkdownCodeBlockRegion> CodeBlockRegions() const;
    bool TryGetCodeBlockAt(const TLayoutPointF& point, TMarkdownCodeBlockRegion& region) const;

    // Top of the first text of the heading with that anchor ("#"s stripped, percent escapes decoded).
    bool TryGetAnchorOffset(const QString& anchor, float& offset) const;

private:
    // Where a text run starts, independent of one layout: its source node (kind and start in the text) and
    // the offset within that node's literal, so the same text is found again after re-wrapping.
    struct TTextAnchor {
        TMarkdownNodeKind NodeKind{};
        int NodeStart = 0;
        int LiteralOffset = 0;
    };

    void Relayout();
    void RegisterImageSlots();
    std::optional<TTextAnchor> AnchorOfRun(const IDisplayTextRunPtr& run) const;
    IDisplayTextRunPtr FindRun(const TTextAnchor& anchor) const;
    const TMarkdownTheme* LayoutTheme() const;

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
};

} // namespace Lumora
