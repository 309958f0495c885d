#include "lumora/viewer/model/viewer_model.h"

#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/interaction/hit_testing.h"
#include "lumora/layout/interaction/zoom_steps.h"
#include "lumora/layout/overrides/layout_document_processors.h"

#include <QElapsedTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace Lumora {

namespace {

// Widths arrive as floats from several sources; treat tiny differences as equal so they never re-lay out.
bool SameWidth(float a, float b) {
    float tolerance = std::max(1e-4f * std::min(std::fabs(a), std::fabs(b)), 1e-4f);
    return std::fabs(a - b) <= tolerance;
}

// Drawing runs are painted decoration (chart labels and the like), not text of the document.
IDisplayTextRunPtr SelectableRun(const IDisplayItemPtr& item) {
    auto run = std::dynamic_pointer_cast<IDisplayTextRun>(item);
    if (run && run->Role() != TDisplayTextRunRole::Drawing)
        return run;
    return nullptr;
}

} // namespace

TMarkdownViewerModel::TMarkdownViewerModel(const TMarkdownTheme* theme, ITextMeasurerPtr measurer)
    : FTheme(theme), FMeasurer(std::move(measurer)) {}

TMarkdownViewerModel::~TMarkdownViewerModel() = default;

void TMarkdownViewerModel::SetText(const QString& value) {
    FText = value;
    FPendingMarkdown.clear();
    FDirty = false;
    FToggledDisclosures.clear();
    FSelectionActive = false;
    Relayout();
}

const TMarkdownTheme* TMarkdownViewerModel::LayoutTheme() const {
    return FZoomedTheme ? FZoomedTheme.get() : FTheme;
}

void TMarkdownViewerModel::Relayout() {
    if (FViewportWidth <= 0)
        return;
    const TSelectionAnchors selection = TakeSelectionAnchors();
    QElapsedTimer stopwatch;
    stopwatch.start();
    IMarkdownDocumentPtr document = TMarkdown::Parse(FText, TMarkdownDialect::Gfm);
    TLayoutDocumentProcessorRegistry::Process(document, this);
    FDocument = document;
    FZoomedTheme.reset();
    if (FZoom != DefaultZoomPercent && FTheme)
        FZoomedTheme = std::make_unique<TMarkdownTheme>(FTheme->Scaled(static_cast<float>(FZoom) / 100.0f));
    FDisplayList =
        TMarkdownLayoutEngine::LayoutDocument(document, FViewportWidth, LayoutTheme(), FMeasurer, this, this, this);
    FLastLayoutMilliseconds = stopwatch.elapsed();
    ++FLayoutCount;
    RestoreSelection(selection);
    RegisterImageSlots();
    RecomputeHighlights();
}

void TMarkdownViewerModel::RegisterImageSlots() {
    int count = FDisplayList->ItemCount();
    for (int i = 0; i < count; ++i) {
        auto item = FDisplayList->Item(i);
        if (item->Kind() != TDisplayItemKind::Image)
            continue;
        auto image = std::dynamic_pointer_cast<IDisplayImage>(item);
        if (!image)
            continue;
        QString source = ImageKey(image->Source());
        if (FImageSlots.contains(source))
            continue;
        FImageSlots.insert(source, TImageSlot{TMarkdownImageSlotState::Requested, TLayoutSizeF{}});
        FImageSlotOrder.append(source);
    }
}

void TMarkdownViewerModel::SetViewport(float width, float height) {
    bool widthChanged = !SameWidth(width, FViewportWidth);
    FViewportWidth = width;
    FViewportHeight = height;
    if (widthChanged && width > 0 && (FDisplayList || !FText.isEmpty() || !FPendingMarkdown.isEmpty())) {
        // The text under the top edge stays there when the lines re-wrap.
        const TScrollAnchor anchor = TakeScrollAnchor();
        Relayout();
        RestoreScrollAnchor(anchor, 1.0f);
    }
}

void TMarkdownViewerModel::ApplyTheme(const TMarkdownTheme* theme) {
    FTheme = theme;
    RefreshLayout();
}

void TMarkdownViewerModel::RefreshLayout() {
    if (FDisplayList)
        Relayout();
}

bool TMarkdownViewerModel::IsScrolledToBottom() const {
    if (!FDisplayList)
        return true;
    return FScrollOffset + FViewportHeight >= FDisplayList->Height() - 0.5f;
}

void TMarkdownViewerModel::SetScrollOffset(float value) {
    value = std::max(value, 0.0f);
    if (FDisplayList)
        value = std::min(std::max(FDisplayList->Height() - FViewportHeight, 0.0f), value);
    FScrollOffset = value;
}

