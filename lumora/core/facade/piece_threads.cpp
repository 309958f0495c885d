#include "lumora/core/facade/piece_threads.h"

#include "lumora/core/parser/references.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace Lumora {

namespace {

// Pieces built and not yet taken: enough that neither thread waits on the other's uneven pieces, few
// beside the memory of the whole tree.
constexpr size_t PiecesAhead = 4;
// The first part reads what has arrived in runs of about this many characters, so that the cut, which must
// lie beyond the run being read, can be near where it is.
constexpr qsizetype FirstRunUnits = 64 * 1024;

struct TStopped {};

struct TPieceJob {
    const TBlockParser* Parser;
    TBlockParser::TStagedPiece Piece;
};

// What the two threads share; everything below the lock is read and written under it.
class TTwoThreadParse {
public:
    TTwoThreadParse(const TMarkdownPipelineConfiguration& configuration, const QString& text, int pieceUnits)
        : FConfiguration(configuration), FText(text), FPieceUnits(pieceUnits), FFirst(configuration),
          FSecond(configuration) {}

    // The first part, on the thread of its own: lines as the text arrives when arriving is given.
    void RunFirstPart(TArrivingText* arriving);
    // The second part and the pieces, on the calling thread; length is the text's final length.
    void RunSecondPart(int length, const TBlockParser::TDocumentPieceSink& take);
    // Stops both sides, keeping failure unless one is held already.
    void Fail(std::exception_ptr failure);
    void Stop();
    std::exception_ptr Failure() {
        const std::lock_guard<std::mutex> guard(FLock);
        return FFailure;
    }

private:
    // Waits, with the lock held, until ready holds or the parse is stopped.
    template <typename TReady> void WaitFor(std::unique_lock<std::mutex>& guard, TReady ready) {
        FChanged.wait(guard, [&] { return FStopped || ready(); });
        if (FStopped)
            throw TStopped();
    }
    // Where a run of the first part that starts at read ends while the first there characters have arrived:
    // after the last line break within FirstRunUnits, or after the last one that has arrived.
    int RunEnd(int read, qsizetype there);
    // Decides the cut once the whole text, length characters, is there: beyond what the first part has
    // read or is reading, about halfway through the rest.
    void DecideCut(int length);
    // The jobs: the first part's pieces, then the second part's where it reads on from the first. Called
    // with the lock held once both parts are read and cut.
    void JoinPieces(std::vector<TBlockParser::TStagedPiece>& second);
    // Builds the next piece not claimed yet, when it is within PiecesAhead of limit; false when there is
    // none to build. Called with the lock held, which it lets go while it builds.
    bool TryBuildNext(std::unique_lock<std::mutex>& guard, size_t limit, TBlockParser::TPieceWork& work);

    const TMarkdownPipelineConfiguration& FConfiguration;
    const QString& FText;
    const int FPieceUnits;
    TBlockParser FFirst;
    TBlockParser FSecond;
    TLinkReferenceMap FFirstReferences;
    TLinkReferenceMap FSecondReferences;

