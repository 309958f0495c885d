#include "lumora/viewer/model/viewer_model.h"

#include "lumora/core/extensions/extensions_toc.h"
#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/interaction/hit_testing.h"
#include "lumora/layout/interaction/zoom_steps.h"
#include "lumora/layout/overrides/layout_document_processors.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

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

// The top-level block whose source holds the offset: the last that starts at or before it.
int TopLevelBlockAt(const IMarkdownDocument& document, int offset) {
    int low = 0;
    int high = document.GetChildCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (document.GetChild(middle)->GetSegment().StartOffset <= offset)
            low = middle + 1;
        else
            high = middle;
    }
    return low - 1;
}

} // namespace

// A parse on a worker thread. The document is the worker's until Finished is set under the lock, the
// model's afterwards; a model that no longer wants it lets the worker free it.
struct TMarkdownViewerModel::TBackgroundParse {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    IMarkdownDocumentPtr Document;
    std::exception_ptr Error;

    bool IsFinished() {
        const std::lock_guard<std::mutex> guard(Lock);
        return Finished;
    }
    void Wait() {
        std::unique_lock<std::mutex> guard(Lock);
        Done.wait(guard, [this] { return Finished; });
    }

    static std::shared_ptr<TBackgroundParse> Start(const QString& text) {
        auto job = std::make_shared<TBackgroundParse>();
        QThreadPool::globalInstance()->start([job, text] {
            IMarkdownDocumentPtr document;
            std::exception_ptr error;
            try {
                document = TMarkdown::Parse(text, TMarkdownDialect::Gfm);
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> guard(job->Lock);
                job->Document = std::move(document);
                job->Error = error;
                job->Finished = true;
            }
            job->Done.notify_all();
        });
        return job;
    }
};

namespace {

// The beginning of a long text is parsed on its own for a first look while the whole is parsed: this much of
// it first, more while that holds fewer than two top-level blocks, up to the last amount.
constexpr qsizetype FirstLookUnits = 64 * 1024;
constexpr qsizetype LastFirstLookUnits = 4 * 1024 * 1024;

// The end of the line at or after position (after its line feed), or the text's end.
qsizetype LineEndFrom(const QString& text, qsizetype position) {
    if (position >= text.size())
        return text.size();
    const qsizetype feed = text.indexOf(u'\n', position);
    return feed < 0 ? text.size() : feed + 1;
}

// The lines from position on that look like link reference definitions, outside fenced code, each as a
// paragraph of its own so that one that is not stays alone. The definitions of a text usually stand at the
// end of its sections, after the links that use them.
QString DefinitionLines(const QString& text, qsizetype position) {
    QString lines;
    QChar fence;
    for (qsizetype start = position; start < text.size();) {
        const qsizetype end = LineEndFrom(text, start);
        qsizetype first = start;
        while (first < end && first - start < 4 && text[first] == u' ')
            ++first;
        if (first - start < 4 && first < end) {
            const QChar ch = text[first];
            if ((ch == u'`' || ch == u'~') && first + 2 < end && text[first + 1] == ch && text[first + 2] == ch) {
                if (fence.isNull())
                    fence = ch;
                else if (fence == ch)
                    fence = QChar();
            } else if (fence.isNull() && ch == u'[') {
                const QStringView line = QStringView(text).mid(first, end - first);
                if (line.indexOf(QStringLiteral("]:")) > 1) {
                    lines += line;
                    if (!lines.endsWith(u'\n'))
                        lines += u'\n';
                    lines += u'\n';
                }
            }
        }
        start = end;
    }
    return lines;
}

} // namespace

TMarkdownViewerModel::TMarkdownViewerModel(const TMarkdownTheme* theme, ITextMeasurerPtr measurer)
    : FTheme(theme), FMeasurer(std::move(measurer)) {}

TMarkdownViewerModel::~TMarkdownViewerModel() {
    // The worker parses with the process's pipelines: it ends before the program can.
    if (FBackgroundParse)
        FBackgroundParse->Wait();
}

void TMarkdownViewerModel::SetText(const QString& value) {
    FText = value;
    FDocumentStale = true;
    FPendingMarkdown.clear();
    FDirty = false;
    FToggledDisclosures.clear();
    FSelectionActive = false;
    Relayout();
}

