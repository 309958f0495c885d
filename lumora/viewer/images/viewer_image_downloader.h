#pragma once

#include "lumora/net/http_get.h"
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
// order, a size limit counted while the bytes arrive, redirects followed by the images' policy (RedirectPolicy)
// within the download's transfer. Everything but the transfer itself runs on the UI thread, and every callback
// comes on it (the address check of a redirect too, while the transfer waits). A new generation
// (CancelPending) drops the results of earlier requests and makes their transfers stop at their next
// received data.
class TMarkdownImageDownloader {
public:
    static constexpr int MaxActiveDownloads = 4;
    static constexpr int MaxRedirects = 5;
    static constexpr int ConnectTimeoutMilliseconds = 10000;
    static constexpr int ResponseTimeoutMilliseconds = 30000;

    struct TPendingDownload {
        QString Source; // the image as the caller knows it, reported back
        QString Url;
        int MaxBytes = 0;
    };

    enum class TFetchStatus { Succeeded, Failed };

    using TRedirectOutcome = THttpRedirectOutcome;

    struct TFetchResult {
        TFetchStatus Status = TFetchStatus::Failed;
        QByteArray Data;
        // The last response's status; 0 when none arrived.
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

    // Asked on the UI thread for each redirect target the images' rule lets through; unassigned allows them all.
    const TMarkdownImageAddressAllowed& OnAddressAllowed() const { return FOnAddressAllowed; }
    void SetOnAddressAllowed(TMarkdownImageAddressAllowed value) { FOnAddressAllowed = std::move(value); }

    int ActiveCount() const { return FActiveCount; }
    int QueuedCount() const { return int(FQueue.size()); }

    // One GET of an image, following redirects as the policy says. Blocks; aborts at the next received data or
    // progress report once the lifetime is shut down, as soon as the announced length or the bytes read exceed
    // maxBytes, and when no data has come for the response time-out (the first data of each hop may also take
    // the connect time-out).
    static TFetchResult TryFetch(const QString& url, int64_t maxBytes, const IMarkdownViewerLifetimePtr& lifetime,
                                 int responseTimeoutMilliseconds, int connectTimeoutMilliseconds,
                                 const THttpRedirectPolicy& redirects);
    // With the images' own policy.
    static TFetchResult TryFetch(const QString& url, int64_t maxBytes, const IMarkdownViewerLifetimePtr& lifetime,
                                 int responseTimeoutMilliseconds = ResponseTimeoutMilliseconds,
                                 int connectTimeoutMilliseconds = ConnectTimeoutMilliseconds) {
        return TryFetch(url, maxBytes, lifetime, responseTimeoutMilliseconds, connectTimeoutMilliseconds,
                        RedirectPolicy());
    }
    // The images' redirect rule, for every fetch of a picture: at most maxRedirects, each target allowed by
    // IsRedirectAllowed and by addressAllowed, if assigned.
    static THttpRedirectPolicy RedirectPolicy(int maxRedirects = MaxRedirects,
                                              TMarkdownImageAddressAllowed addressAllowed = {});
    // An http or https target, and not from https down to http.
    static bool IsRedirectAllowed(const QString& from, const QString& to);
    // Lumora::ResolveRedirectUrl, under the name the images' rules go by.
    static QString ResolveRedirectUrl(const QString& base, const QString& location) {
        return Lumora::ResolveRedirectUrl(base, location);
    }
    // One hop as RedirectPolicy(hopsLeft, addressAllowed) decides it: followed, url is the target and hopsLeft
    // one less; otherwise both stay unchanged.
    static TRedirectOutcome FollowRedirectHop(QString& url, int& hopsLeft, const QString& location,
                                              const TMarkdownImageAddressAllowed& addressAllowed = {});

private:
    void PumpQueue();
    void BeginDownload(const TPendingDownload& request);
    void FinishDownload(int generation, const TPendingDownload& request, const TFetchResult& result);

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
