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
#include <cstring>
#include <limits>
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

// This much source past what is laid out is laid out at once where something needs it (a jump's target, a
// selection kept across a layout): a few milliseconds. What lies further is estimated or comes in slices.
constexpr int NearLayoutUnits = 64 * 1024;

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

// The value at x on the straight lines between points that rise in both coordinates, the first or the last
// value outside them.
double AlongLines(const std::vector<std::pair<double, double>>& points, double x) {
    const auto next = std::upper_bound(points.begin(), points.end(), x,
                                       [](double value, const auto& point) { return value < point.first; });
    if (next == points.begin())
        return next->second;
    if (next == points.end())
        return points.back().second;
    const auto& [x0, y0] = *(next - 1);
    return y0 + (next->second - y0) * (x - x0) / (next->first - x0);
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

// Labels as definitions and references are matched: case folded, runs of blanks as one.
QString LabelKey(QStringView label) {
    return label.toString().simplified().toCaseFolded();
}

// What stands between brackets in the text: the labels its references may use.
QSet<QString> BracketedLabels(QStringView text) {
    // CommonMark's longest label.
    constexpr qsizetype LongestLabel = 999;
    QSet<QString> labels;
    for (qsizetype open = text.indexOf(u'['); open >= 0; open = text.indexOf(u'[', open + 1)) {
        const qsizetype close = text.indexOf(u']', open + 1);
        if (close < 0)
            break;
        if (close - open - 1 <= LongestLabel)
            labels.insert(LabelKey(text.mid(open + 1, close - open - 1)));
    }
    return labels;
}

// The position after the next line feed from position on, or the text's end; a byte search, as fast as the
// memory is read: the lines of a long text are many.
qsizetype NextLineStart(const QString& text, qsizetype position) {
    const char* bytes = reinterpret_cast<const char*>(text.constData());
    const size_t size = static_cast<size_t>(text.size()) * sizeof(QChar);
    for (size_t at = static_cast<size_t>(position) * sizeof(QChar); at < size;) {
        const void* found = std::memchr(bytes + at, '\n', size - at);
        if (!found)
            break;
        const size_t byte = static_cast<size_t>(static_cast<const char*>(found) - bytes);
        // Either byte of a character can be 0x0A: only the line feed itself counts.
        const qsizetype index = static_cast<qsizetype>(byte / sizeof(QChar));
        if (text[index] == u'\n')
            return index + 1;
        at = byte + 1;
    }
    return text.size();
}

// The lines from position on that look like definitions of the labels, outside fenced code, the first of each
// label (the one that counts), each as a paragraph of its own so that one that is not stays alone. The
// definitions of a text usually stand at the end of its sections, after the links that use them.
QString DefinitionLines(const QString& text, qsizetype position, const QSet<QString>& labels) {
    QString lines;
    QSet<QString> defined;
    QChar fence;
    for (qsizetype start = position; start < text.size();) {
        const qsizetype end = NextLineStart(text, start);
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
                const qsizetype close = line.indexOf(QStringLiteral("]:"));
                const QString key = close > 1 ? LabelKey(line.mid(1, close - 1)) : QString();
                if (!key.isEmpty() && labels.contains(key) && !defined.contains(key)) {
                    defined.insert(key);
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
    ForgetHeldSelection();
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
        SetDocument(TMarkdown::Parse(FText, TMarkdownDialect::Gfm));
        return;
    }
    FBackgroundParse = TBackgroundParse::Start(FText);
    SetDocument(nullptr);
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
        const QString shownText = FText.left(blocksEnd - 1);
        IMarkdownDocumentPtr document =
            TMarkdown::Parse(shownText + u'\n' + DefinitionLines(FText, blocksEnd - 1, BracketedLabels(shownText)),
                             TMarkdownDialect::Gfm);
        int shown = 0;
        while (shown < document->GetChildCount() && document->GetChild(shown)->GetSegment().StartOffset < blocksEnd)
            ++shown;
        // A table of contents lists the headings of the whole text.
        for (int i = 0; i < shown; ++i) {
            IMarkdownNodePtr toc;
            if (TryGetTocList(document->GetChild(i), toc))
                return;
        }
        SetDocument(document);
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
    // The first look showed the same blocks at the same places: offset, selection and highlights carry over.
    HoldSelection();
    SetDocument(std::move(job->Document));
    ProcessDocument();
    FSessionBlockLimit = -1;
    StartSession();
    LayOutTo(FScrollOffset + FViewportHeight);
    LayOutNearSelection();
    FSourceLinesLayoutCount = -1;
    return true;
}

void TMarkdownViewerModel::SetDocument(IMarkdownDocumentPtr document) {
    FDocument = std::move(document);
    ++FDocumentSerial;
}

void TMarkdownViewerModel::ProcessDocument() {
    // The processors attach their models to a document once: again for a processor registered or removed since,
    // and after a failure, which is reported at each layout.
    const uint64_t generation = TLayoutDocumentProcessorRegistry::Generation();
    if (!FDocument || (FProcessedSerial == FDocumentSerial && FProcessedGeneration == generation && !FProcessorFailed))
        return;
    FProcessorFailed = false;
    FProcessing = true;
    TLayoutDocumentProcessorRegistry::Process(FDocument, this);
    FProcessing = false;
    FProcessedSerial = FDocumentSerial;
    FProcessedGeneration = generation;
}

void TMarkdownViewerModel::StartSession() {
    FAhead.reset();
    FSession.reset();
    FPublishedItems = 0;
    FShownImages.clear();
    FHighlightRects.clear();
    if (FDocument) {
        // A long document is not looked through for its closed sections again at each zoom step.
        const bool hiddenKnown = FHiddenBlocksSerial == FDocumentSerial && FHiddenBlocksToggles == FToggledDisclosures;
        FSession = std::make_unique<TMarkdownLayoutSession>(FDocument, FViewportWidth, LayoutTheme(), FMeasurer, this,
                                                            this, this, hiddenKnown ? &FHiddenBlocks : nullptr);
        if (!hiddenKnown) {
            FHiddenBlocks = FSession->HiddenBlocks();
            FHiddenBlocksSerial = FDocumentSerial;
            FHiddenBlocksToggles = FToggledDisclosures;
        }
        if (FSessionBlockLimit < 0)
            FSessionBlockLimit = FSession->BlockCount();
    }
    PublishLayout();
}

void TMarkdownViewerModel::PublishLayout() {
    IMarkdownDisplayListPtr next;
    if (FAhead) {
        next = FAhead->LaidOut(FAhead->IsComplete() ? 0.0f : FAheadHeight);
    } else if (!FSession) {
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
    if (!keep && FAhead && !FDocumentStale) {
        shown = TakeScrollAnchor();
        keep = &shown;
    }
    HoldSelection();
    TScrollAnchor place = keep ? *keep : TScrollAnchor();
    // A provisional layout takes in the selection kept a little above it.
    for (const TTextAnchor& anchor : FHeldSelection.Anchors) {
        if (place.Anchored && anchor.Block < place.WindowBlock && anchor.Block >= (FAhead ? FAheadFirst : 0) &&
            BlockSourceStart(place.WindowBlock) - BlockSourceStart(anchor.Block) <= NearLayoutUnits) {
            place.WindowBlock = anchor.Block;
            place.WindowTop = FDisplayList->Block(anchor.Block).Top;
        }
    }
    // The session points at the zoomed theme: it goes first.
    FAhead.reset();
    FSession.reset();
    if (FDocumentStale)
        ParseText();
    // What the next layout of the same text will take: it does not parse again.
    QElapsedTimer stopwatch;
    stopwatch.start();
    ProcessDocument();
    FZoomedTheme.reset();
    if (FZoom != DefaultZoomPercent && FTheme)
        FZoomedTheme = std::make_unique<TMarkdownTheme>(FTheme->Scaled(static_cast<float>(FZoom) / 100.0f));
    StartSession();
    if (!FLayoutInSlices) {
        CompleteLayout();
    } else if (place.Anchored && !FBackgroundParse) {
        LayOutReadingPlace(place, distanceScale);
    } else {
        // What the view shows, as far as the first look does while the whole text is parsed.
        const float bottom = FScrollOffset + FViewportHeight;
        LayOutWhile([&] { return ShownSession()->Bottom() < bottom; }, false);
        // A short document is done with it; the first look waits for the whole parse.
        if (!FBackgroundParse)
            LayOutFor(FImmediateLayoutMilliseconds);
    }
    ++FLayoutCount;
    if (keep)
        RestoreScrollAnchor(*keep, distanceScale);
    LayOutNearSelection();
    FLastLayoutMilliseconds = stopwatch.elapsed();
}

void TMarkdownViewerModel::LayOutReadingPlace(const TScrollAnchor& anchor, float distanceScale) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    LayOutWhile([&] {
        return FSession->LaidOutBlockCount() <= anchor.Anchor.Block &&
               stopwatch.elapsed() < FImmediateLayoutMilliseconds;
    });
    if (!FSession || FSession->LaidOutBlockCount() > anchor.Anchor.Block) {
        // A short document is done with it.
        LayOutFor(FImmediateLayoutMilliseconds);
        return;
    }
    ShowProvisionally(std::min(anchor.WindowBlock, anchor.Anchor.Block), anchor.WindowTop * distanceScale,
                      anchor.Height * distanceScale);
}

void TMarkdownViewerModel::ShowProvisionally(int first, float top, float height) {
    HoldSelection();
    FAhead = std::make_unique<TMarkdownLayoutSession>(FDocument, FViewportWidth, LayoutTheme(), FMeasurer, this, this,
                                                      this, &FHiddenBlocks);
    FAheadFirst = first;
    FAheadTop = top;
    FAhead->SkipTo(first, top);
    FAheadHeight = height;
    FPublishedItems = 0;
    FShownImages.clear();
    FHighlightRects.clear();
    PublishLayout();
}

float TMarkdownViewerModel::ProvisionalTop() const {
    return FDisplayList->BlockCount() > FAheadFirst ? FDisplayList->Block(FAheadFirst).Top : FAheadTop;
}

void TMarkdownViewerModel::EndProvisionalLayout(bool keepView) {
    const TScrollAnchor view = keepView ? TakeScrollAnchor() : TScrollAnchor();
    HoldSelection();
    FAhead.reset();
    FPublishedItems = 0;
    FShownImages.clear();
    FHighlightRects.clear();
    PublishLayout();
    if (view.Anchored)
        RestoreScrollAnchor(view, 1.0f);
    else if (keepView)
        ShowOffset(FScrollOffset);
    else
        FScrollOffset = std::min(FScrollOffset, std::max(FDisplayList->Height() - FViewportHeight, 0.0f));
    LayOutNearSelection();
}

void TMarkdownViewerModel::LayOutWhile(const std::function<bool()>& wanted, bool waitForParse) {
    for (;;) {
        TMarkdownLayoutSession* session = ShownSession();
        const int limit = FAhead ? FAhead->BlockCount() : FSessionBlockLimit;
        bool grew = false;
        while (session && session->LaidOutBlockCount() < limit && wanted())
            grew = session->LayoutNextBlock() || grew;
        if (grew || (!FAhead && FSession && FSession->IsComplete()))
            PublishLayout();
        if (!FBackgroundParse || !waitForParse || (session && !wanted()))
            return;
        // The first look ends above: the rest needs the whole parse.
        TryAdoptParse(true);
    }
}

void TMarkdownViewerModel::LayOutTo(float bottom) {
    LayOutWhile([&] { return ShownSession()->Bottom() < bottom; });
}

void TMarkdownViewerModel::LayOutThroughBlock(int block) {
    // Above the provisional layout the layout from the start is the one to go on with.
    if (FAhead && block < FAheadFirst)
        EndProvisionalLayout(false);
    LayOutWhile([&] { return ShownSession()->LaidOutBlockCount() <= block; });
}

void TMarkdownViewerModel::LayOutFor(int64_t milliseconds) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    // At least one block.
    bool first = true;
    const auto wanted = [&] { return std::exchange(first, false) || stopwatch.elapsed() < milliseconds; };
    if (!FAhead) {
        LayOutWhile(wanted);
        return;
    }
    // Behind the provisional layout, unseen until it has got as far.
    while (wanted() && FSession->LayoutNextBlock()) {
    }
    if (FSession->LaidOutBlockCount() >= FAhead->LaidOutBlockCount())
        EndProvisionalLayout(true);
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
        if (FAhead)
            EndProvisionalLayout(true);
        else
            PublishLayout();
    }
}

