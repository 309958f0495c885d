#pragma once

#include "lumora/viewer/http/http_get.h"
#include "lumora/viewer/shared/viewer_lifetime.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>

namespace Lumora {

using TMarkdownImageDownloadCompleted = std::function<void(const QString& source, const QByteArray& bytes)>;
using TMarkdownImageDownloadFailed = std::function<void(const QString& source)>;
using TMarkdownImageAddressAllowed = std::function<bool(const QString& url)>;

// Fetches remote images on pool threads: at most MaxActiveDownloads at once and the rest queued in request
// order, a size limit counted while the bytes arrive, redirects followed here (never by the HTTP client) at
// most MaxRedirects times and only to http and https, never from https down to http. Everything but the
// transfer itself runs on the UI thread, and every callback comes on it. A new generation (CancelPending)
// drops the results of earlier requests and makes their transfers stop at their next received data.
class TMarkdownImageDownloader {
public:
    static constexpr int MaxActiveDownloads = 4;
    static constexpr int MaxRedirects = 5;
    static constexpr int ConnectTimeoutMilliseconds = 10000;
    static constexpr int ResponseTimeoutMilliseconds = 30000;

    struct TPendingDownload {
        QString Source; // the image as the caller knows it, reported back
        QString Url;    // the address of this hop
        int MaxBytes = 0;
        int HopsLeft = MaxRedirects;
    };

    enum class TFetchStatus { Succeeded, Failed, Redirected };

    enum class TRedirectOutcome { Followed, TooManyRedirects, Refused };

    struct TFetchResult {
        TFetchStatus Status = TFetchStatus::Failed;
        QByteArray Data;
        QString Location;
        // The response's status; 0 when none arrived.
        long HttpStatus = 0;
        // Why a fetch failed without a status to tell it (transport error, limit exceeded), and its kind.
        QString Error;
        THttpFailure Failure = THttpFailure::None;
    };

    TMarkdownImageDownloader(TMarkdownImageDownloadCompleted onCompleted, TMarkdownImageDownloadFailed onFailed);
    ~TMarkdownImageDownloader();
    TMarkdownImageDownloader(const TMarkdownImageDownloader&) = delete;
    TMarkdownImageDownloader& operator=(const TMarkdownImageDownloader&) = delete;

    // maxBytes of 0 or less means no limit.
    void Download(const QString& source, const QString& url, int maxBytes);
    // Drops the queue and the results of every running download.
    void CancelPending();

    // Asked for each redirect target; unassigned allows every http and https target.
    const TMarkdownImageAddressAllowed& OnAddressAllowed() const { return FOnAddressAllowed; }
    void SetOnAddressAllowed(TMarkdownImageAddressAllowed value) { FOnAddressAllowed = std::move(value); }

    int ActiveCount() const { return FActiveCount; }
    int QueuedCount() const { return int(FQueue.size()); }

    // One GET without following redirects. Blocks; aborts at the next received data or progress report
    // once the lifetime is shut down, as soon as the announced length or the bytes read exceed maxBytes, and
    // when no data has come for the response time-out (the first data may also take the connect time-out).
    static TFetchResult TryFetch(const QString& url, int64_t maxBytes, const IMarkdownViewerLifetimePtr& lifetime,
                                 int responseTimeoutMilliseconds = ResponseTimeoutMilliseconds,
                                 int connectTimeoutMilliseconds = ConnectTimeoutMilliseconds);
    // The absolute address of a Location header: absolute ones unchanged, "//host" with the base's scheme,
    // "/path" on the base's origin, anything else in place of the base's last path segment. '' when the
    // base is not absolute.
    static QString ResolveRedirectUrl(const QString& base, const QString& location);
    // An http or https target, and not from https down to http.
    static bool IsRedirectAllowed(const QString& from, const QString& to);
    // One hop of a redirect chain, as the downloader and every other fetch follow it: the Location resolved
    // against url (ResolveRedirectUrl) is followed while hopsLeft > 0, when IsRedirectAllowed agrees and
    // addressAllowed, if assigned, answers true for it. Followed: url is the target and hopsLeft one less;
    // otherwise both stay unchanged.
    static TRedirectOutcome FollowRedirectHop(QString& url, int& hopsLeft, const QString& location,
                                              const TMarkdownImageAddressAllowed& addressAllowed = {});

private:
    void PumpQueue();
    void BeginDownload(const TPendingDownload& request);
    void FinishDownload(int generation, const TPendingDownload& request, const TFetchResult& result);
    void FollowRedirect(const TPendingDownload& request, const QString& location);

    IMarkdownViewerLifetimePtr FLifetime;
    int FGeneration = 0;
    // Shut down with its generation, so that the transfers of older generations stop early.
    IMarkdownViewerLifetimePtr FGenerationLifetime;
    int FActiveCount = 0;
    std::deque<TPendingDownload> FQueue;
    TMarkdownImageDownloadCompleted FOnCompleted;
    TMarkdownImageDownloadFailed FOnFailed;
    TMarkdownImageAddressAllowed FOnAddressAllowed;
};

} // namespace Lumora