void TMarkdownViewerModel::AppendMarkdown(const QString& markdown, int64_t nowMilliseconds) {
    if (markdown.isEmpty())
        return;
    if (FPendingMarkdown.isEmpty())
        FDirtySince = nowMilliseconds;
    FPendingMarkdown += markdown;
    FDirty = true;
}

bool TMarkdownViewerModel::TryFlush(int64_t nowMilliseconds) {
    if (FPendingMarkdown.isEmpty() || nowMilliseconds - FDirtySince < static_cast<int64_t>(FFlushIntervalMilliseconds))
        return false;
    // Judged on the old layout: the view follows new text only if the reader was already at the end.
    FShouldAutoFollow = IsScrolledToBottom();
    FText += FPendingMarkdown;
    FPendingMarkdown.clear();
    FDirty = false;
    Relayout();
    return true;
}

// The first run reaching below the scroll offset that an anchor can name, and the offset's distance from its top.
TMarkdownViewerModel::TScrollAnchor TMarkdownViewerModel::TakeScrollAnchor() const {
    TScrollAnchor result;
    if (!FDisplayList)
        return result;
    const TMarkdownTextAnchors anchors(FDisplayList);
    const int count = FDisplayList->ItemCount();
    for (int i = 0; i < count; ++i) {
        IDisplayTextRunPtr run;
        if (!TMarkdownTextAnchors::TrySelectableRun(*FDisplayList, i, run) || run->Bounds().Bottom <= FScrollOffset)
            continue;
        // Runs of no source node (list markers and the like) cannot be found again: the next one can.
        if (!anchors.TryAnchorOf(TMarkdownTextPosition::Create(i, 0), result.Anchor))
            continue;
        result.Anchored = true;
        result.Distance = FScrollOffset - run->Bounds().Top;
        break;
    }
    return result;
}

void TMarkdownViewerModel::RestoreScrollAnchor(const TScrollAnchor& anchor, float distanceScale) {
    if (!anchor.Anchored || !FDisplayList)
        return;
    TMarkdownTextPosition position;
    if (TMarkdownTextAnchors(FDisplayList).TryPositionOf(anchor.Anchor, position))
        SetScrollOffset(FDisplayList->Item(position.ItemIndex)->Bounds().Top + distanceScale * anchor.Distance);
}

void TMarkdownViewerModel::SetZoom(int value) {
    value = ClampZoom(value);
    if (value == FZoom)
        return;
    const float oldFactor = static_cast<float>(FZoom) / 100.0f;
    const TScrollAnchor anchor = TakeScrollAnchor();
    FZoom = value;
    RefreshLayout();
    RestoreScrollAnchor(anchor, static_cast<float>(FZoom) / 100.0f / oldFactor);
}

bool TMarkdownViewerModel::TryGetImageSize(const QString& source, TLayoutSizeF& size) {
    size = TLayoutSizeF{};
    auto it = FImageSlots.constFind(ImageKey(source));
    if (it == FImageSlots.constEnd() || it->State != TMarkdownImageSlotState::Loaded)
        return false;
    float factor = static_cast<float>(FZoom) / 100.0f;
    size = TLayoutSizeF{it->Size.Width * factor, it->Size.Height * factor};
    return true;
}

bool TMarkdownViewerModel::IsDisclosureOpen(int key, bool openByDefault) {
    bool toggled = std::find(FToggledDisclosures.begin(), FToggledDisclosures.end(), key) != FToggledDisclosures.end();
    return toggled ? !openByDefault : openByDefault;
}

void TMarkdownViewerModel::ExtensionFailed(const QString& extension, const std::exception& error) {
    if (FOnExtensionError)
        FOnExtensionError(this, extension, error);
}

std::vector<QString> TMarkdownViewerModel::PendingImageSources() const {
    std::vector<QString> result;
    for (const QString& source : FImageSlotOrder)
        if (FImageSlots.value(source).State == TMarkdownImageSlotState::Requested)
            result.push_back(source);
    return result;
}

void TMarkdownViewerModel::NotifyImageArrived(const QString& source, const TLayoutSizeF& size) {
    auto it = FImageSlots.find(source);
    if (it == FImageSlots.end() || it->State == TMarkdownImageSlotState::Loaded)
        return;
    it->State = TMarkdownImageSlotState::Loaded;
    it->Size = size;
    Relayout();
}

void TMarkdownViewerModel::NotifyImageFailed(const QString& source) {
    auto it = FImageSlots.find(source);
    if (it == FImageSlots.end() || it->State == TMarkdownImageSlotState::Loaded)
        return;
    it->State = TMarkdownImageSlotState::Failed;
}