void TMarkdownViewerModel::LayOutNearSelection() {
    if (!FHeldSelection.Taken || !ShownSession())
        return;
    int first = std::numeric_limits<int>::max();
    int last = -1;
    for (const TTextAnchor& anchor : FHeldSelection.Anchors) {
        first = std::min(first, anchor.Block);
        last = std::max(last, anchor.Block);
    }
    // Above a provisional layout it comes with the layout from the start.
    if (FAhead && first < FAheadFirst)
        return;
    const int laidOut = ShownSession()->LaidOutBlockCount();
    if (last >= laidOut && BlockSourceStart(last) - BlockSourceStart(laidOut) <= NearLayoutUnits)
        LayOutThroughBlock(last);
}

void TMarkdownViewerModel::LayOutJumpTarget(int block, float pixelsAbove) {
    if (!FSession || block < 0) {
        LayOutThroughBlock(block);
        return;
    }
    // In the provisional layout's part of the document, that layout goes on; above it, the one from the start.
    const bool ahead = FAhead && block >= FAheadFirst;
    const auto reached = [&] {
        return !FSession || (ahead ? FAhead->LaidOutBlockCount() : FSession->LaidOutBlockCount()) > block;
    };
    const int laidOut = ahead ? FAhead->LaidOutBlockCount() : FSession->LaidOutBlockCount();
    if (reached() || BlockSourceStart(block) - BlockSourceStart(laidOut) <= NearLayoutUnits) {
        LayOutThroughBlock(block);
        return;
    }
    QElapsedTimer stopwatch;
    stopwatch.start();
    const auto soon = [&] { return !reached() && stopwatch.elapsed() < FImmediateLayoutMilliseconds; };
    if (!FAhead || ahead) {
        LayOutWhile(soon);
    } else {
        while (soon() && FSession->LayoutNextBlock()) {
        }
        if (reached())
            EndProvisionalLayout(false);
    }
    if (reached())
        return;
    const int first = WindowBlockAbove(block, pixelsAbove);
    ShowProvisionally(first, EstimatedTop(first), EstimatedHeight());
    LayOutThroughBlock(block);
}

