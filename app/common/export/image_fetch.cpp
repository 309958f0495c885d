/*
 * Fetches one remote image through the viewer's downloader and restates the outcome in the
 * export's own terms. The downloader's answer is copied first, then the cases it does not name as
 * failures, an empty answer and a status other than 200, are told apart. The call blocks until the
 * transfer has ended.
 */
#include "app/common/export/image_fetch.h"

#include "lumora/viewer/shared/viewer_lifetime.h"

namespace Vesk {

namespace {

// Stopped and Transfer leave the switch and become Network, as does a value without a case of its
// own.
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
    case THttpFailure::TooManyRedirects:
        return TVeskFetchFailure::TooManyRedirects;
    case THttpFailure::RedirectRefused:
        return TVeskFetchFailure::RedirectRefused;
    case THttpFailure::Stopped:
    case THttpFailure::Transfer:
        break;
    }
    return TVeskFetchFailure::Network;
}

} // namespace

// Body is filled only on success; on failure the status, error text and failure kind say why.
TVeskFetchResult FetchUrl(const QString& url, const TVeskFetchLimits& limits) {
    using Lumora::TMarkdownImageDownloader;
    TVeskFetchResult result;
    // Nothing cancels an export's fetch: it runs while the user waits for the document.
    const Lumora::IMarkdownViewerLifetimePtr lifetime = Lumora::TMarkdownViewerLifetime::Create();
    TMarkdownImageDownloader::TFetchResult fetched = TMarkdownImageDownloader::TryFetch(
        url, limits.MaxBytes, lifetime, limits.ResponseTimeoutMilliseconds, limits.ConnectTimeoutMilliseconds,
        TMarkdownImageDownloader::RedirectPolicy(limits.MaxRedirects));
    result.Status = fetched.HttpStatus;
    result.Error = fetched.Error;
    result.Failure = FailureOf(fetched.Failure);
    result.Ok = fetched.Status == TMarkdownImageDownloader::TFetchStatus::Succeeded;
    if (result.Ok) {
        result.Body = std::move(fetched.Data);
    } else if (result.Error.isEmpty() && result.Status == 200) {
        // Status 200 without an error text means that the transfer went through but brought
        // nothing to use.
        result.Error = QStringLiteral("empty answer");
        result.Failure = TVeskFetchFailure::EmptyAnswer;
    } else if (result.Failure == TVeskFetchFailure::None) {
        // The transfer itself reported no failure, so the status is the reason: a 404 arrives here
        // with None and leaves as HttpStatus.
        result.Failure = TVeskFetchFailure::HttpStatus;
    }
    return result;
}

} // namespace Vesk