const TMarkdownTheme* TMarkdownViewerModel::LayoutTheme() const {
    return FZoomedTheme ? FZoomedTheme.get() : FTheme;
}

void TMarkdownViewerModel::ParseText() {
    FDocumentStale = false;
    FBackgroundParse.reset();
    FSessionBlockLimit = -1;
    if (!FLayoutInSlices || FBackgroundParseLength <= 0 || FText.size() < FBackgroundParseLength) {
        FDocument = TMarkdown::Parse(FText, TMarkdownDialect::Gfm);
        return;
    }
    FBackgroundParse = TBackgroundParse::Start(FText);
    FDocument = nullptr;
    FSessionBlockLimit = 0;
    // The first look: whole top-level blocks from the start (a block still open where the piece ends may grow
    // or change its kind further on), followed by the definitions further on.
    for (qsizetype units = FirstLookUnits; units <= LastFirstLookUnits; units *= 4) {
        const qsizetype end = LineEndFrom(FText, units);
        if (end >= FText.size())
            return;
        const IMarkdownDocumentPtr piece = TMarkdown::Parse(FText.left(end), TMarkdownDialect::Gfm);
        const int count = piece->GetChildCount();
        if (count < 2)
            continue;
        const int blocksEnd = piece->GetChild(count - 1)->GetSegment().StartOffset;
        IMarkdownDocumentPtr document = TMarkdown::Parse(
            FText.left(blocksEnd - 1) + u'\n' + DefinitionLines(FText, blocksEnd - 1), TMarkdownDialect::Gfm);
        int shown = 0;
        while (shown < document->GetChildCount() && document->GetChild(shown)->GetSegment().StartOffset < blocksEnd)
            ++shown;
        // A table of contents lists the headings of the whole text.
        for (int i = 0; i < shown; ++i) {
            IMarkdownNodePtr toc;
            if (TryGetTocList(document->GetChild(i), toc))
                return;
        }
        FDocument = document;
        FSessionBlockLimit = shown;
        return;
    }
}

bool TMarkdownViewerModel::TryAdoptParse(bool wait) {
    if (!FBackgroundParse)
        return true;
    if (!wait && !FBackgroundParse->IsFinished())
        return false;
    const std::shared_ptr<TBackgroundParse> job = std::move(FBackgroundParse);
    job->Wait();
    if (job->Error)
        std::rethrow_exception(job->Error);
    IMarkdownDocumentPtr document = std::move(job->Document);
    TLayoutDocumentProcessorRegistry::Process(document, this);
    // The first look showed the same blocks at the same places: offset, selection and highlights carry over.
    const TSelectionAnchors selection = TakeSelectionAnchors();
    FDocument = document;
    FSessionBlockLimit = -1;
    StartSession();
    LayOutTo(FScrollOffset + FViewportHeight);
    if (selection.Taken) {
        LayOutThroughSelection(selection);
        RestoreSelection(selection);
    }
    FSourceLinesLayoutCount = -1;
    return true;
}

void TMarkdownViewerModel::StartSession() {
    FSession.reset();
    FPublishedItems = 0;
    FShownImages.clear();
    FHighlightRects.clear();
    if (FDocument) {
        FSession = std::make_unique<TMarkdownLayoutSession>(FDocument, FViewportWidth, LayoutTheme(), FMeasurer, this,
                                                            this, this);
        if (FSessionBlockLimit < 0)
            FSessionBlockLimit = FSession->BlockCount();
    }
    PublishLayout();
}

void TMarkdownViewerModel::PublishLayout() {
    IMarkdownDisplayListPtr next;
    if (!FSession) {
        // Nothing to show yet: the parse of the worker thread is not there and its beginning gave no first look.
        next = std::make_shared<TMarkdownDisplayList>(std::vector<IDisplayItemPtr>(), std::vector<TLayoutBlockInfo>(),
                                                      FViewportWidth, 0, 2 * LayoutTheme()->ContentPadding(),
                                                      std::vector<int>());
    } else if (FSession->IsComplete() && !FBackgroundParse) {
        next = FSession->Finish();
        FSession.reset();
        FSourceLinesLayoutCount = -1;
    } else {
        next = FSession->LaidOut();
    }
    // The list before goes at the end, elsewhere when it is the last holder of a long one.
    IMarkdownDisplayListPtr previous = std::exchange(FDisplayList, std::move(next));
    const int from = std::min(FPublishedItems, FDisplayList->ItemCount());
    FPublishedItems = FDisplayList->ItemCount();
    RegisterImageSlots(from);
    AppendHighlights(from);
    Release(std::move(previous));
}