    std::mutex FLock;
    std::condition_variable FChanged;
    bool FStopped = false;
    std::exception_ptr FFailure;
    // How far the first part has read or is reading, 0-based, and how far the text that has arrived beyond
    // that is known to hold no line break.
    int FFirstReadTo = 0;
    qsizetype FBreakFreeTo = 0;
    // Set once the whole text is there: where the second part starts (-1 without one), and where the
    // first part stops reading (the end of the heading's line, or the text's end).
    bool FCutDecided = false;
    int FCut = -1;
    int FFirstEnd = 0;
    // Set when the first part is read: whether the second part reads on from it.
    bool FFirstRead = false;
    bool FJoined = false;
    std::vector<TBlockParser::TStagedPiece> FFirstPieces;
    // Set when both parts are cut into pieces.
    bool FPiecesCut = false;
    std::vector<TPieceJob> FJobs;
    std::vector<IMarkdownDocumentPtr> FBuilt;
    size_t FNextClaim = 0;
    size_t FTaken = 0;
};

void TTwoThreadParse::Fail(std::exception_ptr failure) {
    const std::lock_guard<std::mutex> guard(FLock);
    if (!FFailure)
        FFailure = std::move(failure);
    FStopped = true;
    FChanged.notify_all();
}

void TTwoThreadParse::Stop() {
    const std::lock_guard<std::mutex> guard(FLock);
    FStopped = true;
    FChanged.notify_all();
}

void TTwoThreadParse::RunFirstPart(TArrivingText* arriving) {
    FFirst.BeginRun(FText, FFirstReferences);
    int read = 0;
    int length = 0;
    if (arriving) {
        qsizetype there = 0;
        TArrivingText::TState state = TArrivingText::TState::Arriving;
        for (;;) {
            int end = read;
            {
                std::unique_lock<std::mutex> guard(FLock);
                if (state == TArrivingText::TState::Complete)
                    WaitFor(guard, [&] { return FCutDecided; });
                end = FCutDecided ? FFirstEnd : RunEnd(read, there);
                if (end > read)
                    FFirstReadTo = end;
            }
            if (end > read) {
                FFirst.ReadRun(read, end);
                read = end;
                continue;
            }
            if (state == TArrivingText::TState::Complete)
                break;
            state = arriving->WaitBeyond(there, there);
            if (state == TArrivingText::TState::Abandoned)
                throw ETextAbandoned();
        }
        length = static_cast<int>(there);
    } else {
        std::unique_lock<std::mutex> guard(FLock);
        WaitFor(guard, [&] { return FCutDecided; });
        const int end = FFirstEnd;
        guard.unlock();
        FFirst.ReadRun(0, end);
        read = end;
        length = static_cast<int>(FText.size());
    }
    int cut = -1;
    {
        const std::lock_guard<std::mutex> guard(FLock);
        cut = FCut;
    }
    const bool joined = cut >= 0 && FFirst.LastLineStartsTopLevelHeading(cut);
    if (!joined && read < length)
        FFirst.ReadRun(read, length);
    FFirst.EndRun(length);
    std::vector<TBlockParser::TStagedPiece> pieces = FFirst.CutPieces(FPieceUnits, joined ? cut : length);
    std::unique_lock<std::mutex> guard(FLock);
    FFirstPieces = std::move(pieces);
    FFirstRead = true;
    FJoined = joined;
    FChanged.notify_all();
    WaitFor(guard, [&] { return FPiecesCut; });
    TBlockParser::TPieceWork work(FConfiguration);
    for (;;) {
        WaitFor(guard, [&] { return FNextClaim >= FJobs.size() || FNextClaim < FTaken + PiecesAhead; });
        if (!TryBuildNext(guard, FTaken, work))
            return;
    }
}

int TTwoThreadParse::RunEnd(int read, qsizetype there) {
    const QStringView arrived = QStringView(FText).first(there);
    // What was searched in vain before is not searched again, so that a long line costs one look.
    const qsizetype from = std::max<qsizetype>(read, FBreakFreeTo);
    const qsizetype window = std::min<qsizetype>(there, read + FirstRunUnits);
    const auto lastBreakBefore = [&](qsizetype end) {
        const qsizetype at = end > from ? arrived.first(end).sliced(from).lastIndexOf(u'\n') : -1;
        return at < 0 ? at : from + at;
    };
    qsizetype lastBreak = lastBreakBefore(window);
    if (lastBreak < 0)
        lastBreak = lastBreakBefore(there);
    if (lastBreak < 0) {
        FBreakFreeTo = there;
        return read;
    }
    return static_cast<int>(lastBreak) + 1;
}

void TTwoThreadParse::DecideCut(int length) {
    const std::lock_guard<std::mutex> guard(FLock);
    const int from = FFirstReadTo;
    FCut = FindPartCut(FText, from, from + (length - from) / 2, length);
    FFirstEnd = length;
    if (FCut >= 0) {
        // The heading's line ends as the line reader ends it: at a CR LF, a CR or an LF.
        const QStringView rest = QStringView(FText).first(length).sliced(FCut);
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u'\n' && rest[end] != u'\r')
            ++end;
        if (end < rest.size())
            end += rest[end] == u'\r' && end + 1 < rest.size() && rest[end + 1] == u'\n' ? 2 : 1;
        FFirstEnd = FCut + static_cast<int>(end);
    }
    FCutDecided = true;
    FChanged.notify_all();
}

void TTwoThreadParse::JoinPieces(std::vector<TBlockParser::TStagedPiece>& second) {
    // Only this thread runs: the other waits for the pieces.
    if (FJoined)
        FSecondReferences.CopyTo(FFirstReferences);
    // Looked up from both threads from here on.
    FFirstReferences.SetRecordsMisses(false);
    for (TBlockParser::TStagedPiece& piece : FFirstPieces)
        FJobs.push_back({&FFirst, std::move(piece)});
    if (FJoined) {
        // The second part's first line is the first part's last.
        FSecond.PrepareBuilds(FFirstReferences, FFirst.LinesRead() - 1);
        for (TBlockParser::TStagedPiece& piece : second)
            FJobs.push_back({&FSecond, std::move(piece)});
    }
    FBuilt.resize(FJobs.size());
    FPiecesCut = true;
    FChanged.notify_all();
}