void TMarkdownViewerModel::ScrollToEnd() {
    // The end is the whole parse's.
    TryAdoptParse(true);
    if (FSession && !(FAhead && FAhead->IsComplete())) {
        LayOutJumpTarget(FSession->BlockCount() - 1, 2 * FViewportHeight);
        // A provisional layout of the end begins a screen above the view there, or where the layout from the
        // start has got to.
        for (float pixels = 4 * FViewportHeight; FAhead; pixels *= 2) {
            LayOutWhile([&] { return !FAhead->IsComplete(); });
            if (ProvisionalTop() <= FDisplayList->Height() - 2 * FViewportHeight ||
                FAheadFirst <= FSession->LaidOutBlockCount())
                break;
            if (const int first = WindowBlockAbove(FAheadFirst, pixels); first < FAheadFirst)
                ShowProvisionally(first, EstimatedTop(first), EstimatedHeight());
        }
    }
    if (FDisplayList)
        ShowOffset(FDisplayList->Height());
}

float TMarkdownViewerModel::MoveProvisionalView(float value) {
    const float top = ProvisionalTop();
    const float distance = value - FScrollOffset;
    // Down: the provisional layout goes on as far as that is near.
    if (value >= top &&
        (FAhead->IsComplete() || value + FViewportHeight <= FAhead->Bottom() ||
         BlockSourceStart(EstimatedBlockAt(value + FViewportHeight)) - BlockSourceStart(FAhead->LaidOutBlockCount()) <=
             NearLayoutUnits))
        return value;
    if (value < top && BlockSourceStart(FAheadFirst) - BlockSourceStart(EstimatedBlockAt(value)) <= NearLayoutUnits) {
        // Up from the text on show: laid out from far enough above it, provisionally while the layout from the
        // start is further away.
        const TScrollAnchor view = TakeScrollAnchor();
        float pixels = FViewportHeight - distance;
        for (int attempt = 0; attempt < 4 && view.Anchored; ++attempt, pixels *= 2) {
            const int first = WindowBlockAbove(view.Anchor.Block, pixels);
            if (first <= FSession->LaidOutBlockCount())
                break;
            const float height = std::max(FDisplayList->Height(), EstimatedHeight());
            ShowProvisionally(first, EstimatedTop(first), height);
            RestoreScrollAnchor(view, 1.0f);
            if (FScrollOffset + distance >= ProvisionalTop())
                return FScrollOffset + distance;
        }
        EndProvisionalLayout(true);
        return FScrollOffset + distance;
    }
    // A place of the estimated height: exact where the layout from the start has it.
    if (value + FViewportHeight <= FSession->Bottom()) {
        EndProvisionalLayout(false);
        return value;
    }
    const int block = EstimatedBlockAt(value);
    const int first = WindowBlockAbove(block, FViewportHeight);
    ShowProvisionally(first, EstimatedTop(first), std::max(FDisplayList->Height(), EstimatedHeight()));
    return value;
}