void TMarkdownViewerModel::Relayout() {
    if (FViewportWidth <= 0)
        return;
    const TSelectionAnchors selection = TakeSelectionAnchors();
    // The session points at the zoomed theme: it goes first.
    FSession.reset();
    if (FDocumentStale)
        ParseText();
    // What the next layout of the same text will take: it does not parse again.
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Every layout runs the processors, also over a document kept from the last one: a processor registered
    // since takes part, and a failing one is reported each time.
    if (FDocument)
        TLayoutDocumentProcessorRegistry::Process(FDocument, this);
    FZoomedTheme.reset();
    if (FZoom != DefaultZoomPercent && FTheme)
        FZoomedTheme = std::make_unique<TMarkdownTheme>(FTheme->Scaled(static_cast<float>(FZoom) / 100.0f));
    StartSession();
    if (!FLayoutInSlices) {
        CompleteLayout();
    } else {
        LayOutTo(FScrollOffset + FViewportHeight);
        // A short document is done with it; the first look waits for the whole parse.
        if (!FBackgroundParse)
            LayOutFor(FImmediateLayoutMilliseconds);
    }
    LayOutThroughSelection(selection);
    FLastLayoutMilliseconds = stopwatch.elapsed();
    ++FLayoutCount;
    RestoreSelection(selection);
}

void TMarkdownViewerModel::LayOutWhile(const std::function<bool()>& wanted) {
    for (;;) {
        bool grew = false;
        while (FSession && FSession->LaidOutBlockCount() < FSessionBlockLimit && wanted())
            grew = FSession->LayoutNextBlock() || grew;
        if (grew || (FSession && FSession->IsComplete()))
            PublishLayout();
        if (!FBackgroundParse || (FSession && !wanted()))
            return;
        // The first look ends above: the rest needs the whole parse.
        TryAdoptParse(true);
    }
}

void TMarkdownViewerModel::LayOutTo(float bottom) {
    LayOutWhile([&] { return FSession->Bottom() < bottom; });
}

void TMarkdownViewerModel::LayOutThroughBlock(int block) {
    LayOutWhile([&] { return FSession->LaidOutBlockCount() <= block; });
}

void TMarkdownViewerModel::LayOutThroughSelection(const TSelectionAnchors& selection) {
    int last = -1;
    for (const TTextAnchor& anchor : selection.Anchors)
        last = std::max(last, anchor.Block);
    if (last >= 0)
        LayOutThroughBlock(last);
}

void TMarkdownViewerModel::LayOutFor(int64_t milliseconds) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    LayOutWhile([&] { return stopwatch.elapsed() < milliseconds; });
}

bool TMarkdownViewerModel::ContinueLayout(int64_t budgetMilliseconds) {
    // The first look is not laid out further: what it shows is laid out again from the whole parse.
    if (!TryAdoptParse(false))
        return true;
    LayOutFor(budgetMilliseconds);
    return !IsLayoutComplete();
}

void TMarkdownViewerModel::CompleteLayout() {
    TryAdoptParse(true);
    if (FSession) {
        while (FSession->LayoutNextBlock()) {
        }
        PublishLayout();
    }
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
    // What is not laid out yet lies below.
    if (!IsLayoutComplete())
        return false;
    return FScrollOffset + FViewportHeight >= FDisplayList->Height() - 0.5f;
}

void TMarkdownViewerModel::SetScrollOffset(float value) {
    value = std::max(value, 0.0f);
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

// The first run reaching below the scroll offset that an anchor can name, and the offset's distance from its top.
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
    LayOutThroughBlock(anchor.Anchor.Block);
    TMarkdownTextPosition position;
    if (TryPlaceTextAnchor(anchor.Anchor, position))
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
        result.push_back(TMarkdownCodeBlockRegion::Create(item->Bounds(), text));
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
    TryAdoptParse(true);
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
    LayOutThroughBlock(TopLevelBlockAt(*FDocument, range.StartOffset));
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
    CompleteLayout();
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
