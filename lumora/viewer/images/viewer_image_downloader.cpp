#include "lumora/viewer/images/viewer_image_downloader.h"

#include "lumora/core/base/format.h"
#include "lumora/viewer/http/http_get.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUrl>

namespace Lumora {

namespace {

// Shared by every downloader; each one keeps its own limit of running downloads, so the pool only has to
// be large enough for a few controls at once.
QThreadPool& DownloadPool() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool();
        created->setMaxThreadCount(16);
        return created;
    }();
    return *pool;
}

qsizetype PathEnd(const QString& url, qsizetype from) {
    qsizetype end = url.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = url.indexOf(stop, from);
        if (at >= 0 && at < end)
            end = at;
    }
    return end;
}

} // namespace

TMarkdownImageDownloader::TMarkdownImageDownloader(TMarkdownImageDownloadCompleted onCompleted,
                                                   TMarkdownImageDownloadFailed onFailed)
    : FLifetime(TMarkdownViewerLifetime::Create()), FGenerationLifetime(TMarkdownViewerLifetime::Create()),
      FOnCompleted(std::move(onCompleted)), FOnFailed(std::move(onFailed)) {}

TMarkdownImageDownloader::~TMarkdownImageDownloader() {
    FLifetime->Shutdown();
    FGenerationLifetime->Shutdown();
}

void TMarkdownImageDownloader::Download(const QString& source, const QString& url, int maxBytes) {
    FQueue.push_back(TPendingDownload{source, url, maxBytes, MaxRedirects});
    PumpQueue();
}

void TMarkdownImageDownloader::CancelPending() {
    ++FGeneration;
    FGenerationLifetime->Shutdown();
    FGenerationLifetime = TMarkdownViewerLifetime::Create();
    FQueue.clear();
}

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
    DownloadPool().start([this, generation, request, lifetime = FLifetime, generationLifetime = FGenerationLifetime] {
        TFetchResult result = TryFetch(request.Url, request.MaxBytes, generationLifetime);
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
    --FActiveCount;
    // A callback may destroy this downloader; nothing of it is touched afterwards then.
    const IMarkdownViewerLifetimePtr lifetime = FLifetime;
    if (generation == FGeneration) {
        switch (result.Status) {
        case TFetchStatus::Succeeded:
            if (FOnCompleted)
                FOnCompleted(request.Source, result.Data);
            break;
        case TFetchStatus::Redirected:
            FollowRedirect(request, result.Location);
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

void TMarkdownImageDownloader::FollowRedirect(const TPendingDownload& request, const QString& location) {
    // The next hop waits in the queue like any download, so that the limit of running downloads holds.
    TPendingDownload next = request;
    if (FollowRedirectHop(next.Url, next.HopsLeft, location, FOnAddressAllowed) == TRedirectOutcome::Followed) {
        FQueue.push_back(std::move(next));
        return;
    }
    if (FOnFailed)
        FOnFailed(request.Source);
}

TMarkdownImageDownloader::TFetchResult TMarkdownImageDownloader::TryFetch(const QString& url, int64_t maxBytes,
                                                                          const IMarkdownViewerLifetimePtr& lifetime,
                                                                          int responseTimeoutMilliseconds,
                                                                          int connectTimeoutMilliseconds) {
    TFetchResult result;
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
    const THttpGetResult got = HttpGet(
        url, options,
        [&body](int64_t, const char* data, size_t size) {
            body.append(data, qsizetype(size));
            return true;
        },
        [&lifetime] { return lifetime->IsAlive(); });
    if (got.TooLarge) {
        result.Error = FormatText(QStringLiteral("image larger than %d bytes"), {maxBytes});
        result.Failure = THttpFailure::TooLarge;
        return result;
    }
    if (!got.Error.isEmpty()) {
        result.Error = got.Error;
        result.Failure = got.Failure;
        return result;
    }
    result.HttpStatus = got.Status;
    if (IsHttpRedirect(got.Status)) {
        result.Location = got.Location;
        if (!result.Location.isEmpty())
            result.Status = TFetchStatus::Redirected;
        return result;
    }
    if (got.Status == 200 && !body.isEmpty()) {
        result.Status = TFetchStatus::Succeeded;
        result.Data = std::move(body);
    }
    return result;
}

QString TMarkdownImageDownloader::ResolveRedirectUrl(const QString& base, const QString& location) {
    if (location.contains(QLatin1String("://")))
        return location;
    const qsizetype schemeEnd = base.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return QString();
    if (location.startsWith(QLatin1String("//")))
        return base.left(schemeEnd + 1) + location;
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = PathEnd(base, authorityStart);
    const qsizetype slash = base.indexOf(QLatin1Char('/'), authorityStart);
    const bool hasPath = slash >= 0 && slash < authorityEnd;
    if (hasPath)
        authorityEnd = slash;
    const QString origin = base.left(authorityEnd);
    if (location.startsWith(QLatin1Char('/')))
        return origin + location;
    if (!hasPath)
        return origin + QLatin1Char('/') + location;
    const qsizetype pathStart = slash;
    // The last segment of the path, not a "/" inside the query or fragment.
    const qsizetype lastSlash = base.lastIndexOf(QLatin1Char('/'), PathEnd(base, pathStart) - 1);
    return base.left(lastSlash + 1) + location;
}

TMarkdownImageDownloader::TRedirectOutcome
TMarkdownImageDownloader::FollowRedirectHop(QString& url, int& hopsLeft, const QString& location,
                                            const TMarkdownImageAddressAllowed& addressAllowed) {
    const QString target = ResolveRedirectUrl(url, location);
    if (hopsLeft <= 0)
        return TRedirectOutcome::TooManyRedirects;
    if (!IsRedirectAllowed(url, target) || (addressAllowed && !addressAllowed(target)))
        return TRedirectOutcome::Refused;
    url = target;
    --hopsLeft;
    return TRedirectOutcome::Followed;
}

bool TMarkdownImageDownloader::IsRedirectAllowed(const QString& from, const QString& to) {
    if (!TMarkdownViewerShared::IsHttpUrl(to))
        return false;
    const bool fromSecure = from.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const bool toSecure = to.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    return toSecure || !fromSecure;
}

} // namespace Lumora