void TMarkdownViewerModel::RequestImageAgain(const QString& source) {
    auto it = FImageSlots.find(source);
    if (it != FImageSlots.end() && it->State == TMarkdownImageSlotState::Failed)
        it->State = TMarkdownImageSlotState::Requested;
}

TMarkdownImageSlotState TMarkdownViewerModel::ImageSlotState(const QString& source) const {
    auto it = FImageSlots.constFind(source);
    return it == FImageSlots.constEnd() ? TMarkdownImageSlotState::Unknown : it->State;
}

bool TMarkdownViewerModel::TryGetDisclosureAt(const TLayoutPointF& point, int& key) const {
    key = 0;
    std::shared_ptr<IDisplayDisclosure> disclosure;
    if (!TMarkdownHitTester::TryFindDisclosure(FDisplayList, point, disclosure))
        return false;
    key = disclosure->Key();
    return true;
}

void TMarkdownViewerModel::ToggleDisclosure(int key) {
    auto it = std::find(FToggledDisclosures.begin(), FToggledDisclosures.end(), key);
    if (it == FToggledDisclosures.end())
        FToggledDisclosures.push_back(key);
    else
        FToggledDisclosures.erase(it);
    RefreshLayout();
    // The section's height changed, so the old offset may lie past the end now.
    SetScrollOffset(FScrollOffset);
}

std::vector<TMarkdownCodeBlockRegion> TMarkdownViewerModel::CodeBlockRegions() const {
    std::vector<TMarkdownCodeBlockRegion> result;
    if (!FDisplayList)
        return result;
    const float contentRight = FDisplayList->Width() - LayoutTheme()->ContentPadding();
    int count = FDisplayList->ItemCount();
    for (int i = 0; i < count; ++i) {
        auto item = FDisplayList->Item(i);
        if (item->Kind() != TDisplayItemKind::Rectangle)
            continue;
        auto codeBlock = dynamic_pointer_cast<IMarkdownCodeBlock>(item->Node());
        if (!codeBlock)
            continue;
        // Blocks drawn by an override (charts, diagrams) are pictures, not code to copy.
        ILayoutBlockOverridePtr handler;
        if (TLayoutBlockOverrideRegistry::TryFind(item->Node(), handler))
            continue;
        QString text = codeBlock->GetLiteral();
        if (text.endsWith(u'\n'))
            text.chop(1);
        // A line wider than the page widens the background past the view; the block the viewer offers
        // (and places its copy button in) ends at the page's content edge.
        TLayoutRectF rect = item->Bounds();
        rect.Right = std::min(rect.Right, contentRight);
        result.push_back(TMarkdownCodeBlockRegion::Create(rect, text));
    }
    return result;
}

bool TMarkdownViewerModel::TryGetCodeBlockAt(const TLayoutPointF& point, TMarkdownCodeBlockRegion& region) const {
    for (const auto& candidate : CodeBlockRegions()) {
        if (candidate.Rect.Contains(point)) {
            region = candidate;
            return true;
        }
    }
    region = TMarkdownCodeBlockRegion{};
    return false;
}

bool TMarkdownViewerModel::TryGetAnchorOffset(const QString& anchor, float& offset) const {
    offset = 0;
    if (!FDocument || !FDisplayList)
        return false;
    qsizetype start = 0;
    while (start < anchor.size() && anchor[start] == u'#')
        ++start;
    QString name = QUrl::fromPercentEncoding(anchor.mid(start).toUtf8());
    TNodePtr<IMarkdownHeading> heading;
    if (!TMarkdownToc::TryFindHeading(FDocument, name, heading))
        return false;
    TMarkdownSegment range = heading->GetSegment();
    int count = FDisplayList->ItemCount();
    for (int i = 0; i < count; ++i) {
        auto run = SelectableRun(FDisplayList->Item(i));
        IMarkdownNodePtr node = run ? run->SourceNode() : nullptr;
        if (!node)
            continue;
        int nodeStart = node->GetSegment().StartOffset;
        if (nodeStart >= range.StartOffset && nodeStart < range.EndOffset) {
            offset = run->Bounds().Top;
            return true;
        }
    }
    return false;
}

// Built at most once per layout, and only when asked.
const TMarkdownSourceLineMap& TMarkdownViewerModel::SourceLines() {
    if (FSourceLinesLayoutCount != FLayoutCount) {
        FSourceLines.Build(FDocument, FDisplayList, FText);
        FSourceLinesLayoutCount = FLayoutCount;
    }
    return FSourceLines;
}

float TMarkdownViewerModel::SourceLineToScrollOffset(int sourceLine) {
    return SourceLines().SourceLineToOffset(sourceLine);
}

int TMarkdownViewerModel::ScrollOffsetToSourceLine(float offset) {
    return SourceLines().OffsetToSourceLine(offset);
}

} // namespace Lumora
