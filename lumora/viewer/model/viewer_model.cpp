#include "lumora/viewer/model/viewer_model.h"

#include "lumora/core/extensions/toc.h"
#include "lumora/layout/interaction/hit_testing.h"
#include "lumora/layout/interaction/zoom_steps.h"
#include "lumora/layout/overrides/layout_document_processors.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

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

// A list of this many items takes a good part of a frame to free.
constexpr int ReleaseElsewhereItems = 64 * 1024;

// Frees a long display list given up on a worker thread instead of the user-interface thread; items and
// nodes may be released on any thread.
void Release(IMarkdownDisplayListPtr list) {
    if (list && list.use_count() == 1 && list->ItemCount() >= ReleaseElsewhereItems)
        QThreadPool::globalInstance()->start([list = std::move(list)]() mutable { list.reset(); });
}

} // namespace

TMarkdownViewerModel::TMarkdownViewerModel(const TMarkdownTheme* theme, ITextMeasurerPtr measurer)
    : FTheme(theme), FMeasurer(std::move(measurer)) {}

TMarkdownViewerModel::~TMarkdownViewerModel() = default;

void TMarkdownViewerModel::SetText(const QString& value) {
    FText = value;
    FDocumentStale = true;
    FPendingMarkdown.clear();
    FDirty = false;
    FToggledDisclosures.clear();
    FSelectionActive = false;
    ForgetHeldSelection();
    Relayout();
}

const TMarkdownTheme* TMarkdownViewerModel::LayoutTheme() const {
    return FZoomedTheme ? FZoomedTheme.get() : FTheme;
}

void TMarkdownViewerModel::ProcessDocument() {
    // The processors attach their models to a document once: again for a processor registered or removed since,
    // and after a failure, which is reported at each layout.
    const uint64_t generation = TLayoutDocumentProcessorRegistry::Generation();
    const IMarkdownDocumentPtr& document = FSchedule.Document();
    if (!document ||
        (FProcessedSerial == FSchedule.DocumentSerial() && FProcessedGeneration == generation && !FProcessorFailed))
        return;
    FProcessorFailed = false;
    FProcessing = true;
    TLayoutDocumentProcessorRegistry::Process(document, this);
    FProcessing = false;
    FProcessedSerial = FSchedule.DocumentSerial();
    FProcessedGeneration = generation;
}

TMarkdownLayoutInputs TMarkdownViewerModel::LayoutInputs() {
    return TMarkdownLayoutInputs{FViewportWidth, LayoutTheme(), FMeasurer, this, this, this, FToggledDisclosures};
}

void TMarkdownViewerModel::DocumentAdopted() {
    ProcessDocument();
}

void TMarkdownViewerModel::LayoutReplacing(TMarkdownLayoutChange change) {
    FReplacedView = change == TMarkdownLayoutChange::FromStartKeepingView ? TakeScrollAnchor() : TScrollAnchor();
    HoldSelection();
}

void TMarkdownViewerModel::LayoutReplaced(TMarkdownLayoutChange change) {
    switch (change) {
    case TMarkdownLayoutChange::Provisional:
        return;
    case TMarkdownLayoutChange::WholeParse:
        FSchedule.LayOutTo(FScrollOffset + FViewportHeight);
        FSourceLinesLayoutCount = -1;
        break;
    case TMarkdownLayoutChange::FromStartKeepingView:
        if (const TScrollAnchor view = std::exchange(FReplacedView, TScrollAnchor()); view.Anchored)
            RestoreScrollAnchor(view, 1.0f);
        else
            ShowOffset(FScrollOffset);
        break;
    case TMarkdownLayoutChange::FromStart:
        FScrollOffset = std::min(FScrollOffset, std::max(FDisplayList->Height() - FViewportHeight, 0.0f));
        break;
    }
    LayOutNearSelection();
}

void TMarkdownViewerModel::ShowLayout(IMarkdownDisplayListPtr list, bool fresh) {
    if (fresh) {
        FPublishedItems = 0;
        FShownImages.clear();
        FHighlightRects.clear();
    }
    if (FSchedule.IsComplete())
        FSourceLinesLayoutCount = -1;
    // The list before goes at the end, elsewhere when it is the last holder of a long one.
    IMarkdownDisplayListPtr previous = std::exchange(FDisplayList, std::move(list));
    const int from = std::min(FPublishedItems, FDisplayList->ItemCount());
    FPublishedItems = FDisplayList->ItemCount();
    RegisterImageSlots(from);
    AppendHighlights(from);
    if (FSelectedAll)
        SelectAllLaidOut();
    else
        ShowHeldSelection();
    Release(std::move(previous));
}

