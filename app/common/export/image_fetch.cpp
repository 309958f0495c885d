#include "app/common/export/image_fetch.h"

#include "lumora/viewer/shared/viewer_lifetime.h"

namespace Vesk {

TVeskFetchResult FetchUrl(const QString& url, const TVeskFetchLimits& limits) {
    using Lumora::TMarkdownImageDownloader;
    TVeskFetchResult result;
    // Nothing cancels an export's fetch: it runs while the user waits for the document.
    const Lumora::IMarkdownViewerLifetimePtr lifetime = Lumora::TMarkdownViewerLifetime::Create();
    QString current = url;
    int hopsLeft = limits.MaxRedirects;
    for (;;) {
        TMarkdownImageDownloader::TFetchResult fetched =
            TMarkdownImageDownloader::TryFetch(current, limits.MaxBytes, lifetime, limits.ResponseTimeoutMilliseconds);
        result.Status = fetched.HttpStatus;
        result.Error = fetched.Error;
        if (fetched.Status == TMarkdownImageDownloader::TFetchStatus::Redirected) {
            switch (TMarkdownImageDownloader::FollowRedirectHop(current, hopsLeft, fetched.Location)) {
            case TMarkdownImageDownloader::TRedirectOutcome::Followed:
                continue;
            case TMarkdownImageDownloader::TRedirectOutcome::TooManyRedirects:
                result.Error = QStringLiteral("too many redirects");
                return result;
            case TMarkdownImageDownloader::TRedirectOutcome::Refused:
                result.Error = QStringLiteral("redirect to an unsafe address refused");
                return result;
            }
        }
        result.Ok = fetched.Status == TMarkdownImageDownloader::TFetchStatus::Succeeded;
        if (result.Ok)
            result.Body = std::move(fetched.Data);
        else if (result.Error.isEmpty() && result.Status == 200)
            result.Error = QStringLiteral("empty answer");
        return result;
    }
}

} // namespace Vesk