bool TTwoThreadParse::TryBuildNext(std::unique_lock<std::mutex>& guard, size_t limit, TBlockParser::TPieceWork& work) {
    if (FNextClaim >= FJobs.size() || FNextClaim >= limit + PiecesAhead)
        return false;
    const size_t index = FNextClaim++;
    TPieceJob& job = FJobs[index];
    guard.unlock();
    IMarkdownDocumentPtr built = job.Parser->BuildPiece(job.Piece, work);
    guard.lock();
    FBuilt[index] = std::move(built);
    FChanged.notify_all();
    return true;
}

void TTwoThreadParse::RunSecondPart(int length, const TBlockParser::TDocumentPieceSink& take) {
    DecideCut(length);
    int cut = -1;
    {
        const std::lock_guard<std::mutex> guard(FLock);
        cut = FCut;
    }
    std::vector<TBlockParser::TStagedPiece> second;
    if (cut >= 0) {
        FSecond.BeginRun(FText, FSecondReferences);
        FSecond.ReadRun(cut, length);
        FSecond.EndRun(length);
        second = FSecond.CutPieces(FPieceUnits, length);
    }
    std::unique_lock<std::mutex> guard(FLock);
    WaitFor(guard, [&] { return FFirstRead; });
    JoinPieces(second);
    TBlockParser::TPieceWork work(FConfiguration);
    for (size_t next = 0; next < FJobs.size(); ++next) {
        // Builds pieces after it while the one to take next is still being built.
        while (!FBuilt[next]) {
            if (!TryBuildNext(guard, next, work))
                WaitFor(guard, [&] { return FBuilt[next] != nullptr; });
        }
        IMarkdownDocumentPtr piece = std::move(FBuilt[next]);
        FTaken = next + 1;
        FChanged.notify_all();
        guard.unlock();
        take(std::move(piece));
        guard.lock();
    }
}

void Run(TTwoThreadParse& parse, TArrivingText* arriving, const std::function<void()>& load,
         const std::function<int()>& length, const TBlockParser::TDocumentPieceSink& take) {
    std::thread first([&] {
        try {
            parse.RunFirstPart(arriving);
        } catch (const TStopped&) {
        } catch (...) {
            parse.Fail(std::current_exception());
        }
    });
    // A failure here is the one thrown, even where it made the other thread fail too (an abandoned text).
    std::exception_ptr failure;
    try {
        if (load)
            load();
        parse.RunSecondPart(length(), take);
    } catch (const TStopped&) {
    } catch (...) {
        failure = std::current_exception();
    }
    parse.Stop();
    first.join();
    if (!failure)
        failure = parse.Failure();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

int FindPartCut(const QString& text, int notBefore, int from, int end) {
    const QStringView view = QStringView(text).first(std::min<qsizetype>(end, text.size()));
    const auto search = [&view](qsizetype start, qsizetype stop) -> int {
        for (qsizetype at = view.indexOf(u"\n\n#", std::max<qsizetype>(start, 0)); at >= 0 && at < stop;
             at = view.indexOf(u"\n\n#", at + 1)) {
            const qsizetype line = at + 2;
            qsizetype after = line;
            while (after < view.size() && view[after] == u'#' && after - line < 6)
                ++after;
            if (after == view.size() || view[after] == u' ' || view[after] == u'\t' || view[after] == u'\n')
                return static_cast<int>(line);
        }
        return -1;
    };
    if (const int cut = search(from, view.size()); cut >= 0)
        return cut;
    return search(notBefore, from);
}

void ParsePiecesOnTwoThreads(const TMarkdownPipelineConfiguration& configuration, const QString& text, int pieceUnits,
                             const TBlockParser::TDocumentPieceSink& take) {
    TTwoThreadParse parse(configuration, text, pieceUnits);
    Run(
        parse, nullptr, nullptr, [&text] { return static_cast<int>(text.size()); }, take);
}

void ParseArrivingPiecesOnTwoThreads(const TMarkdownPipelineConfiguration& configuration, TArrivingText& text,
                                     const std::function<void()>& load, int pieceUnits,
                                     const TBlockParser::TDocumentPieceSink& take) {
    TTwoThreadParse parse(configuration, text.Text(), pieceUnits);
    Run(
        parse, &text, load,
        [&text] {
            qsizetype ready = 0;
            if (text.WaitBeyond(0, ready) != TArrivingText::TState::Complete)
                throw ETextAbandoned();
            return static_cast<int>(ready);
        },
        take);
}

} // namespace Lumora