void TMarkdownViewerModel::Relayout(const TScrollAnchor* keep, float distanceScale) {
    if (FViewportWidth <= 0)
        return;
    // The places of a provisional layout are estimates: what it shows is kept by its text.
    TScrollAnchor shown;
    if (!keep && FSchedule.IsProvisional() && !FDocumentStale) {
        shown = TakeScrollAnchor();
        keep = &shown;
    }
    HoldSelection();
    TScrollAnchor place = keep ? *keep : TScrollAnchor();
    // A provisional layout takes in the selection kept a little above it.
    for (const TTextAnchor& anchor : FHeldSelection.Anchors) {
        if (place.Anchored && anchor.Block < place.WindowBlock && anchor.Block >= FSchedule.FirstShownBlock() &&
            FSchedule.IsNear(anchor.Block, place.WindowBlock)) {
            place.WindowBlock = anchor.Block;
            place.WindowTop = FDisplayList->Block(anchor.Block).Top;
        }
    }
    // The layouts point at the zoomed theme: they go first.
    FSchedule.Stop();
    if (FDocumentStale) {
        FDocumentStale = false;
        FSchedule.Parse(FText);
    }
    // What the next layout of the same text will take: it does not parse again.
    QElapsedTimer stopwatch;
    stopwatch.start();
    ProcessDocument();
    FZoomedTheme.reset();
    if (FZoom != DefaultZoomPercent && FTheme)
        FZoomedTheme = std::make_unique<TMarkdownTheme>(FTheme->Scaled(static_cast<float>(FZoom) / 100.0f));
    FSchedule.Start();
    if (!FSchedule.InSlices()) {
        FSchedule.Complete();
    } else if (place.Anchored && !FSchedule.IsWaitingForParse()) {
        FSchedule.LayOutReadingPlace(place.Anchor.Block, place.WindowBlock, place.WindowTop * distanceScale,
                                     place.Height * distanceScale);
    } else {
        // What the view shows, as far as the first look does while the whole text is parsed.
        FSchedule.LayOutTo(FScrollOffset + FViewportHeight, false);
        // A short document is done with it; the first look waits for the whole parse.
        if (!FSchedule.IsWaitingForParse())
            FSchedule.LayOutFor(FSchedule.ImmediateMilliseconds());
    }
    ++FLayoutCount;
    if (keep)
        RestoreScrollAnchor(*keep, distanceScale);
    LayOutNearSelection();
    FLastLayoutMilliseconds = stopwatch.elapsed();
}

void TMarkdownViewerModel::LayOutNearSelection() {
    if (!FHeldSelection.Taken)
        return;
    int first = std::numeric_limits<int>::max();
    int last = -1;
    for (const TTextAnchor& anchor : FHeldSelection.Anchors) {
        first = std::min(first, anchor.Block);
        last = std::max(last, anchor.Block);
    }
    FSchedule.LayOutNear(first, last);
}

void TMarkdownViewerModel::ScrollToEnd() {
    FSchedule.LayOutEnd(FViewportHeight);
    if (FDisplayList)
        ShowOffset(FDisplayList->Height());
}

float TMarkdownViewerModel::MoveProvisionalView(float value) {
    const float top = FSchedule.ProvisionalTop();
    const float distance = value - FScrollOffset;
    // Down: the provisional layout goes on as far as that is near.
    if (value >= top &&
        (FSchedule.IsProvisionalComplete() || value + FViewportHeight <= FSchedule.ProvisionalBottom() ||
         FSchedule.IsNear(FSchedule.LaidOutProvisionally(), FSchedule.EstimatedBlockAt(value + FViewportHeight))))
        return value;
    if (value < top && FSchedule.IsNear(FSchedule.EstimatedBlockAt(value), FSchedule.FirstShownBlock())) {
        // Up from the text on show: laid out from far enough above it, provisionally while the layout from the
        // start is further away.
        const TScrollAnchor view = TakeScrollAnchor();
        float pixels = FViewportHeight - distance;
        for (int attempt = 0; attempt < 4 && view.Anchored; ++attempt, pixels *= 2) {
            const int first = FSchedule.WindowBlockAbove(view.Anchor.Block, pixels);
            if (first <= FSchedule.LaidOutFromStart())
                break;
            const float height = std::max(FDisplayList->Height(), FSchedule.EstimatedHeight());
            FSchedule.ShowProvisionally(first, FSchedule.EstimatedTop(first), height);
            RestoreScrollAnchor(view, 1.0f);
            if (FScrollOffset + distance >= FSchedule.ProvisionalTop())
                return FScrollOffset + distance;
        }
        FSchedule.EndProvisional(true);
        return FScrollOffset + distance;
    }
    // A place of the estimated height: exact where the layout from the start has it.
    if (value + FViewportHeight <= FSchedule.BottomFromStart()) {
        FSchedule.EndProvisional(false);
        return value;
    }
    const int block = FSchedule.EstimatedBlockAt(value);
    const int first = FSchedule.WindowBlockAbove(block, FViewportHeight);
    FSchedule.ShowProvisionally(first, FSchedule.EstimatedTop(first),
                                std::max(FDisplayList->Height(), FSchedule.EstimatedHeight()));
    return value;
}

