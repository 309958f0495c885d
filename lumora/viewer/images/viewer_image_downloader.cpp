/*
 * Runs image downloads for one owner: a request enters a queue, gets a slot, is fetched on a pool
 * thread, and its result is posted back to the UI thread, which frees the slot and starts the
 * next. The queue, the counters and the callbacks are used on the UI thread alone, so they need no
 * lock. Two lifetime tokens cross the threads instead: one ends with the downloader and guards its
 * use from posted calls, the other ends with each generation and stops that generation's
 * transfers.
 */
#include "lumora/viewer/images/viewer_image_downloader.h"

#include "lumora/core/base/format.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <chrono>
#include <future>

namespace Lumora {

namespace {

// Shared by every downloader; each one keeps its own limit of running downloads, so the pool only has to
// be large enough for a few controls at once.
QThreadPool& DownloadPool() {
    // Allocated once and never deleted, so no static destructor waits for running transfers at
    // exit. Its 16 threads serve four downloaders at their full 4 downloads each; beyond that,
    // work waits in the pool.
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool();
        created->setMaxThreadCount(16);
        return created;
    }();
    return *pool;
}

// Asks on the UI thread while a pool thread waits; no (false) once either lifetime has ended, also while the
// question waits to be asked.
bool AskOnUserInterfaceThread(std::function<bool()> ask, const IMarkdownViewerLifetimePtr& lifetime,
                              const IMarkdownViewerLifetimePtr& generationLifetime) {
    // On the UI thread the question is asked directly: queued there, it could not run while this
    // same thread waits for the answer.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return ask();
    const auto alive = [lifetime, generationLifetime] { return lifetime->IsAlive() && generationLifetime->IsAlive(); };
    // Shared with the queued call, because the waiting thread may give up and return first; the
    // late call then still has a promise to set.
    const auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> answered = answer->get_future();
    QMetaObject::invokeMethod(
        application, [answer, alive, ask = std::move(ask)] { answer->set_value(alive() && ask()); },
        Qt::QueuedConnection);
    // Wakes every 50 ms to look at the lifetimes, so a pool thread does not stay blocked on an
    // answer nobody needs any more.
    while (answered.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (!alive())
            return false;
    return answered.get();
}

} // namespace

TMarkdownImageDownloader::TMarkdownImageDownloader(TMarkdownImageDownloadCompleted onCompleted,
                                                   TMarkdownImageDownloadFailed onFailed)
    : FLifetime(TMarkdownViewerLifetime::Create()), FGenerationLifetime(TMarkdownViewerLifetime::Create()),
      FOnCompleted(std::move(onCompleted)), FOnFailed(std::move(onFailed)) {}

// Does not wait for running transfers. They notice the ended generation and stop, and results
// already posted find FLifetime ended and leave this object alone.
TMarkdownImageDownloader::~TMarkdownImageDownloader() {
    FLifetime->Shutdown();
    FGenerationLifetime->Shutdown();
}

void TMarkdownImageDownloader::Download(const QString& source, const QString& url, int maxBytes) {
    FQueue.push_back(TPendingDownload{source, url, maxBytes});
    PumpQueue();
}

// Running downloads keep their slots: FActiveCount stays as it is until each one's FinishDownload
// arrives. The number is needed beside the lifetime, since a transfer may have succeeded already
// with its result still waiting in the event queue. Later requests get the fresh lifetime.
void TMarkdownImageDownloader::CancelPending() {
    ++FGeneration;
    FGenerationLifetime->Shutdown();
    FGenerationLifetime = TMarkdownViewerLifetime::Create();
    FQueue.clear();
}

// Fills the free slots in request order: of six requests made at once, four start and two wait
// until FinishDownload calls this again. The request is copied because pop_front destroys the
// element.
void TMarkdownImageDownloader::PumpQueue() {
    while (FActiveCount < MaxActiveDownloads && !FQueue.empty()) {
        const TPendingDownload request = FQueue.front();
        FQueue.pop_front();
        BeginDownload(request);
    }
}

void TMarkdownImageDownloader::BeginDownload(const TPendingDownload& request) {
    ++FActiveCount;
    const int generation = FGeneration;
    TMarkdownImageAddressAllowed addressAllowed;
    // Without a handler no check is installed, which spares the transfer a trip to the UI thread
    // at each redirect. The handler is tested again when the question runs, as it may have been
    // unassigned by then.
    if (FOnAddressAllowed)
        addressAllowed = [this, lifetime = FLifetime, generationLifetime = FGenerationLifetime](const QString& url) {
            // Asked only while the downloader lives: the question is not asked once it has gone.
            return AskOnUserInterfaceThread([this, url] { return !FOnAddressAllowed || FOnAddressAllowed(url); },
                                            lifetime, generationLifetime);
        };
    // The pool thread must not touch members through this, which may be gone by then; it works on
    // the captured copies. The pointer is used only in calls on the UI thread, after a lifetime
    // check there.
    DownloadPool().start([this, generation, request, lifetime = FLifetime, generationLifetime = FGenerationLifetime,
                          redirects = RedirectPolicy(MaxRedirects, std::move(addressAllowed))] {
        TFetchResult result = TryFetch(request.Url, request.MaxBytes, generationLifetime, ResponseTimeoutMilliseconds,
                                       ConnectTimeoutMilliseconds, redirects);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, generation, request, lifetime, result = std::move(result)] {
                if (lifetime->IsAlive())
                    FinishDownload(generation, request, result);
            },
            Qt::QueuedConnection);
    });
}