int TMarkdownViewerModel::BlockSourceStart(int block) const {
    if (!FDocument || block >= FDocument->GetChildCount())
        return int(FText.size()) + 1;
    return FDocument->GetChild(std::max(block, 0))->GetSegment().StartOffset;
}

std::vector<std::pair<double, double>> TMarkdownViewerModel::KnownPlaces() const {
    // The places the layouts on hand have got to, as source offsets and heights without the padding above.
    const double padding = LayoutTheme()->ContentPadding();
    std::vector<std::pair<double, double>> places{{BlockSourceStart(0), 0}};
    if (FSession && FSession->LaidOutBlockCount() > 0)
        places.emplace_back(BlockSourceStart(FSession->LaidOutBlockCount()), FSession->Bottom() - padding);
    if (FAhead) {
        places.emplace_back(BlockSourceStart(FAheadFirst), FAheadTop - padding);
        if (FAhead->LaidOutBlockCount() > FAheadFirst)
            places.emplace_back(BlockSourceStart(FAhead->LaidOutBlockCount()), FAhead->Bottom() - padding);
    }
    std::sort(places.begin(), places.end());
    for (size_t i = 1; i < places.size(); ++i)
        places[i].second = std::max(places[i].second, places[i - 1].second);
    const double end = BlockSourceStart(std::numeric_limits<int>::max());
    if (places.back().first < end) {
        double height = FAhead ? FAheadHeight - 2 * padding : 0;
        if (!FAhead) {
            // On at the rate of what is laid out; a line of text for every line of its width before anything is.
            const auto& [units, bottom] = places.back();
            const double rate = units > places.front().first && bottom > 0
                                    ? bottom / (units - places.front().first)
                                    : LayoutTheme()->BaseFont().Size * 2.0 / std::max(FViewportWidth, 1.0f);
            height = bottom + rate * (end - units);
        }
        places.emplace_back(end, std::max(height, places.back().second));
    }
    return places;
}