void TMarkdownViewerModel::RegisterImageSlots(int firstItem) {
    int count = FDisplayList->ItemCount();
    for (int i = firstItem; i < count; ++i) {
        auto item = FDisplayList->Item(i);
        if (item->Kind() != TDisplayItemKind::Image)
            continue;
        auto image = std::dynamic_pointer_cast<IDisplayImage>(item);
        if (!image)
            continue;
        QString source = ImageKey(image->Source());
        FShownImages.insert(source);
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
        Relayout(&anchor);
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
    // What is not laid out yet lies below.
    if (!IsLayoutComplete())
        return false;
    return FScrollOffset + FViewportHeight >= FDisplayList->Height() - 0.5f;
}

void TMarkdownViewerModel::SetScrollOffset(float value) {
    value = std::max(value, 0.0f);
    if (FSchedule.IsProvisional())
        value = std::max(MoveProvisionalView(value), 0.0f);
    ShowOffset(value);
}

void TMarkdownViewerModel::ShowOffset(float value) {
    // The view there must be laid out before the offset can be clamped to the end.
    if (FDisplayList && !IsLayoutComplete())
        LayOutTo(value + FViewportHeight);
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
    FDocumentStale = true;
    FPendingMarkdown.clear();
    FDirty = false;
    Relayout();
    return true;
}

TMarkdownViewerModel::TScrollAnchor TMarkdownViewerModel::TakeScrollAnchor() const {
    TScrollAnchor result;
    if (!FDisplayList)
        return result;
    const int count = FDisplayList->ItemCount();
    // Blocks are in order: the search starts with the last one that begins above the offset.
    int first = 0;
    for (int low = 0, high = FDisplayList->BlockCount(); low < high;) {
        const int middle = low + (high - low) / 2;
        const TLayoutBlockInfo block = FDisplayList->Block(middle);
        if (block.Top + block.Height <= FScrollOffset) {
            first = block.FirstItemIndex + block.ItemCount;
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // The window: the last block that starts a screen above the offset, within the provisional layout.
    for (int low = FSchedule.FirstShownBlock(), high = FDisplayList->BlockCount(); low < high;) {
        const int middle = low + (high - low) / 2;
        if (FDisplayList->Block(middle).Top <= FScrollOffset - FViewportHeight) {
            result.WindowBlock = middle;
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    result.WindowBlock = std::max(result.WindowBlock, FSchedule.FirstShownBlock());
    if (result.WindowBlock < FDisplayList->BlockCount())
        result.WindowTop = FDisplayList->Block(result.WindowBlock).Top;
    result.Height = FDisplayList->Height();
    for (int i = first; i < count; ++i) {
        IDisplayTextRunPtr run;
        if (!TMarkdownTextAnchors::TrySelectableRun(*FDisplayList, i, run) || run->Bounds().Bottom <= FScrollOffset)
            continue;
        // Runs of no source node (list markers and the like) cannot be found again: the next one can.
        if (!TryTakeTextAnchor(TMarkdownTextPosition::Create(i, 0), result.Anchor))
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
    FSchedule.LayOutThroughBlock(anchor.Anchor.Block);
    TMarkdownTextPosition position;
    if (TryPlaceTextAnchor(anchor.Anchor, position))
        ShowOffset(
            std::max(FDisplayList->Item(position.ItemIndex)->Bounds().Top + distanceScale * anchor.Distance, 0.0f));
}

void TMarkdownViewerModel::SetZoom(int value) {
    value = ClampZoom(value);
    if (value == FZoom)
        return;
    const float oldFactor = static_cast<float>(FZoom) / 100.0f;
    const TScrollAnchor anchor = TakeScrollAnchor();
    FZoom = value;
    if (FDisplayList)
        Relayout(&anchor, static_cast<float>(FZoom) / 100.0f / oldFactor);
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
    FProcessorFailed = FProcessorFailed || FProcessing;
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

bool TMarkdownViewerModel::TryGetAnchorOffset(const QString& anchor, float& offset) {
    offset = 0;
    // Anchors are the whole document's: a name may repeat further on only with a number added.
    FSchedule.TryAdoptParse(true);
    const IMarkdownDocumentPtr& document = FSchedule.Document();
    if (!document || !FDisplayList)
        return false;
    qsizetype start = 0;
    while (start < anchor.size() && anchor[start] == u'#')
        ++start;
    QString name = QUrl::fromPercentEncoding(anchor.mid(start).toUtf8());
    TNodePtr<IMarkdownHeading> heading;
    if (!TMarkdownToc::TryFindHeading(document, name, heading))
        return false;
    TMarkdownSegment range = heading->GetSegment();
    const int block = TopLevelBlockAt(*document, range.StartOffset);
    FSchedule.LayOutJumpTarget(block, FViewportHeight);
    if (block < 0 || block >= FDisplayList->BlockCount())
        return false;
    // The heading's first text is among the items of its top-level block.
    const TLayoutBlockInfo info = FDisplayList->Block(block);
    for (int i = info.FirstItemIndex; i < info.FirstItemIndex + info.ItemCount; ++i) {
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
    CompleteLayout();
    if (FSourceLinesLayoutCount != FLayoutCount) {
        FSourceLines.Build(FSchedule.Document(), FDisplayList, FText);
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