void TMarkdownImageDownloader::FinishDownload(int generation, const TPendingDownload& request,
                                              const TFetchResult& result) {
    // The slot is freed for results of older generations too; they only skip the callbacks. It
    // happens before the callbacks, so a Download made from one of them can use the slot.
    --FActiveCount;
    // A callback may destroy this downloader; nothing of it is touched afterwards then.
    const IMarkdownViewerLifetimePtr lifetime = FLifetime;
    if (generation == FGeneration) {
        switch (result.Status) {
        case TFetchStatus::Succeeded:
            if (FOnCompleted)
                FOnCompleted(request.Source, result.Data);
            break;
        case TFetchStatus::Failed:
            if (FOnFailed)
                FOnFailed(request.Source);
            break;
        }
    }
    if (lifetime->IsAlive())
        PumpQueue();
}

TMarkdownImageDownloader::TFetchResult TMarkdownImageDownloader::TryFetch(const QString& url, int64_t maxBytes,
                                                                          const IMarkdownViewerLifetimePtr& lifetime,
                                                                          int responseTimeoutMilliseconds,
                                                                          int connectTimeoutMilliseconds,
                                                                          const THttpRedirectPolicy& redirects) {
    TFetchResult result;
    // The result starts out as Failed, so the early returns only add the reason.
    if (!TMarkdownViewerShared::IsHttpUrl(url) || !lifetime->IsAlive()) {
        result.Error = QStringLiteral("unsupported address");
        result.Failure = THttpFailure::Transfer;
        return result;
    }
    THttpGetOptions options;
    options.ConnectTimeoutMilliseconds = connectTimeoutMilliseconds;
    options.IdleTimeoutMilliseconds = responseTimeoutMilliseconds;
    options.MaxBytes = maxBytes;
    QByteArray body;
    // The body callback accepts everything it is given; the size limit is left to HttpGet through
    // MaxBytes. The second callback ends the transfer once the lifetime is shut down.
    const THttpGetResult got = HttpGet(
        url, options,
        [&body](int64_t, const char* data, size_t size) {
            body.append(data, qsizetype(size));
            return true;
        },
        [&lifetime] { return lifetime->IsAlive(); }, redirects);
    // Looked at before the general error, so that an oversized image is reported with the limit it
    // exceeded.
    if (got.TooLarge) {
        result.Error = FormatText(QStringLiteral("image larger than %d bytes"), {maxBytes});
        result.Failure = THttpFailure::TooLarge;
        return result;
    }
    // A redirect not followed keeps the status it came with.
    if (got.Failure == THttpFailure::TooManyRedirects || got.Failure == THttpFailure::RedirectRefused)
        result.HttpStatus = got.Status;
    if (!got.Error.isEmpty()) {
        result.Error = got.Error;
        result.Failure = got.Failure;
        return result;
    }
    result.HttpStatus = got.Status;
    // Only a 200 with a body succeeds. A 404, or a 200 without any bytes, stays Failed with its
    // status set and Error empty.
    if (got.Status == 200 && !body.isEmpty()) {
        result.Status = TFetchStatus::Succeeded;
        result.Data = std::move(body);
    }
    return result;
}

THttpRedirectPolicy TMarkdownImageDownloader::RedirectPolicy(int maxRedirects,
                                                             TMarkdownImageAddressAllowed addressAllowed) {
    THttpRedirectPolicy policy;
    policy.MaxRedirects = maxRedirects;
    // The fixed rule is tested first, so the application is not asked about a target that is
    // refused anyway, such as one going from https to http.
    policy.Allows = [addressAllowed = std::move(addressAllowed)](const QString& from, const QString& to) {
        return IsRedirectAllowed(from, to) && (!addressAllowed || addressAllowed(to));
    };
    return policy;
}

TMarkdownImageDownloader::TRedirectOutcome
TMarkdownImageDownloader::FollowRedirectHop(QString& url, int& hopsLeft, const QString& location,
                                            const TMarkdownImageAddressAllowed& addressAllowed) {
    QString target;
    // The target goes to a local first, so url and hopsLeft keep their values unless the hop is
    // followed. With hopsLeft 5, a followed hop leaves 4 for the next call.
    const TRedirectOutcome outcome = NextRedirect(RedirectPolicy(hopsLeft, addressAllowed), 0, url, location, target);
    if (outcome == TRedirectOutcome::Followed) {
        url = target;
        --hopsLeft;
    }
    return outcome;
}

bool TMarkdownImageDownloader::IsRedirectAllowed(const QString& from, const QString& to) {
    if (!TMarkdownViewerShared::IsHttpUrl(to))
        return false;
    const bool fromSecure = from.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const bool toSecure = to.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    return toSecure || !fromSecure;
}

} // namespace Lumora
