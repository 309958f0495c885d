#include "app/common/export/image_fetch.h"

#include "lumora/viewer/shared/viewer_lifetime.h"

namespace Vesk {

namespace {

TVeskFetchFailure FailureOf(Lumora::THttpFailure failure) {
    using Lumora::THttpFailure;
    switch (failure) {
    case THttpFailure::None:
        return TVeskFetchFailure::None;
    case THttpFailure::HostNotFound:
        return TVeskFetchFailure::HostNotFound;
    case THttpFailure::ConnectFailed:
        return TVeskFetchFailure::ConnectFailed;
    case THttpFailure::TimedOut:
        return TVeskFetchFailure::TimedOut;
    case THttpFailure::SecureChannel:
        return TVeskFetchFailure::SecureChannel;
    case THttpFailure::TooLarge:
        return TVeskFetchFailure::TooLarge;
    case THttpFailure::Stopped:
    case THttpFailure::Transfer:
        break;
    }
    return TVeskFetchFailure::Network;
}

} // namespace

TVeskFetchResult FetchUrl(const QString& url, const TVeskFetchLimits& limits) {
    using Lumora::TMarkdownImageDownloader;
    TVeskFetchResult result;
    // Nothing cancels an export's fetch: it runs while the user waits for the document.
    const Lumora::IMarkdownViewerLifetimePtr lifetime = Lumora::TMarkdownViewerLifetime::Create();
    QString current = url;
    int hopsLeft = limits.MaxRedirects;
    for (;;) {
        TMarkdownImageDownloader::TFetchResult fetched = TMarkdownImageDownloader::TryFetch(
            current, limits.MaxBytes, lifetime, limits.ResponseTimeoutMilliseconds, limits.ConnectTimeoutMilliseconds);
        result.Status = fetched.HttpStatus;
        result.Error = fetched.Error;
        result.Failure = FailureOf(fetched.Failure);
        if (fetched.Status == TMarkdownImageDownloader::TFetchStatus::Redirected) {
            switch (TMarkdownImageDownloader::FollowRedirectHop(current, hopsLeft, fetched.Location)) {
            case TMarkdownImageDownloader::TRedirectOutcome::Followed:
                continue;
            case TMarkdownImageDownloader::TRedirectOutcome::TooManyRedirects:
                result.Error = QStringLiteral("too many redirects");
                result.Failure = TVeskFetchFailure::TooManyRedirects;
                return result;
            case TMarkdownImageDownloader::TRedirectOutcome::Refused:
                result.Error = QStringLiteral("redirect to an unsafe address refused");
                result.Failure = TVeskFetchFailure::RedirectRefused;
                return result;
            }
        }
        result.Ok = fetched.Status == TMarkdownImageDownloader::TFetchStatus::Succeeded;
        if (result.Ok) {
            result.Body = std::move(fetched.Data);
        } else if (result.Error.isEmpty() && result.Status == 200) {
            result.Error = QStringLiteral("empty answer");
            result.Failure = TVeskFetchFailure::EmptyAnswer;
        } else if (result.Failure == TVeskFetchFailure::None) {
            result.Failure = TVeskFetchFailure::HttpStatus;
        }
        return result;
    }
}

} // namespace Vesk
