#include "lumora/viewer/images/viewer_image_downloader.h"

#include "lumora/core/base/format.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUrl>
#include <chrono>
#include <curl/curl.h>
#include <memory>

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

struct TTransfer {
    using TClock = std::chrono::steady_clock;

    QByteArray Body;
    QString Location;
    int64_t MaxBytes = 0;
    IMarkdownViewerLifetimePtr Lifetime;
    bool TooLarge = false;
    // The response time-out counts from the last data that came, head or body, not from the start: a large
    // picture on a slow link arrives however long it takes while it keeps coming.
    TClock::duration ResponseTimeout{};
    TClock::time_point Deadline;
    bool TimedOut = false;

    bool Exceeds(int64_t bytes) {
        TooLarge = TooLarge || (MaxBytes > 0 && bytes > MaxBytes);
        return TooLarge;
    }
    void DataCame() { Deadline = TClock::now() + ResponseTimeout; }
};

size_t ReceiveBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t length = size * count;
    // Returning less than the length aborts the transfer.
    if (!transfer->Lifetime->IsAlive() || transfer->Exceeds(int64_t(transfer->Body.size()) + int64_t(length)))
        return 0;
    transfer->DataCame();
    transfer->Body.append(data, qsizetype(length));
    return length;
}

size_t ReceiveHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t length = size * count;
    if (!transfer->Lifetime->IsAlive())
        return 0;
    transfer->DataCame();
    const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
    // Each response of the exchange (an interim 100 Continue as well) starts over.
    if (line.startsWith("HTTP/")) {
        transfer->Location.clear();
        return length;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return length;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "location") {
        transfer->Location = QString::fromUtf8(value);
    } else if (name == "content-length") {
        bool ok = false;
        const qlonglong announced = value.toLongLong(&ok);
        if (ok && transfer->Exceeds(announced))
            return 0;
    }
    return length;
}

// Called about once a second even while nothing arrives, so a stalled stale transfer ends too, and one whose
// server has gone quiet.
int ReportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<TTransfer*>(user);
    if (!transfer->Lifetime->IsAlive())
        return 1;
    transfer->TimedOut = TTransfer::TClock::now() > transfer->Deadline;
    return transfer->TimedOut ? 1 : 0;
}

struct TCurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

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
        return result;
    }
    std::unique_ptr<CURL, TCurlDeleter> handle(curl_easy_init());
    if (!handle) {
        result.Error = QStringLiteral("cannot start a transfer");
        return result;
    }
    TTransfer transfer;
    transfer.MaxBytes = maxBytes;
    transfer.Lifetime = lifetime;
    transfer.ResponseTimeout = std::chrono::milliseconds(responseTimeoutMilliseconds);
    // The first data may take the connection's time as well.
    transfer.Deadline =
        TTransfer::TClock::now() + std::chrono::milliseconds(connectTimeoutMilliseconds) + transfer.ResponseTimeout;
    // A Markdown source may hold spaces or other characters the request line cannot carry as they are.
    const QByteArray address = QUrl(url).toEncoded();
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMilliseconds));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ReceiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ReceiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(curl);
    if (transfer.TooLarge) {
        result.Error = FormatText(QStringLiteral("image larger than %d bytes"), {maxBytes});
        return result;
    }
    if (transfer.TimedOut) {
        result.Error = QString::fromUtf8(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
        return result;
    }
    if (code != CURLE_OK) {
        result.Error = QString::fromUtf8(curl_easy_strerror(code));
        return result;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.HttpStatus = status;
    switch (status) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        result.Location = transfer.Location;
        if (!result.Location.isEmpty())
            result.Status = TFetchStatus::Redirected;
        return result;
    default:
        break;
    }
    if (status == 200 && !transfer.Body.isEmpty() && !transfer.Exceeds(transfer.Body.size())) {
        result.Status = TFetchStatus::Succeeded;
        result.Data = std::move(transfer.Body);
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