float TMarkdownViewerModel::EstimatedTop(int block) const {
    return float(AlongLines(KnownPlaces(), BlockSourceStart(block))) + LayoutTheme()->ContentPadding();
}

int TMarkdownViewerModel::EstimatedBlockAt(float offset) const {
    std::vector<std::pair<double, double>> heights;
    for (const auto& [units, height] : KnownPlaces())
        heights.emplace_back(height, units);
    const double units = AlongLines(heights, offset - LayoutTheme()->ContentPadding());
    return std::clamp(TopLevelBlockAt(*FDocument, int(units)), 0, std::max(FDocument->GetChildCount() - 1, 0));
}

float TMarkdownViewerModel::EstimatedHeight() const {
    return float(KnownPlaces().back().second) + 2 * LayoutTheme()->ContentPadding();
}

int TMarkdownViewerModel::WindowBlockAbove(int block, float pixels) const {
    const int above = EstimatedBlockAt(EstimatedTop(block) - pixels);
    return std::clamp(above, std::min(FSession->LaidOutBlockCount(), block), block);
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
    if (FAhead)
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
    for (int low = FAhead ? FAheadFirst : 0, high = FDisplayList->BlockCount(); low < high;) {
        const int middle = low + (high - low) / 2;
        if (FDisplayList->Block(middle).Top <= FScrollOffset - FViewportHeight) {
            result.WindowBlock = middle;
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (FAhead)
        result.WindowBlock = std::max(result.WindowBlock, FAheadFirst);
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
    LayOutThroughBlock(anchor.Anchor.Block);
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
    const int block = TopLevelBlockAt(*FDocument, range.StartOffset);
    LayOutJumpTarget(block, FViewportHeight);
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
