#include "lumora/viewer/model/layout_schedule.h"

#include "lumora/core/extensions/extensions_toc.h"
#include "lumora/core/facade/markdown.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>

namespace Lumora {

namespace {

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

// A parse on a worker thread. The document is the worker's until Finished is set under the lock, the
// schedule's afterwards; a schedule that no longer wants it lets the worker free it.
struct TMarkdownLayoutSchedule::TBackgroundParse {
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

TMarkdownLayoutSchedule::TMarkdownLayoutSchedule(IMarkdownLayoutScheduleHost& host) : FHost(host) {}

TMarkdownLayoutSchedule::~TMarkdownLayoutSchedule() {
    if (FBackgroundParse)
        FBackgroundParse->Wait();
}

void TMarkdownLayoutSchedule::Parse(const QString& text) {
    FBackgroundParse.reset();
    FTextLength = text.size();
    FSessionBlockLimit = -1;
    if (!FInSlices || FBackgroundParseLength <= 0 || text.size() < FBackgroundParseLength) {
        SetDocument(TMarkdown::Parse(text, TMarkdownDialect::Gfm));
        return;
    }
    FBackgroundParse = TBackgroundParse::Start(text);
    SetDocument(nullptr);
    FSessionBlockLimit = 0;
    // The first look: whole top-level blocks from the start (a block still open where the piece ends may grow
    // or change its kind further on), followed by the definitions further on.
    for (qsizetype units = FirstLookUnits; units <= LastFirstLookUnits; units *= 4) {
        const qsizetype end = LineEndFrom(text, units);
        if (end >= text.size())
            return;
        const IMarkdownDocumentPtr piece = TMarkdown::Parse(text.left(end), TMarkdownDialect::Gfm);
        const int count = piece->GetChildCount();
        if (count < 2)
            continue;
        const int blocksEnd = piece->GetChild(count - 1)->GetSegment().StartOffset;
        const QString shownText = text.left(blocksEnd - 1);
        IMarkdownDocumentPtr document =
            TMarkdown::Parse(shownText + u'\n' + DefinitionLines(text, blocksEnd - 1, BracketedLabels(shownText)),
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

void TMarkdownLayoutSchedule::SetDocument(IMarkdownDocumentPtr document) {
    FDocument = std::move(document);
    ++FDocumentSerial;
}

bool TMarkdownLayoutSchedule::TryAdoptParse(bool wait) {
    if (!FBackgroundParse)
        return true;
    if (!wait && !FBackgroundParse->IsFinished())
        return false;
    const std::shared_ptr<TBackgroundParse> job = std::move(FBackgroundParse);
    job->Wait();
    if (job->Error)
        std::rethrow_exception(job->Error);
    // The first look showed the same blocks at the same places: offset, selection and highlights carry over.
    FHost.LayoutReplacing(TMarkdownLayoutChange::WholeParse);
    SetDocument(std::move(job->Document));
    FHost.DocumentAdopted();
    FSessionBlockLimit = -1;
    Start();
    FHost.LayoutReplaced(TMarkdownLayoutChange::WholeParse);
    return true;
}

void TMarkdownLayoutSchedule::Stop() {
    FAhead.reset();
    FSession.reset();
    FTheme = nullptr;
}

std::unique_ptr<TMarkdownLayoutSession> TMarkdownLayoutSchedule::NewSession(const TMarkdownLayoutInputs& inputs) const {
    return std::make_unique<TMarkdownLayoutSession>(FDocument, inputs.Width, inputs.Theme, inputs.Measurer,
                                                    inputs.ImageSizes, inputs.Errors, inputs.Disclosures,
                                                    &FHiddenBlocks);
}

void TMarkdownLayoutSchedule::Start() {
    Stop();
    const TMarkdownLayoutInputs inputs = FHost.LayoutInputs();
    FWidth = inputs.Width;
    FTheme = inputs.Theme;
    if (FDocument) {
        // A long document is not looked through for its closed sections again at each zoom step.
        const bool hiddenKnown = FHiddenBlocksSerial == FDocumentSerial && FHiddenBlocksToggles == inputs.Toggles;
        FSession = std::make_unique<TMarkdownLayoutSession>(FDocument, inputs.Width, inputs.Theme, inputs.Measurer,
                                                            inputs.ImageSizes, inputs.Errors, inputs.Disclosures,
                                                            hiddenKnown ? &FHiddenBlocks : nullptr);
        if (!hiddenKnown) {
            FHiddenBlocks = FSession->HiddenBlocks();
            FHiddenBlocksSerial = FDocumentSerial;
            FHiddenBlocksToggles = inputs.Toggles;
        }
        if (FSessionBlockLimit < 0)
            FSessionBlockLimit = FSession->BlockCount();
    }
    Publish(true);
}

void TMarkdownLayoutSchedule::Publish(bool fresh) {
    IMarkdownDisplayListPtr next;
    if (FAhead) {
        next = FAhead->LaidOut(FAhead->IsComplete() ? 0.0f : FAheadHeight);
    } else if (!FSession) {
        // Nothing to show yet: the parse of the worker thread is not there and its beginning gave no first look.
        next = std::make_shared<TMarkdownDisplayList>(std::vector<IDisplayItemPtr>(), std::vector<TLayoutBlockInfo>(),
                                                      FWidth, 0, 2 * Padding(), std::vector<int>());
    } else if (FSession->IsComplete() && !FBackgroundParse) {
        next = FSession->Finish();
        FSession.reset();
    } else {
        next = FSession->LaidOut();
    }
    FShown = next;
    FHost.ShowLayout(std::move(next), fresh);
}

float TMarkdownLayoutSchedule::Padding() const {
    return FTheme ? FTheme->ContentPadding() : 0.0f;
}

void TMarkdownLayoutSchedule::LayOutReadingPlace(int block, int windowBlock, float windowTop, float height) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    LayOutWhile([&] { return FSession->LaidOutBlockCount() <= block && stopwatch.elapsed() < FImmediateMilliseconds; });
    if (!FSession || FSession->LaidOutBlockCount() > block) {
        // A short document is done with it.
        LayOutFor(FImmediateMilliseconds);
        return;
    }
    ShowProvisionally(std::min(windowBlock, block), windowTop, height);
}

void TMarkdownLayoutSchedule::ShowProvisionally(int first, float top, float height) {
    FHost.LayoutReplacing(TMarkdownLayoutChange::Provisional);
    FAhead = NewSession(FHost.LayoutInputs());
    FAheadFirst = first;
    FAheadTop = top;
    FAhead->SkipTo(first, top);
    FAheadHeight = height;
    Publish(true);
    FHost.LayoutReplaced(TMarkdownLayoutChange::Provisional);
}

float TMarkdownLayoutSchedule::ProvisionalTop() const {
    return FShown && FShown->BlockCount() > FAheadFirst ? FShown->Block(FAheadFirst).Top : FAheadTop;
}

void TMarkdownLayoutSchedule::EndProvisional(bool keepView) {
    const TMarkdownLayoutChange change =
        keepView ? TMarkdownLayoutChange::FromStartKeepingView : TMarkdownLayoutChange::FromStart;
    FHost.LayoutReplacing(change);
    FAhead.reset();
    Publish(true);
    FHost.LayoutReplaced(change);
}

void TMarkdownLayoutSchedule::LayOutWhile(const std::function<bool()>& wanted, bool waitForParse) {
    for (;;) {
        TMarkdownLayoutSession* session = ShownSession();
        const int limit = FAhead ? FAhead->BlockCount() : FSessionBlockLimit;
        bool grew = false;
        while (session && session->LaidOutBlockCount() < limit && wanted())
            grew = session->LayoutNextBlock() || grew;
        if (grew || (!FAhead && FSession && FSession->IsComplete()))
            Publish(false);
        if (!FBackgroundParse || !waitForParse || (session && !wanted()))
            return;
        // The first look ends above: the rest needs the whole parse.
        TryAdoptParse(true);
    }
}

void TMarkdownLayoutSchedule::LayOutTo(float bottom, bool waitForParse) {
    LayOutWhile([&] { return ShownSession()->Bottom() < bottom; }, waitForParse);
}

void TMarkdownLayoutSchedule::LayOutThroughBlock(int block) {
    // Above the provisional layout the layout from the start is the one to go on with.
    if (FAhead && block < FAheadFirst)
        EndProvisional(false);
    LayOutWhile([&] { return ShownSession()->LaidOutBlockCount() <= block; });
}

void TMarkdownLayoutSchedule::LayOutFor(int64_t milliseconds) {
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
        EndProvisional(true);
}

bool TMarkdownLayoutSchedule::Continue(int64_t budgetMilliseconds) {
    // The first look is not laid out further: what it shows is laid out again from the whole parse.
    if (!TryAdoptParse(false))
        return true;
    LayOutFor(budgetMilliseconds);
    return !IsComplete();
}

void TMarkdownLayoutSchedule::Complete() {
    TryAdoptParse(true);
    if (FSession) {
        while (FSession->LayoutNextBlock()) {
        }
        if (FAhead)
            EndProvisional(true);
        else
            Publish(false);
    }
}

void TMarkdownLayoutSchedule::LayOutNear(int first, int last) {
    if (!ShownSession())
        return;
    // Above a provisional layout it comes with the layout from the start.
    if (FAhead && first < FAheadFirst)
        return;
    const int laidOut = ShownSession()->LaidOutBlockCount();
    if (last >= laidOut && IsNear(laidOut, last))
        LayOutThroughBlock(last);
}

void TMarkdownLayoutSchedule::LayOutJumpTarget(int block, float pixelsAbove) {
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
    if (reached() || IsNear(laidOut, block)) {
        LayOutThroughBlock(block);
        return;
    }
    QElapsedTimer stopwatch;
    stopwatch.start();
    const auto soon = [&] { return !reached() && stopwatch.elapsed() < FImmediateMilliseconds; };
    if (!FAhead || ahead) {
        LayOutWhile(soon);
    } else {
        while (soon() && FSession->LayoutNextBlock()) {
        }
        if (reached())
            EndProvisional(false);
    }
    if (reached())
        return;
    const int first = WindowBlockAbove(block, pixelsAbove);
    ShowProvisionally(first, EstimatedTop(first), EstimatedHeight());
    LayOutThroughBlock(block);
}

void TMarkdownLayoutSchedule::LayOutEnd(float viewportHeight) {
    // The end is the whole parse's.
    TryAdoptParse(true);
    if (!FSession || (FAhead && FAhead->IsComplete()))
        return;
    LayOutJumpTarget(FSession->BlockCount() - 1, 2 * viewportHeight);
    // A provisional layout of the end begins a screen above the view there, or where the layout from the start
    // has got to.
    for (float pixels = 4 * viewportHeight; FAhead; pixels *= 2) {
        LayOutWhile([&] { return !FAhead->IsComplete(); });
        if (ProvisionalTop() <= FShown->Height() - 2 * viewportHeight || FAheadFirst <= FSession->LaidOutBlockCount())
            break;
        if (const int first = WindowBlockAbove(FAheadFirst, pixels); first < FAheadFirst)
            ShowProvisionally(first, EstimatedTop(first), EstimatedHeight());
    }
}

int TMarkdownLayoutSchedule::BlockSourceStart(int block) const {
    if (!FDocument || block >= FDocument->GetChildCount())
        return int(FTextLength) + 1;
    return FDocument->GetChild(std::max(block, 0))->GetSegment().StartOffset;
}

std::vector<std::pair<double, double>> TMarkdownLayoutSchedule::KnownPlaces() const {
    // The places the layouts on hand have got to, as source offsets and heights without the padding above.
    const double padding = Padding();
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
                                    : FTheme->BaseFont().Size * 2.0 / std::max(FWidth, 1.0f);
            height = bottom + rate * (end - units);
        }
        places.emplace_back(end, std::max(height, places.back().second));
    }
    return places;
}

float TMarkdownLayoutSchedule::EstimatedTop(int block) const {
    return float(AlongLines(KnownPlaces(), BlockSourceStart(block))) + Padding();
}

int TMarkdownLayoutSchedule::EstimatedBlockAt(float offset) const {
    std::vector<std::pair<double, double>> heights;
    for (const auto& [units, height] : KnownPlaces())
        heights.emplace_back(height, units);
    const double units = AlongLines(heights, offset - Padding());
    return std::clamp(TopLevelBlockAt(*FDocument, int(units)), 0, std::max(FDocument->GetChildCount() - 1, 0));
}

float TMarkdownLayoutSchedule::EstimatedHeight() const {
    return float(KnownPlaces().back().second) + 2 * Padding();
}

int TMarkdownLayoutSchedule::WindowBlockAbove(int block, float pixels) const {
    const int above = EstimatedBlockAt(EstimatedTop(block) - pixels);
    return std::clamp(above, std::min(FSession->LaidOutBlockCount(), block), block);
}

} // namespace Lumora
